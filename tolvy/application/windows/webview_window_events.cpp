// Window events: hooks, listeners, the mapping of platform events onto common ones, and the delivery of a
// queued event to its window.
#include <algorithm>

#include "tolvy/application/app/dispatch_queues.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/base/go.hpp"
#include "tolvy/events/event_names.hpp"

namespace tolvy::application {

// The pointer form of any_cast returns null on a type mismatch instead of throwing. So a missing
// key, or a value of any type other than exactly vector<string>, gives nullopt. The list is
// returned as a copy.
std::optional<std::vector<std::string>> WindowEventContext::DroppedFiles() const {
  auto it = data_.find("droppedFiles");
  if (it == data_.end()) return std::nullopt;
  if (const auto* files = std::any_cast<std::vector<std::string>>(&it->second)) return *files;
  return std::nullopt;
}

std::shared_ptr<DropTargetDetails> WindowEventContext::DropTargetDetails() const {
  auto it = data_.find("dropTargetDetails");
  if (it == data_.end()) return nullptr;
  // Matches the type that handleDragAndDropMessage stores: a shared_ptr to DropTargetDetails. Any
  // other type gives nullptr.
  if (const auto* details = std::any_cast<std::shared_ptr<application::DropTargetDetails>>(&it->second)) {
    return *details;
  }
  return nullptr;
}

void processWindowEvent(uint32_t windowID, uint32_t eventID) {
  // Only queues the event. Nothing about the window is checked here, so an unknown ID surfaces
  // only when the event is handled.
  windowEvents().Send(std::make_shared<windowEvent>(windowEvent{.WindowID = windowID, .EventID = eventID}));
}

void App::handleWindowEvent(std::shared_ptr<windowEvent> event) {
  std::shared_ptr<application::Window> window;
  // A window that is not found, for example one already closed, ends in the warning and no event.
  if (event->WindowID <= UINT32_MAX) window = Window.GetByID(static_cast<uint32_t>(event->WindowID));
  if (!window) {
    warning("Window #%d not found", event->WindowID);
    return;
  }
  window->HandleWindowEvent(static_cast<unsigned>(event->EventID));
}

Window::Remover WebviewWindow::addListener(listenerTable& table, std::shared_mutex& lock, unsigned eventID,
                                           WindowEventCallback callback) {
  // Each call adds a new record, even for the same callback, so registering twice makes it run
  // twice.
  auto record = std::make_shared<WindowEventListener>(WindowEventListener{std::move(callback)});
  {
    std::unique_lock guard(lock);
    table[eventID].push_back(record);
  }
  std::weak_ptr<WebviewWindow> weak = weak_from_this();
  return [weak, &table, &lock, eventID, record] {
    // The table and its lock belong to the window, which the weak reference keeps alive meanwhile.
    auto window = weak.lock();
    if (!window) return;
    std::unique_lock guard(lock);
    auto it = table.find(eventID);
    if (it == table.end()) return;
    // Erases by record identity, so only this registration goes. Calling the remover a second time
    // finds nothing and does no harm.
    std::erase(it->second, record);
  };
}

std::vector<std::shared_ptr<WindowEventListener>> WebviewWindow::snapshot(const listenerTable& table,
                                                                          std::shared_mutex& lock,
                                                                          unsigned eventID) {
  std::shared_lock guard(lock);
  auto it = table.find(eventID);
  // Returns a copy, so callbacks run without the lock held and may add or remove listeners while
  // they run.
  return it == table.end() ? std::vector<std::shared_ptr<WindowEventListener>>{} : it->second;
}

Window::Remover WebviewWindow::OnWindowEvent(events::WindowEventType type, WindowEventCallback callback) {
  const auto eventID = static_cast<unsigned>(type);
  Remover remover = addListener(eventListeners_, eventListenersLock_, eventID, std::move(callback));
  // The platform window is told only when one already exists, and only after the listener has been
  // stored.
  if (webviewWindowImpl* impl = platformWindow()) impl->on(eventID);
  return remover;
}

Window::Remover WebviewWindow::RegisterHook(events::WindowEventType type, WindowEventCallback callback) {
  return addListener(eventHooks_, eventHooksLock_, static_cast<unsigned>(type), std::move(callback));
}

void WebviewWindow::HandleWindowEvent(unsigned eventID) {
  // A window that became or left full screen or maximised, whoever made it so, loses or takes back its
  // limits.
  if (eventID == static_cast<unsigned>(events::Mac::WindowDidEnterFullScreen) ||
      eventID == static_cast<unsigned>(events::Mac::WindowMaximise)) {
    onLive([this](webviewWindowImpl& impl) { liftWhileMaximised(impl); });
  }
  if (eventID == static_cast<unsigned>(events::Mac::WindowDidExitFullScreen) ||
      eventID == static_cast<unsigned>(events::Mac::WindowUnMaximise)) {
    onLive([this](webviewWindowImpl& impl) { settleAfterLiftedState(impl); });
  }
  auto event = std::make_shared<WindowEvent>();
  // Hooks run in order on this thread. The first cancel stops the later hooks, every listener and
  // the script dispatch.
  for (const auto& hook : snapshot(eventHooks_, eventHooksLock_, eventID)) {
    hook->callback(event);
    if (event->IsCancelled()) return;
  }
  for (auto& listener : snapshot(eventListeners_, eventListenersLock_, eventID)) {
    // Each listener runs as its own task and checks the cancel flag when it starts. So a cancel by
    // one listener can skip others that have not started yet, but not the ones already running.
    base::GoGuarded([listener = std::move(listener), event] {
      if (!event->IsCancelled()) listener->callback(event);
    });
  }
  DispatchTolvyEvent(std::make_shared<const CustomEvent>(std::string(events::eventToJS(eventID)), nullptr));
}

namespace {

// Whether following the mapping from `from` leads back to `to`. The mapping holds no cycle, so the walk ends.
bool leadsTo(const events::WindowEventMapping& mapping, events::WindowEventType from, events::WindowEventType to) {
  // For example, with A→B accepted, a new entry B→A calls leadsTo(accepted, A, B): the walk finds
  // A→B, and B is the target, so the entry is skipped. A self-mapping X→X returns true through
  // from == to.
  for (auto it = mapping.find(from); it != mapping.end(); it = mapping.find(it->second)) {
    if (it->second == to) return true;
  }
  return from == to;
}

}  // namespace

void WebviewWindow::setupEventMapping() {
  std::optional<events::WindowEventMapping> own;
  {
    // The options are copied under the lock, so the mapping is walked and listeners are registered
    // without holding it.
    std::lock_guard lock(optionsLock_);
    own = options_.Mac.EventMapping;
  }
  // With no mapping of its own, the window uses the "darwin" default. at() throws if that key is
  // absent.
  const events::WindowEventMapping& mapping = own ? *own : events::defaultWindowEventMapping().at("darwin");
  events::WindowEventMapping accepted;
  for (const auto& [source, target] : mapping) {
    // Each mapped event is re-queued; an entry that leads back to its source would re-queue forever.
    if (leadsTo(accepted, target, source)) {
      if (App* app = globalApplication()) {
        app->warning("in window '%s': event mapping %d -> %d skipped: it would raise event %d again forever",
                     name_, static_cast<unsigned>(source), static_cast<unsigned>(target),
                     static_cast<unsigned>(source));
      }
      continue;
    }
    accepted.emplace(source, target);
    const uint32_t windowID = id_;
    const auto targetID = static_cast<uint32_t>(target);
    // Each accepted entry becomes an ordinary listener that queues the target event for the same
    // window. The target then passes through HandleWindowEvent and its own mapping in turn.
    OnWindowEvent(source, [windowID, targetID](const std::shared_ptr<WindowEvent>&) {
      processWindowEvent(windowID, targetID);
    });
  }
}

}  // namespace tolvy::application

/*
 * Reads native event details from a JSON object and delivers application events to hooks and
 * listeners. Each accessor falls back to nullopt, false or empty text when a key is missing or
 * holds another type. Delivery copies the listener and hook lists for the event's identifier under
 * their shared locks. It then runs the hooks in order on the calling thread and starts each
 * listener on a guarded task of its own.
 */
#include "tolvy/application/events/application_event.hpp"

#include <chrono>
#include <mutex>
#include <shared_mutex>

#include "tolvy/application/app/app.hpp"
#include "tolvy/base/go.hpp"
#include "tolvy/base/slog/line.hpp"

namespace tolvy::application {

ApplicationEventContext::ApplicationEventContext(base::JSON data) {
  // Any non-object argument leaves data_ as its default empty object, so every lookup below works
  // on an object.
  if (data.is_object()) data_ = std::move(data);
}

std::optional<std::vector<std::string>> ApplicationEventContext::OpenedFiles() const {
  auto it = data_.find("openedFiles");
  if (it == data_.end() || !it->is_array()) return std::nullopt;
  std::vector<std::string> files;
  files.reserve(it->size());
  for (const auto& file : *it) {
    // One entry that is not text discards the whole list: ["/a.txt", 3] gives nullopt, not
    // ["/a.txt"].
    if (!file.is_string()) return std::nullopt;
    files.push_back(file.get<std::string>());
  }
  return files;
}

bool ApplicationEventContext::flag(const char* key) const {
  auto it = data_.find(key);
  // Only a real boolean true counts; "yes" or 1 gives false.
  return it != data_.end() && it->is_boolean() && it->get<bool>();
}

std::string ApplicationEventContext::text(const char* key) const {
  auto it = data_.find(key);
  return it != data_.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool ApplicationEventContext::IsDarkMode() const { return flag("isDarkMode"); }
bool ApplicationEventContext::HasVisibleWindows() const { return flag("hasVisibleWindows"); }
std::string ApplicationEventContext::Filename() const { return text("filename"); }

std::string ApplicationEventContext::URL() const {
  auto it = data_.find("url");
  if (it == data_.end()) {
    base::slog::PrintLine("URL not found in event context");
    return {};
  }
  if (!it->is_string()) {
    base::slog::PrintLine("URL not a string in event context");
    return {};
  }
  return it->get<std::string>();
}

void ApplicationEventContext::setURL(std::string url) { data_["url"] = std::move(url); }

void App::handleApplicationEvent(std::shared_ptr<ApplicationEvent> event) {
  Event.handleApplicationEvent(std::move(event));
}

void EventManager::handleApplicationEvent(std::shared_ptr<ApplicationEvent> event) {
  if (!event) return;
  std::vector<std::shared_ptr<EventListener>> listeners;
  {
    std::shared_lock lock(app_.applicationEventListenersLock_);
    auto it = app_.applicationEventListeners_.find(event->Id);
    // Nobody ever listened for this identifier: the event goes no further, not even to its hooks.
    if (it == app_.applicationEventListeners_.end()) return;
    // A copy, so callbacks run without the lock and may add or remove registrations meanwhile.
    listeners = it->second;
  }
  std::vector<std::shared_ptr<eventHook>> hooks;
  {
    std::shared_lock lock(app_.applicationEventHooksLock_);
    auto it = app_.applicationEventHooks_.find(event->Id);
    if (it != app_.applicationEventHooks_.end()) hooks = it->second;
  }
  for (const auto& h : hooks) {
    h->callback(*event);
    // A cancel by any hook skips the remaining hooks and every listener.
    if (event->IsCancelled()) return;
  }
  // From here the event is only read; every listener task holds a reference, keeping it alive
  // after this call returns.
  std::shared_ptr<const ApplicationEvent> shared = std::move(event);
  for (auto& listener : listeners) {
    base::GoGuarded([listener = std::move(listener), shared] {
      // Checked again inside each task because another listener of the same event, running
      // concurrently, may already have cancelled it.
      if (shared->IsCancelled()) return;
      listener->callback(shared);
    });
  }
}

}  // namespace tolvy::application

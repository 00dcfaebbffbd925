// The window and its page: "tolvy:" messages from the page, scripts and custom events into it.
#include <optional>
#include <string>
#include <string_view>

#include "tolvy/application/app/dispatch_queues.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/base/go.hpp"
#include "tolvy/base/json.hpp"

namespace tolvy::application {

namespace {

constexpr std::string_view kDragMessage = "tolvy:drag";
constexpr std::string_view kResizePrefix = "tolvy:resize:";
constexpr std::string_view kRuntimeReadyMessage = "tolvy:runtime:ready";
constexpr std::string_view kEventEmitPrefix = "tolvy:event:emit:";

std::vector<std::string_view> splitAtColons(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    size_t colon = text.find(':');
    parts.push_back(text.substr(0, colon));
    if (colon == std::string_view::npos) return parts;
    text.remove_prefix(colon + 1);
  }
}

// Whether value nests deeper than limit. Stops descending at the limit, so the walk itself stays shallow.
bool nestedDeeperThan(const base::JSON& value, int limit) {
  if (!value.is_structured()) return false;
  if (limit == 0) return true;
  for (const auto& item : value) {
    if (nestedDeeperThan(item, limit - 1)) return true;
  }
  return false;
}

// The event as JSON text that may sit inside a script. Data nested deeper than the decoders of this system
// accept is refused: the writer would recurse that deep, and a page could not take it either.
base::Result<std::string> encodeForScript(const CustomEvent& event) {
  base::JSON value = event.ToJSONValue();
  if (nestedDeeperThan(value, base::json::kMaxDepth)) {
    return base::Errorf("data nested deeper than %d levels", base::json::kMaxDepth);
  }
  return base::json::Write(value, {.script = true});
}

}  // namespace

void WebviewWindow::HandleMessage(const std::string& message) { handleMessage(message, true); }

void WebviewWindow::handlePageMessage(const std::string& message) { handleMessage(message, false); }

void WebviewWindow::handleMessage(const std::string& message, bool wait) {
  // What must happen on the main thread: there and then, or later with its error reported from a task.
  auto onMain = [this, wait](auto work, std::string format) {
    if (wait) {
      if (base::Error err = InvokeSyncWithError(std::move(work))) Error(format, err);
      return;
    }
    InvokeAsync([self = shared_from_this(), work = std::move(work), format = std::move(format)]() mutable {
      base::Error err = work();
      if (err) base::Go([self, err, format] { self->Error(format, err); });
    });
  };
  if (message == kDragMessage) {
    onMain(
        [this]() -> base::Error {
          webviewWindowImpl* impl = liveImpl();
          return impl != nullptr && !IsFullscreen() ? impl->startDrag() : nullptr;
        },
        "failed to start drag: %w");
    return;
  }
  if (message.starts_with(kResizePrefix)) {
    std::vector<std::string_view> parts = splitAtColons(message);
    std::optional<std::string> edge;
    if (parts.size() == 3) edge = std::string(parts[2]);
    onMain(
        [this, edge = std::move(edge), message]() -> base::Error {
          if (IsFullscreen()) return nullptr;
          if (!edge) return base::Errorf("unknown message returned from dispatcher: %s", message);
          webviewWindowImpl* impl = liveImpl();
          return impl != nullptr ? impl->startResize(*edge) : nullptr;
        },
        "%w");
    return;
  }
  if (message == kRuntimeReadyMessage) {
    if (wait) {
      runtimeReady();
      return;
    }
    // The page announces itself once per document; a page that says it again while the main thread has not
    // yet taken the last announcement adds nothing to it, so it is not queued behind it again.
    if (readyWaiting_.exchange(true)) return;
    InvokeAsync([self = shared_from_this()] {
      self->readyWaiting_ = false;
      self->runtimeReady();
    });
    return;
  }
  if (message.starts_with(kEventEmitPrefix)) {
    if (!options().AllowSimpleEventEmit) {
      Error("tolvy:event:emit received but AllowSimpleEventEmit is not set on this window: %v", message);
      return;
    }
    std::string name = message.substr(kEventEmitPrefix.size());
    if (name.empty()) {
      Error("empty event name in tolvy:event:emit");
      return;
    }
    EmitEvent(std::move(name));
    return;
  }
  Error("unknown message sent via 'invoke' on frontend: %v", message);
}

void WebviewWindow::runtimeReady() {
  bool disableResize = false;
  {
    std::lock_guard lock(optionsLock_);
    disableResize = options_.DisableResize;
  }
  SetResizable(!disableResize);
  // The queue is emptied and the window marked ready in one step on the main thread. A script sent from
  // another thread meanwhile either joins the queue first or, seeing the window ready, waits behind this
  // step for the main thread: either way the page sees every script in the order it was sent. The ready
  // event goes out afterwards, so its own script never lands in a full queue and pushes out another.
  size_t dropped = 0;
  InvokeSync([this, &dropped] {
    std::vector<std::string> scripts;
    {
      std::lock_guard lock(pendingJSMutex_);
      dropped = pendingJS_.dropped();
      scripts = pendingJS_.take();
      runtimeLoaded_ = true;
    }
    webviewWindowImpl* impl = platformWindow();
    if (impl == nullptr) return;
    for (const std::string& script : scripts) impl->execJS(script);
  });
  if (dropped > 0) warnDroppedScripts(dropped, true);
  windowEvents().Send(std::make_shared<windowEvent>(
      windowEvent{.WindowID = id_, .EventID = static_cast<uint64_t>(events::Common::WindowRuntimeReady)}));
}

void WebviewWindow::ExecJS(const std::string& js) {
  if (liveImpl() == nullptr) return;
  {
    std::lock_guard lock(pendingJSMutex_);
    if (!runtimeLoaded_) {
      // Only the first drop of a run warns at once; the total follows when the page becomes ready.
      const size_t dropped = pendingJS_.push(js);
      if (dropped > 0 && pendingJS_.dropped() == dropped) warnDroppedScripts(dropped, false);
      return;
    }
  }
  onLive([&js](webviewWindowImpl& impl) { impl.execJS(js); });
}

void WebviewWindow::DispatchTolvyEvent(const std::shared_ptr<const CustomEvent>& event) {
  if (!event || liveImpl() == nullptr) return;
  base::Result<std::string> json = encodeForScript(*event);
  if (!json) {
    Error("unable to dispatch event '%s' to the page: %w", event->Name, json.Err());
    return;
  }
  // The guard keeps the script harmless on a page without the page runtime.
  std::string script = "if(window._tolvy&&window._tolvy.dispatchTolvyEvent){window._tolvy.dispatchTolvyEvent(";
  script += *json;
  script += ");}";
  ExecJS(script);
}

void WebviewWindow::warnDroppedScripts(size_t dropped, bool pageReady) {
  App* app = globalApplication();
  if (app == nullptr) return;
  if (pageReady) {
    app->warning("Window '%s' (ID %d): %d scripts for its page were dropped before the page became ready", Name(),
                 id_, dropped);
    return;
  }
  app->warning(
      "Window '%s' (ID %d): its page is not ready and holds the most scripts it may (%d scripts, %d bytes); dropped "
      "the oldest %d, and will drop more as new ones come",
      Name(), id_, kMaxPendingScripts, kMaxPendingScriptBytes, dropped);
}

}  // namespace tolvy::application

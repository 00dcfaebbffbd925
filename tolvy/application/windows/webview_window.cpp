#include "tolvy/application/windows/webview_window.hpp"

#include "tolvy/application/app/dispatch_queues.hpp"
#include "tolvy/application/events/inline_event_shim.hpp"
#include "tolvy/application/app/platform_app.hpp"
#include "tolvy/base/sprintf.hpp"

namespace tolvy::application {

uint32_t getWindowID() {
  static std::atomic<uint32_t> windowID{0};
  return ++windowID;
}

WebviewWindow::WebviewWindow(WebviewWindowOptions options, uint32_t id)
    : id_(id), name_(options.Name), options_(std::move(options)) {}

std::shared_ptr<WebviewWindow> NewWindow(WebviewWindowOptions options) {
  const uint32_t id = getWindowID();
  if (options.Width == 0) options.Width = 800;
  if (options.Height == 0) options.Height = 600;
  // Appended rather than assigned: g++ 12 misreads the short assignment as an overflow (-Wstringop-overflow).
  if (options.URL.empty()) options.URL.push_back('/');
  if (options.Name.empty()) options.Name = base::Sprintf("window-%d", id);
  // Literal HTML that allows simple event emission gets the inline event shim.
  options.HTML = maybeInjectInlineEventShim(options.HTML, options.AllowSimpleEventEmit);

  std::shared_ptr<WebviewWindow> window(new WebviewWindow(std::move(options), id));
  window->setupEventMapping();

  std::weak_ptr<WebviewWindow> weak = window;
  window->OnWindowEvent(events::Common::WindowClosing, [weak](const std::shared_ptr<WindowEvent>&) {
    if (auto w = weak.lock()) w->closeNow();
  });
  window->setupKeyBindings();
  if (window->options().HideOnFocusLost) {
    window->OnWindowEvent(events::Common::WindowLostFocus, [weak](const std::shared_ptr<WindowEvent>&) {
      if (auto w = weak.lock()) w->Hide();
    });
  }
  return window;
}

WebviewWindowOptions WebviewWindow::options() const {
  std::lock_guard lock(optionsLock_);
  return options_;
}

bool WebviewWindow::hidden() const {
  std::lock_guard lock(optionsLock_);
  return options_.Hidden;
}

webviewWindowImpl* WebviewWindow::liveImpl() const {
  webviewWindowImpl* impl = platformWindow();
  return impl != nullptr && !isDestroyed() ? impl : nullptr;
}

void WebviewWindow::Run() {
  if (runStarted_.exchange(true)) return;
  App* app = globalApplication();
  std::shared_ptr<webviewWindowImpl> impl = app != nullptr ? app->Window.makePlatformWindow(*this) : nullptr;
  if (!impl) {
    // Nothing was made: the failure has been reported, and a later Show may try again.
    runStarted_.store(false);
    return;
  }
  implOwner_ = impl;
  impl_.store(impl.get(), std::memory_order_release);

  if (auto* waiter = dynamic_cast<activationWaiter*>(app->platform())) waiter->waitForActivation();
  webviewWindowImpl* raw = impl.get();
  InvokeSync([raw] { raw->run(); });
}

Window::Ptr WebviewWindow::Show() {
  App* app = globalApplication();
  if (app == nullptr || app->platform() == nullptr) return self();
  if (webviewWindowImpl* impl = liveImpl()) {
    updateOptions([](WebviewWindowOptions& o) { o.Hidden = false; });
    InvokeSync([impl] { impl->show(); });
    return self();
  }
  // Makes the native window of a window that never ran; it shows itself after its first navigation
  // unless Hidden is set. Nothing happens for a closed window.
  InvokeSync([this] { Run(); });
  return self();
}

Window::Ptr WebviewWindow::Hide() {
  updateOptions([](WebviewWindowOptions& o) { o.Hidden = true; });
  onPlatform([](webviewWindowImpl& impl) { impl.hide(); });
  return self();
}

void WebviewWindow::Close() {
  if (liveImpl() == nullptr) return;
  auto record = std::make_shared<windowEvent>(
      windowEvent{.WindowID = id_, .EventID = static_cast<uint64_t>(events::Common::WindowClosing)});
  // From the main thread, as a close request of the native window would be.
  InvokeSync([record] { windowEvents().Send(record); });
}

void WebviewWindow::closeNow() {
  // Two close requests in quick succession both reach this listener; only the first closes.
  if (closing_.exchange(true)) return;
  unconditionallyClose_.store(1);
  webviewWindowImpl* impl = platformWindow();
  InvokeSync([this, impl] {
    markAsDestroyed();
    if (impl != nullptr) impl->close();
  });
  if (App* app = globalApplication()) app->Window.Remove(id_);
}

bool windowShouldUnconditionallyClose(uint32_t windowID) {
  App* app = globalApplication();
  if (app == nullptr) return false;
  std::shared_ptr<Window> window = app->Window.GetByID(windowID);
  if (!window) {
    app->debug("windowShouldUnconditionallyClose: window not found", "windowId", windowID);
    return false;
  }
  const bool answer = window->shouldUnconditionallyClose();
  app->debug("windowShouldUnconditionallyClose check", "windowId", windowID, "unconditionallyClose", answer);
  return answer;
}

bool windowIsHidden(uint32_t windowID) {
  App* app = globalApplication();
  if (app == nullptr) return false;
  auto window = std::dynamic_pointer_cast<WebviewWindow>(app->Window.GetByID(windowID));
  return window != nullptr && window->hidden();
}

}  // namespace tolvy::application

// Everyday window operations in their plain form: a setter records its option and, once the platform
// window exists, forwards the value to it on the main thread; a getter asks a live platform window and
// answers the zero value otherwise.
#include "tolvy/application/windows/webview_window.hpp"

namespace tolvy::application {

using Impl = webviewWindowImpl;

// Store, then forward when the platform window exists.

Window::Ptr WebviewWindow::SetTitle(const std::string& title) {
  updateOptions([&](WebviewWindowOptions& o) { o.Title = title; });
  onPlatform([&](Impl& impl) { impl.setTitle(title); });
  return self();
}

Window::Ptr WebviewWindow::SetAlwaysOnTop(bool alwaysOnTop) {
  updateOptions([&](WebviewWindowOptions& o) { o.AlwaysOnTop = alwaysOnTop; });
  onPlatform([&](Impl& impl) { impl.setAlwaysOnTop(alwaysOnTop); });
  return self();
}

Window::Ptr WebviewWindow::SetURL(const std::string& url) {
  updateOptions([&](WebviewWindowOptions& o) { o.URL = url; });
  onPlatform([&](Impl& impl) { impl.setURL(url); });
  return self();
}

Window::Ptr WebviewWindow::SetZoom(double zoom) {
  updateOptions([&](WebviewWindowOptions& o) { o.Zoom = zoom; });
  onPlatform([&](Impl& impl) { impl.setZoom(zoom); });
  return self();
}

Window::Ptr WebviewWindow::SetResizable(bool resizable) {
  updateOptions([&](WebviewWindowOptions& o) { o.DisableResize = !resizable; });
  onPlatform([&](Impl& impl) { impl.setResizable(resizable); });
  return self();
}

Window::Ptr WebviewWindow::SetBackgroundColour(RGBA colour) {
  updateOptions([&](WebviewWindowOptions& o) { o.BackgroundColour = colour; });
  onPlatform([&](Impl& impl) { impl.setBackgroundColour(colour); });
  return self();
}

Window::Ptr WebviewWindow::SetMinimiseButtonState(ButtonState state) {
  updateOptions([&](WebviewWindowOptions& o) { o.MinimiseButtonState = state; });
  onPlatform([&](Impl& impl) { impl.setMinimiseButtonState(state); });
  return self();
}

Window::Ptr WebviewWindow::SetMaximiseButtonState(ButtonState state) {
  updateOptions([&](WebviewWindowOptions& o) { o.MaximiseButtonState = state; });
  onPlatform([&](Impl& impl) { impl.setMaximiseButtonState(state); });
  return self();
}

Window::Ptr WebviewWindow::SetCloseButtonState(ButtonState state) {
  updateOptions([&](WebviewWindowOptions& o) { o.CloseButtonState = state; });
  onPlatform([&](Impl& impl) { impl.setCloseButtonState(state); });
  return self();
}

Window::Ptr WebviewWindow::SetFullscreenButtonState(ButtonState state) {
  updateOptions([&](WebviewWindowOptions& o) { o.FullscreenButtonState = state; });
  onPlatform([&](Impl& impl) { impl.setFullscreenButtonState(state); });
  return self();
}

Window::Ptr WebviewWindow::SetRelativePosition(int x, int y) {
  updateOptions([&](WebviewWindowOptions& o) {
    o.X = x;
    o.Y = y;
  });
  onPlatform([&](Impl& impl) { impl.setRelativePosition(x, y); });
  return self();
}

Window::Ptr WebviewWindow::SetHTML(const std::string& html) {
  updateOptions([&](WebviewWindowOptions& o) { o.HTML = html; });
  onPlatform([&](Impl& impl) { impl.setHTML(html); });
  return self();
}

Window::Ptr WebviewWindow::SetFrameless(bool frameless) {
  updateOptions([&](WebviewWindowOptions& o) { o.Frameless = frameless; });
  onPlatform([&](Impl& impl) { impl.setFrameless(frameless); });
  return self();
}

Window::Ptr WebviewWindow::SetSize(int width, int height) {
  updateOptions([&](WebviewWindowOptions& o) {
    o.Width = width;
    o.Height = height;
  });
  onPlatform([&](Impl& impl) { impl.setSize(width, height); });
  return self();
}

Window::Ptr WebviewWindow::SetMinSize(int width, int height) {
  updateOptions([&](WebviewWindowOptions& o) {
    o.MinWidth = width;
    o.MinHeight = height;
  });
  onPlatform([&](Impl& impl) { impl.setMinSize(width, height); });
  return self();
}

Window::Ptr WebviewWindow::SetMaxSize(int width, int height) {
  updateOptions([&](WebviewWindowOptions& o) {
    o.MaxWidth = width;
    o.MaxHeight = height;
  });
  onPlatform([&](Impl& impl) { impl.setMaxSize(width, height); });
  return self();
}

Window::Ptr WebviewWindow::SetContentProtection(bool enabled) {
  updateOptions([&](WebviewWindowOptions& o) { o.ContentProtectionEnabled = enabled; });
  onPlatform([&](Impl& impl) { impl.setContentProtection(enabled); });
  return self();
}

Window::Ptr WebviewWindow::ZoomReset() {
  onPlatform([](Impl& impl) { impl.zoomReset(); });
  return self();
}

// Store, then forward only while live.

Window::Ptr WebviewWindow::SetIgnoreMouseEvents(bool ignore) {
  updateOptions([&](WebviewWindowOptions& o) { o.IgnoreMouseEvents = ignore; });
  onLive([&](Impl& impl) { impl.setIgnoreMouseEvents(ignore); });
  return self();
}

Window::Ptr WebviewWindow::SetScreen(const std::shared_ptr<Screen>& screen) {
  if (!screen) return self();
  updateOptions([&](WebviewWindowOptions& o) { o.Screen = screen; });
  onLive([&](Impl& impl) { impl.centerOnScreen(screen); });
  return self();
}

// Before the platform window exists these record the state it starts in.

Window::Ptr WebviewWindow::Minimise() {
  if (liveImpl() == nullptr) {
    updateOptions([](WebviewWindowOptions& o) { o.StartState = WindowStateMinimised; });
  }
  onLive([](Impl& impl) { impl.minimise(); });
  return self();
}

Window::Ptr WebviewWindow::Maximise() {
  if (liveImpl() == nullptr) {
    updateOptions([](WebviewWindowOptions& o) { o.StartState = WindowStateMaximised; });
  }
  onLive([](Impl& impl) { impl.maximise(); });
  return self();
}

Window::Ptr WebviewWindow::Fullscreen() {
  if (liveImpl() == nullptr) {
    updateOptions([](WebviewWindowOptions& o) { o.StartState = WindowStateFullscreen; });
  }
  onLive([](Impl& impl) { impl.fullscreen(); });
  return self();
}

void WebviewWindow::Center() {
  if (liveImpl() == nullptr) {
    updateOptions([](WebviewWindowOptions& o) { o.InitialPosition = WindowCentered; });
  }
  onLive([](Impl& impl) { impl.center(); });
}

// Act only while live.

void WebviewWindow::Focus() { onLive([](Impl& impl) { impl.focus(); }); }
void WebviewWindow::Flash(bool enabled) { onLive([&](Impl& impl) { impl.flash(enabled); }); }
void WebviewWindow::Reload() { onLive([](Impl& impl) { impl.reload(); }); }
void WebviewWindow::ForceReload() { onLive([](Impl& impl) { impl.forceReload(); }); }
void WebviewWindow::OpenDevTools() { onLive([](Impl& impl) { impl.openDevTools(); }); }
void WebviewWindow::ZoomIn() { onLive([](Impl& impl) { impl.zoomIn(); }); }
void WebviewWindow::ZoomOut() { onLive([](Impl& impl) { impl.zoomOut(); }); }
void WebviewWindow::Zoom() { onLive([](Impl& impl) { impl.zoom(); }); }
void WebviewWindow::SetBounds(Rect bounds) { onLive([&](Impl& impl) { impl.setBounds(bounds); }); }
void WebviewWindow::SetPhysicalBounds(Rect bounds) { onLive([&](Impl& impl) { impl.setPhysicalBounds(bounds); }); }
void WebviewWindow::SetPosition(int x, int y) { onLive([&](Impl& impl) { impl.setPosition(x, y); }); }
void WebviewWindow::SetEnabled(bool enabled) { onLive([&](Impl& impl) { impl.setEnabled(enabled); }); }
void WebviewWindow::ShowMenuBar() { onLive([](Impl& impl) { impl.showMenuBar(); }); }
void WebviewWindow::HideMenuBar() { onLive([](Impl& impl) { impl.hideMenuBar(); }); }
void WebviewWindow::ToggleMenuBar() { onLive([](Impl& impl) { impl.toggleMenuBar(); }); }
void WebviewWindow::SnapAssist() { onLive([](Impl& impl) { impl.snapAssist(); }); }
void WebviewWindow::UnMinimise() { onLive([](Impl& impl) { impl.unminimise(); }); }
void WebviewWindow::UnMaximise() { onLive([](Impl& impl) { impl.unmaximise(); }); }
void WebviewWindow::UnFullscreen() { onLive([](Impl& impl) { impl.unfullscreen(); }); }
void WebviewWindow::DisableSizeConstraints() {
  onLive([](Impl& impl) {
    impl.setMinSize(0, 0);
    impl.setMaxSize(0, 0);
  });
}

void WebviewWindow::EnableSizeConstraints() {
  WebviewWindowOptions o = options();
  onLive([&](Impl& impl) {
    impl.setMinSize(o.MinWidth, o.MinHeight);
    impl.setMaxSize(o.MaxWidth, o.MaxHeight);
  });
}

void WebviewWindow::AttachModal(const std::shared_ptr<Window>& modal) {
  auto window = std::dynamic_pointer_cast<WebviewWindow>(modal);
  if (!window) return;
  onLive([&](Impl& impl) { impl.attachModal(window); });
}

// The state changes decide on the main thread, so the state they test cannot change meanwhile.

void WebviewWindow::Restore() {
  onLive([](Impl& impl) {
    if (impl.isMinimised()) {
      impl.unminimise();
    } else if (impl.isFullscreen()) {
      impl.unfullscreen();
    } else if (impl.isMaximised()) {
      impl.unmaximise();
    }
  });
}

void WebviewWindow::ToggleFullscreen() {
  onLive([](Impl& impl) { impl.isFullscreen() ? impl.unfullscreen() : impl.fullscreen(); });
}

void WebviewWindow::ToggleMaximise() {
  onLive([](Impl& impl) { impl.isMaximised() ? impl.unmaximise() : impl.maximise(); });
}

void WebviewWindow::ToggleFrameless() {
  onLive([this](Impl& impl) {
    bool frameless = false;
    updateOptions([&](WebviewWindowOptions& o) { frameless = o.Frameless = !o.Frameless; });
    impl.setFrameless(frameless);
  });
}

// Getters.

bool WebviewWindow::IsMinimised() { return askLive([](Impl& impl) { return impl.isMinimised(); }); }
bool WebviewWindow::IsMaximised() { return askLive([](Impl& impl) { return impl.isMaximised(); }); }
bool WebviewWindow::IsFullscreen() { return askLive([](Impl& impl) { return impl.isFullscreen(); }); }
bool WebviewWindow::IsFocused() { return askLive([](Impl& impl) { return impl.isFocused(); }); }
bool WebviewWindow::IsVisible() { return askLive([](Impl& impl) { return impl.isVisible(); }); }
bool WebviewWindow::IsIgnoreMouseEvents() { return askLive([](Impl& impl) { return impl.isIgnoreMouseEvents(); }); }
int WebviewWindow::Width() { return askLive([](Impl& impl) { return impl.width(); }); }
int WebviewWindow::Height() { return askLive([](Impl& impl) { return impl.height(); }); }
std::pair<int, int> WebviewWindow::Size() { return askLive([](Impl& impl) { return impl.size(); }); }
std::pair<int, int> WebviewWindow::Position() { return askLive([](Impl& impl) { return impl.position(); }); }
std::pair<int, int> WebviewWindow::RelativePosition() {
  return askLive([](Impl& impl) { return impl.relativePosition(); });
}
Rect WebviewWindow::Bounds() { return askLive([](Impl& impl) { return impl.bounds(); }); }
Rect WebviewWindow::PhysicalBounds() { return askLive([](Impl& impl) { return impl.physicalBounds(); }); }
base::Error WebviewWindow::Print() { return askLive([](Impl& impl) { return impl.print(); }); }

base::Result<std::shared_ptr<Screen>> WebviewWindow::GetScreen() {
  webviewWindowImpl* impl = liveImpl();
  if (impl == nullptr) return std::shared_ptr<Screen>();
  auto [screen, err] = InvokeSyncWithResultAndError([impl] {
    base::Result<std::shared_ptr<Screen>> result = impl->getScreen();
    return std::pair<std::shared_ptr<Screen>, base::Error>(result.Ok() ? result.Value() : nullptr, result.Err());
  });
  if (err) return err;
  return screen;
}

void* WebviewWindow::NativeWindow() {
  webviewWindowImpl* impl = liveImpl();
  return impl != nullptr ? impl->nativeWindow() : nullptr;
}

double WebviewWindow::GetZoom() {
  webviewWindowImpl* impl = platformWindow();
  return impl != nullptr ? InvokeSyncWithResult([impl] { return impl->getZoom(); }) : 1.0;
}

LRTB WebviewWindow::GetBorderSizes() {
  webviewWindowImpl* impl = platformWindow();
  return impl != nullptr ? InvokeSyncWithResult([impl] { return impl->getBorderSizes(); }) : LRTB{};
}

bool WebviewWindow::Resizable() { return !options().DisableResize; }

// A window has no menu bar of its own on this platform.
void WebviewWindow::SetMenu(const std::shared_ptr<Menu>&) {}

// Edit commands go to the web view.

void WebviewWindow::copy() { onLive([](Impl& impl) { impl.copy(); }); }
void WebviewWindow::cut() { onLive([](Impl& impl) { impl.cut(); }); }
void WebviewWindow::delete_() { onLive([](Impl& impl) { impl.delete_(); }); }
void WebviewWindow::paste() { onLive([](Impl& impl) { impl.paste(); }); }
void WebviewWindow::redo() { onLive([](Impl& impl) { impl.redo(); }); }
void WebviewWindow::selectAll() { onLive([](Impl& impl) { impl.selectAll(); }); }
void WebviewWindow::undo() { onLive([](Impl& impl) { impl.undo(); }); }

}  // namespace tolvy::application

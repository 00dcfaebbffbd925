// Everyday window operations. Setters record their option and forward the value to the platform window
// on the main thread; getters ask a live platform window and answer the zero value otherwise. State
// changes and size limits decide on the main thread, where the platform window's state cannot change
// between the test and the action.
#include "tolvy/application/windows/webview_window.hpp"

#include <algorithm>

#include "tolvy/application/windows/zoom.hpp"
#include "tolvy/internal/assetserver/start_url.hpp"

namespace tolvy::application {

using Impl = webviewWindowImpl;

// Store, then forward when the platform window exists (also after the window closed: the platform
// window then does nothing).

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

// The URL is resolved as the start URL is; one that cannot be resolved is reported and changes nothing.
Window::Ptr WebviewWindow::SetURL(const std::string& url) {
  base::Result<std::string> resolved = internal::assetserver::GetStartURL(url);
  if (!resolved) {
    Error("cannot set URL %q: %w", url, resolved.Err());
    return self();
  }
  const std::string& start = resolved.Value();
  updateOptions([&](WebviewWindowOptions& o) { o.URL = start; });
  onPlatform([&](Impl& impl) { impl.setURL(start); });
  return self();
}

Window::Ptr WebviewWindow::SetZoom(double zoom) {
  zoom = std::min(zoom, kMaxZoom);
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

// The literal HTML is loaded as given: the inline event shim is added only at construction.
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

// The platform window keeps the protection itself; the option only says what to start with.
Window::Ptr WebviewWindow::SetContentProtection(bool enabled) {
  if (platformWindow() == nullptr) {
    updateOptions([&](WebviewWindowOptions& o) { o.ContentProtectionEnabled = enabled; });
    return self();
  }
  onPlatform([&](Impl& impl) { impl.setContentProtection(enabled); });
  return self();
}

Window::Ptr WebviewWindow::ZoomReset() {
  onPlatform([](Impl& impl) { impl.zoomReset(); });
  return self();
}

// Size and size limits. A new size carries the limits along so that it stays reachable; a new limit
// grows or shrinks the window into it.

Window::Ptr WebviewWindow::SetSize(int width, int height) {
  // Maximised or full screen, the window keeps its size; the new one is where it returns.
  if (recordSizeWhileLifted(width, height)) return self();
  int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
  updateOptions([&](WebviewWindowOptions& o) {
    o.Width = width;
    o.Height = height;
    minWidth = o.MinWidth, minHeight = o.MinHeight, maxWidth = o.MaxWidth, maxHeight = o.MaxHeight;
  });
  if (maxWidth != 0 && maxWidth < width) maxWidth = width;
  if (maxHeight != 0 && maxHeight < height) maxHeight = height;
  if (maxWidth != 0 || maxHeight != 0) SetMaxSize(maxWidth, maxHeight);
  if (minWidth != 0 && minWidth > width) minWidth = width;
  if (minHeight != 0 && minHeight > height) minHeight = height;
  if (minWidth != 0 || minHeight != 0) SetMinSize(minWidth, minHeight);
  onPlatform([&](Impl& impl) { impl.setSize(width, height); });
  return self();
}

std::pair<int, int> WebviewWindow::sizeForLimits() {
  if (liveImpl() != nullptr) return Size();
  // Without a live platform window the configured size is the one a limit acts on.
  WebviewWindowOptions o = options();
  return {o.Width, o.Height};
}

// The two kinds of limit: the option fields each writes, the platform operation that applies it, and
// whether a window of a given size lies outside it.
struct WebviewWindow::sizeLimit {
  int WebviewWindowOptions::*width;
  int WebviewWindowOptions::*height;
  void (Impl::*apply)(int, int);
  bool (*outside)(int limit, int current);
};

namespace {

const WebviewWindow::sizeLimit kMinimumSize{&WebviewWindowOptions::MinWidth, &WebviewWindowOptions::MinHeight,
                                            &Impl::setMinSize, [](int limit, int current) { return limit > current; }};
const WebviewWindow::sizeLimit kMaximumSize{&WebviewWindowOptions::MaxWidth, &WebviewWindowOptions::MaxHeight,
                                            &Impl::setMaxSize, [](int limit, int current) { return limit < current; }};

}  // namespace

bool WebviewWindow::limitsLifted(Impl& impl) {
  bool saved = false;
  updateOptions([&](WebviewWindowOptions&) { saved = constraintsSaved_; });
  return saved || impl.isMaximised() || impl.isFullscreen();
}

bool WebviewWindow::recordSizeWhileLifted(int width, int height) {
  if (!askLive([this](Impl& impl) { return limitsLifted(impl); })) return false;
  updateOptions([&](WebviewWindowOptions& o) {
    o.Width = width;
    o.Height = height;
    pendingWidth_ = width;
    pendingHeight_ = height;
    // The limits the window returns to carry the size along, as SetSize's do.
    int& maxWidth = constraintsSaved_ ? savedMaxWidth_ : o.MaxWidth;
    int& maxHeight = constraintsSaved_ ? savedMaxHeight_ : o.MaxHeight;
    int& minWidth = constraintsSaved_ ? savedMinWidth_ : o.MinWidth;
    int& minHeight = constraintsSaved_ ? savedMinHeight_ : o.MinHeight;
    if (maxWidth != 0 && maxWidth < width) maxWidth = width;
    if (maxHeight != 0 && maxHeight < height) maxHeight = height;
    if (minWidth != 0 && minWidth > width) minWidth = width;
    if (minHeight != 0 && minHeight > height) minHeight = height;
    if (constraintsSaved_) {
      o.MinWidth = savedMinWidth_, o.MinHeight = savedMinHeight_;
      o.MaxWidth = savedMaxWidth_, o.MaxHeight = savedMaxHeight_;
    }
  });
  return true;
}

void WebviewWindow::applyLimit(int width, int height, const sizeLimit& limit) {
  // Before the platform window exists there is nothing to wait for on the main thread.
  if (platformWindow() == nullptr) {
    applyLimitNow(width, height, limit);
    return;
  }
  InvokeSync([&] { applyLimitNow(width, height, limit); });
}

void WebviewWindow::applyLimitNow(int width, int height, const sizeLimit& limit) {
  // While the limits are lifted (maximised, full screen, whoever made it so) a new limit is one of those
  // restored on leaving; the window keeps its size and stays free of it until then.
  if (webviewWindowImpl* impl = liveImpl(); impl != nullptr && limitsLifted(*impl)) {
    liftSizeConstraints(*impl);
    updateOptions([&](WebviewWindowOptions& o) {
      o.*limit.width = width;
      o.*limit.height = height;
      if (&limit == &kMinimumSize) {
        savedMinWidth_ = width, savedMinHeight_ = height;
      } else {
        savedMaxWidth_ = width, savedMaxHeight_ = height;
      }
    });
    return;
  }
  auto [currentWidth, currentHeight] = sizeForLimits();
  // A non-zero component of the limit that the window lies outside of becomes the window's size.
  int newWidth = currentWidth, newHeight = currentHeight;
  bool resized = false;
  if (height != 0 && limit.outside(height, currentHeight)) {
    newHeight = height;
    resized = true;
  }
  if (width != 0 && limit.outside(width, currentWidth)) {
    newWidth = width;
    resized = true;
  }

  updateOptions([&](WebviewWindowOptions& o) {
    o.*limit.width = width;
    o.*limit.height = height;
    if (resized) {
      o.Width = newWidth;
      o.Height = newHeight;
    }
  });
  webviewWindowImpl* impl = platformWindow();
  if (impl == nullptr) return;
  if (resized) impl->setSize(newWidth, newHeight);
  (impl->*limit.apply)(width, height);
}

Window::Ptr WebviewWindow::SetMinSize(int width, int height) {
  applyLimit(width, height, kMinimumSize);
  return self();
}

Window::Ptr WebviewWindow::SetMaxSize(int width, int height) {
  applyLimit(width, height, kMaximumSize);
  return self();
}

// Maximised and full-screen windows are free of the size limits, whoever put them in that state; once the
// platform window says it has left both, the limits go back on it (with the limits and the size the
// application set meanwhile), and a window outside of them is brought within.

void WebviewWindow::liftSizeConstraints(Impl& impl) {
  int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
  updateOptions([&](WebviewWindowOptions& o) {
    // A second lift keeps the limits saved by the first.
    if (!constraintsSaved_) {
      savedMinWidth_ = o.MinWidth, savedMinHeight_ = o.MinHeight;
      savedMaxWidth_ = o.MaxWidth, savedMaxHeight_ = o.MaxHeight;
      constraintsSaved_ = true;
    }
    minWidth = o.MinWidth, minHeight = o.MinHeight, maxWidth = o.MaxWidth, maxHeight = o.MaxHeight;
  });
  if (minWidth > 0 || minHeight > 0) impl.setMinSize(0, 0);
  if (maxWidth > 0 || maxHeight > 0) impl.setMaxSize(0, 0);
}

void WebviewWindow::restoreSizeConstraints(Impl& impl) {
  int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
  updateOptions([&](WebviewWindowOptions& o) {
    if (constraintsSaved_) {
      o.MinWidth = savedMinWidth_, o.MinHeight = savedMinHeight_;
      o.MaxWidth = savedMaxWidth_, o.MaxHeight = savedMaxHeight_;
      constraintsSaved_ = false;
    }
    minWidth = o.MinWidth, minHeight = o.MinHeight, maxWidth = o.MaxWidth, maxHeight = o.MaxHeight;
  });
  if (minWidth > 0 || minHeight > 0) impl.setMinSize(minWidth, minHeight);
  if (maxWidth > 0 || maxHeight > 0) impl.setMaxSize(maxWidth, maxHeight);
}

void WebviewWindow::liftWhileMaximised(Impl& impl) {
  if (impl.isFullscreen() || impl.isMaximised()) liftSizeConstraints(impl);
}

void WebviewWindow::settleAfterLiftedState(Impl& impl) {
  if (impl.isFullscreen() || impl.isMaximised()) return;
  bool saved = false;
  int width = 0, height = 0;
  updateOptions([&](WebviewWindowOptions&) {
    saved = constraintsSaved_;
    width = pendingWidth_, height = pendingHeight_;
    pendingWidth_ = pendingHeight_ = 0;
  });
  if (saved) restoreSizeConstraints(impl);
  if (width != 0 || height != 0) {
    impl.setSize(width, height);
    return;
  }
  if (!saved) return;
  const WebviewWindowOptions o = options();
  auto [currentWidth, currentHeight] = impl.size();
  const auto within = [](int size, int min, int max) {
    if (max > 0) size = std::min(size, max);
    return min > 0 ? std::max(size, min) : size;
  };
  const int w = within(currentWidth, o.MinWidth, o.MaxWidth);
  const int h = within(currentHeight, o.MinHeight, o.MaxHeight);
  if (w == currentWidth && h == currentHeight) return;
  updateOptions([&](WebviewWindowOptions& opts) {
    opts.Width = w;
    opts.Height = h;
  });
  impl.setSize(w, h);
}

void WebviewWindow::DisableSizeConstraints() {
  onLive([this](Impl& impl) { liftSizeConstraints(impl); });
}

void WebviewWindow::EnableSizeConstraints() {
  onLive([this](Impl& impl) { restoreSizeConstraints(impl); });
}

// States. Before the platform window exists these record the state it starts in.

Window::Ptr WebviewWindow::Minimise() {
  if (liveImpl() == nullptr) {
    updateOptions([](WebviewWindowOptions& o) { o.StartState = WindowStateMinimised; });
    return self();
  }
  // The platform window decides against the state it is heading to: of two requests the last one wins.
  onLive([](Impl& impl) { impl.minimise(); });
  return self();
}

Window::Ptr WebviewWindow::Maximise() {
  if (liveImpl() == nullptr) {
    updateOptions([](WebviewWindowOptions& o) { o.StartState = WindowStateMaximised; });
    return self();
  }
  onLive([this](Impl& impl) {
    liftSizeConstraints(impl);
    impl.maximise();
  });
  return self();
}

Window::Ptr WebviewWindow::Fullscreen() {
  if (liveImpl() == nullptr) {
    updateOptions([](WebviewWindowOptions& o) { o.StartState = WindowStateFullscreen; });
    return self();
  }
  onLive([this](Impl& impl) {
    liftSizeConstraints(impl);
    impl.fullscreen();
  });
  return self();
}

void WebviewWindow::UnMinimise() {
  onLive([](Impl& impl) { impl.unminimise(); });
}

void WebviewWindow::UnMaximise() {
  // The limits come back once the window is no longer maximised: before, they would shrink the maximised
  // window and lose the frame it returns to.
  onLive([this](Impl& impl) {
    impl.unmaximise();
    settleAfterLiftedState(impl);
  });
}

void WebviewWindow::UnFullscreen() {
  onLive([this](Impl& impl) {
    impl.unfullscreen();
    // A platform that leaves full screen later settles when it reports the exit.
    settleAfterLiftedState(impl);
  });
}

// Leaves one state per call: minimised first, then full screen, then maximised.
void WebviewWindow::Restore() {
  onLive([this](Impl& impl) {
    if (impl.isMinimised()) {
      UnMinimise();
    } else if (impl.isFullscreen()) {
      UnFullscreen();
    } else if (impl.isMaximised()) {
      UnMaximise();
    }
  });
}

void WebviewWindow::ToggleFullscreen() {
  onLive([this](Impl& impl) {
    if (impl.isFullscreen()) {
      UnFullscreen();
    } else {
      Fullscreen();
    }
  });
}

void WebviewWindow::ToggleMaximise() {
  onLive([this](Impl& impl) {
    if (impl.isMaximised()) {
      UnMaximise();
    } else {
      Maximise();
    }
  });
}

void WebviewWindow::ToggleFrameless() {
  onLive([this](Impl&) { SetFrameless(!options().Frameless); });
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

void WebviewWindow::Center() {
  if (liveImpl() == nullptr) {
    updateOptions([](WebviewWindowOptions& o) { o.InitialPosition = WindowCentered; });
    return;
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

void WebviewWindow::AttachModal(const std::shared_ptr<Window>& modal) {
  auto window = std::dynamic_pointer_cast<WebviewWindow>(modal);
  if (!window) return;
  onLive([&](Impl& impl) { impl.attachModal(window); });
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

// These two ask any platform window, closed or not.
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

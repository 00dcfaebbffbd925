/*
 * Implements the macOS side of a WebviewWindow: one object per window, holding its parent by
 * reference and the native window once create has made it. run posts create to the main thread,
 * which builds the native window from one snapshot of the parent's options, applies each setting,
 * and loads the start URL. When navigation finishes, the constructor's hook injects the runtime
 * script through bootstrap, and the listener from create calls afterNavigation to add the user's
 * JS and CSS and decide whether to show. Most operations pass nsWindow_ straight to a native call;
 * some getters wait for the main thread, and execJS, reload and forceReload are queued holding
 * only a weak pointer.
 */
#include "tolvy/application/windows/webview_window_darwin.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "tolvy/application/app/main_thread.hpp"
#include "tolvy/application/app/platform_app.hpp"
#include "tolvy/application/menus/menu_darwin.hpp"
#include "tolvy/application/screens/screen_darwin.hpp"
#include "tolvy/application/windows/accelerator.hpp"
#include "tolvy/application/windows/webview_drag_darwin_native.hpp"
#include "tolvy/application/windows/webview_native_darwin_native.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/events/events.hpp"
#include "tolvy/internal/assetserver/start_url.hpp"
#include "tolvy/internal/runtime/runtime.hpp"
#include "tolvy/base/mainthread.hpp"
#include "tolvy/base/sprintf.hpp"

namespace tolvy::application {

// The returned object keeps window by reference, so it must not outlive the window that made it.
std::shared_ptr<webviewWindowImpl> newPlatformWindow(WebviewWindow& window) {
  return std::make_shared<macosWebviewWindow>(window);
}

namespace {

// Searched by setWindowLevel, which needs an exact name match; a name that is not listed leaves
// the native level unchanged.
constexpr std::array<std::pair<std::string_view, int>, 8> kWindowLevels{{
    {"normal", 0},
    {"floating", 3},
    {"tornOffMenu", 3},
    {"modalPanel", 8},
    {"mainMenu", 24},
    {"status", 25},
    {"popUpMenu", 101},
    {"screenSaver", 1000},
}};

// Hands the native side the enumerator's underlying value.
int buttonState(ButtonState s) { return static_cast<int>(s); }
// Picks the later enumerator in ButtonState's declaration order. The native maximise control
// carries both the maximise and the full screen setting, so each of them is merged with the other
// this way.
ButtonState stricter(ButtonState a, ButtonState b) { return std::max(a, b); }
// Clamps into a colour byte, e.g. 300 becomes 255 and -5 becomes 0.
uint8_t channel(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Runs fn on the main thread and waits for its answer (at once on the main thread).
template <typename F>
auto waits(F fn) {
  // Runs at once when the caller is already on the main thread.
  return InvokeSyncWithResult(std::move(fn));
}

}  // namespace

// shared_from_this needs the parent to be owned by a shared_ptr already, as it is once NewWindow
// has run. The hook holds the window weakly and looks up its platform window each time it fires,
// so a freed window or a platform window of another type makes it do nothing.
macosWebviewWindow::macosWebviewWindow(WebviewWindow& parent) : parent_(parent), id_(parent.ID()) {
  std::weak_ptr<WebviewWindow> weak = std::static_pointer_cast<WebviewWindow>(parent.shared_from_this());
  parent.RegisterHook(events::Mac::WebViewDidFinishNavigation, [weak](const std::shared_ptr<WindowEvent>&) {
    auto window = weak.lock();
    if (!window) return;
    if (auto* self = dynamic_cast<macosWebviewWindow*>(window->platformWindow())) self->bootstrap();
  });
}

// With no native window there is nothing to release on any thread.
macosWebviewWindow::~macosWebviewWindow() {
  if (!nsWindowOwner_) return;
  // The native window and its views belong to the main thread.
  if (base::IsMainThread()) return;
  // Off the main thread, the owner is moved into a main-thread task so the native window is
  // released there; on the main thread, the member's own destructor releases it.
  dispatchOnMainThread([owner = std::move(nsWindowOwner_)]() mutable { owner.reset(); });
}

// Runs on each finished navigation. It sends the runtime core, built from the platform's flags,
// followed by the file-drop flag read from the current options. Without an application or platform
// it does nothing.
void macosWebviewWindow::bootstrap() {
  App* app = globalApplication();
  if (app == nullptr || app->platform() == nullptr) return;
  const FlagsTable flags = app->platform()->GetFlags(app->Config());
  std::string script = internal::runtime::Core(flags);
  script += base::Sprintf("window._tolvy.flags.enableFileDrop=%s;", parent_.options().EnableFileDrop ? "true" : "false");
  execJS(script);
}

void macosWebviewWindow::run() {
  // Listeners want nothing of the native side on this platform; the creation runs at once, as the caller
  // is the main thread.
  dispatchOnMainThread([this] { create(); });
}

// Reads the options once. Options changed after this point reach the native window only through
// the setters.
void macosWebviewWindow::create() {
  const WebviewWindowOptions o = parent_.options();
  const auto& prefs = o.Mac.WebviewPreferences;
  native::WebviewPreferences p;
  // Copies a preference only when it was set, so unset ones keep native::WebviewPreferences'
  // defaults.
  const auto take = [](const auto& var, auto& into) {
    if (var.IsSet()) into = var.Get();
  };
  take(prefs.TabFocusesLinks, p.TabFocusesLinks);
  take(prefs.TextInteractionEnabled, p.TextInteractionEnabled);
  take(prefs.FullscreenEnabled, p.FullscreenEnabled);
  take(prefs.AllowsBackForwardNavigationGestures, p.AllowsBackForwardNavigationGestures);
  take(prefs.AllowsMagnification, p.AllowsMagnification);
  take(prefs.AllowsAirPlayForMediaPlayback, p.AllowsAirPlayForMediaPlayback);
  take(prefs.JavaScriptCanOpenWindowsAutomatically, p.JavaScriptCanOpenWindowsAutomatically);
  take(prefs.MinimumFontSize, p.MinimumFontSize);
  take(prefs.EnableAutoplayWithoutUserAction, p.EnableAutoplayWithoutUserAction);
  // An empty name is passed as null, not as an empty string.
  const std::string* appName = prefs.ApplicationNameForUserAgent.empty() ? nullptr : &prefs.ApplicationNameForUserAgent;

  nsWindowOwner_ = native::windowNew(id_, o.Width, o.Height, o.Mac.EnableFraudulentWebsiteWarnings, o.Frameless,
                                     o.EnableFileDrop, p, appName);
  // Published before any setter below runs, because each of them reads nsWindow_.
  nsWindow_.store(nsWindowOwner_.get());
  void* w = nsWindowOwner_.get();

  if (o.Mac.DisableEscapeExitsFullscreen) native::windowSetDisableEscapeExitsFullscreen(w, true);
  setTitle(o.Title);
  setResizable(!o.DisableResize);
  // A limit is sent when either of its dimensions is non-zero; an all-zero pair sends nothing.
  if (o.MinWidth != 0 || o.MinHeight != 0) setMinSize(o.MinWidth, o.MinHeight);
  if (o.MaxWidth != 0 || o.MaxHeight != 0) setMaxSize(o.MaxWidth, o.MaxHeight);
  enableDevTools();
  setContentProtection(o.ContentProtectionEnabled);
  setBackgroundColour(o.BackgroundColour);
  switch (o.Mac.Backdrop) {
    case MacBackdropTransparent:
      native::windowSetTransparent(w);
      native::webviewSetTransparent(w);
      break;
    case MacBackdropTranslucent:
      native::windowSetTranslucent(w);
      native::webviewSetTransparent(w);
      break;
    case MacBackdropLiquidGlass: applyLiquidGlass(); break;
    case MacBackdropNormal: break;
  }
  // An empty level name means the normal level.
  setWindowLevel(o.Mac.WindowLevel.empty() ? std::string(MacWindowLevelNormal) : o.Mac.WindowLevel);
  setCollectionBehavior(static_cast<int64_t>(o.Mac.CollectionBehavior));
  // The default mode becomes 3, and setTabbingMode subtracts one, so the native call gets 2; any
  // other mode arrives as its own value minus one.
  setTabbingMode(o.Mac.TabbingMode == MacWindowTabbingModeDefault ? 3 : static_cast<int64_t>(o.Mac.TabbingMode));
  setMinimiseButtonState(o.MinimiseButtonState);
  setCloseButtonState(o.CloseButtonState);
  // One native call carries both settings, taking the stricter of the two.
  native::setMaximiseButtonState(w, buttonState(stricter(o.MaximiseButtonState, o.FullscreenButtonState)));
  setIgnoreMouseEvents(o.IgnoreMouseEvents);
  // Title-bar settings apply only to framed windows.
  if (!o.Frameless) {
    const MacTitleBar& t = o.Mac.TitleBar;
    native::windowSetTitleBarAppearsTransparent(w, t.AppearsTransparent);
    native::windowSetHideTitleBar(w, t.Hide);
    native::windowSetHideTitle(w, t.HideTitle);
    native::windowSetFullSizeContent(w, t.FullSizeContent);
    native::windowSetUseToolbar(w, t.UseToolbar);
    native::windowSetToolbarStyle(w, static_cast<int64_t>(t.ToolbarStyle));
    native::windowSetShowToolbarWhenFullscreen(w, t.ShowToolbarWhenFullscreen);
    native::windowSetHideToolbarSeparator(w, t.HideToolbarSeparator);
  }
  if (!o.Mac.Appearance.empty()) native::windowSetAppearanceTypeByName(w, o.Mac.Appearance);
  // The height is sent only for a frameless window or a transparent title bar. A negative height
  // passes the non-zero test and is then clamped, e.g. -10 is sent as 0.
  if (o.Mac.InvisibleTitleBarHeight != 0 && (o.Frameless || o.Mac.TitleBar.AppearsTransparent)) {
    native::windowSetInvisibleTitleBar(w, static_cast<uint32_t>(std::max(0, o.Mac.InvisibleTitleBarHeight)));
  }
  // The start state is applied before the window is positioned.
  switch (o.StartState) {
    case WindowStateMinimised: minimise(); break;
    case WindowStateMaximised: maximise(); break;
    case WindowStateFullscreen: fullscreen(); break;
    default: break;
  }
  // Without a screen the position is global; with one, it is centred on that screen or placed at
  // X, Y on it.
  if (!o.Screen) {
    if (o.InitialPosition == WindowCentered) {
      native::windowCenter(w);
    } else {
      setPosition(o.X, o.Y);
    }
  } else if (o.InitialPosition == WindowCentered) {
    native::windowCenterOnScreen(w, o.Screen->ID);
  } else {
    native::windowSetPositionOnScreen(w, o.X, o.Y, o.Screen->ID);
  }
  base::Result<std::string> start = internal::assetserver::GetStartURL(o.URL);
  // On failure nothing is loaded and no navigation listener is added, so afterNavigation never
  // runs for this window.
  if (!start) {
    if (App* app = globalApplication()) app->handleFatalError(start.Err());
    return;
  }
  native::navigationLoadURL(w, *start);
  std::weak_ptr<WebviewWindow> weak = std::static_pointer_cast<WebviewWindow>(parent_.shared_from_this());
  // The listener holds its own copy of the options, so afterNavigation sees the window as it was
  // made.
  parent_.OnWindowEvent(events::Mac::WebViewDidFinishNavigation, [weak, o](const std::shared_ptr<WindowEvent>&) {
    auto window = weak.lock();
    if (!window) return;
    if (auto* self = dynamic_cast<macosWebviewWindow*>(window->platformWindow())) self->afterNavigation(o);
  });
  // HTML is rendered after the start URL has been requested.
  if (!o.HTML.empty()) setHTML(o.HTML);
}

// Queued rather than run inline, and the platform window is looked up again inside the task,
// because the window may have closed or been freed by then.
void macosWebviewWindow::afterNavigation(const WebviewWindowOptions& created) {
  std::weak_ptr<WebviewWindow> weak = std::static_pointer_cast<WebviewWindow>(parent_.shared_from_this());
  InvokeAsync([weak, created] {
    auto window = weak.lock();
    auto* self = window ? dynamic_cast<macosWebviewWindow*>(window->platformWindow()) : nullptr;
    if (self == nullptr) return;
    if (!created.JS.empty()) self->execJS(created.JS);
    // CSS is skipped when the native window is gone; JS needs no such test here because execJS
    // checks for itself.
    if (!created.CSS.empty() && self->nsWindow_.load() != nullptr) native::windowInjectCSS(self->nsWindow_, created.CSS);
    // Whether the window is hidden now, not when it was made: one the application hid stays hidden.
    const bool hiddenNow = window->hidden();
    // Shown by the application or never hidden: Show records Hidden as false and brings the window
    // up, and then the shadow and level are applied.
    if (!hiddenNow) {
      window->Show();
      self->setHasShadow(!created.Mac.DisableShadow);
      self->setAlwaysOnTop(created.AlwaysOnTop);
      return;
    }
    // Made visible but hidden by the application since: gets the shadow and level, and stays
    // hidden.
    if (!created.Hidden) {
      // Hidden by the application before its page came: it shows when the application says, and then
      // as it was made.
      self->setHasShadow(!created.Mac.DisableShadow);
      self->setAlwaysOnTop(created.AlwaysOnTop);
      return;
    }
    // A window made hidden gets its shadow and level, and shows, the first time it becomes key.
    auto remove = std::make_shared<Window::Remover>();
    *remove = window->OnWindowEvent(events::Mac::WindowDidBecomeKey, [weak, created, remove](
                                                                         const std::shared_ptr<WindowEvent>&) {
      InvokeAsync([weak, created, remove] {
        auto w = weak.lock();
        auto* impl = w ? dynamic_cast<macosWebviewWindow*>(w->platformWindow()) : nullptr;
        if (impl == nullptr) return;
        // Calls Show only when the window is not visible yet, so a window already brought up is
        // not shown a second time.
        if (!impl->isVisible()) w->Show();
        impl->setHasShadow(!created.Mac.DisableShadow);
        impl->setAlwaysOnTop(created.AlwaysOnTop);
        if (*remove) (*remove)();
      });
    });
  });
}

// Operations.

void macosWebviewWindow::attachModal(const std::shared_ptr<WebviewWindow>& modal) {
  // Nothing is attached when the modal is missing, destroyed, or has no native window yet because
  // it never ran.
  if (!modal || modal->isDestroyed()) return;
  webviewWindowImpl* impl = modal->platformWindow();
  void* sheet = impl != nullptr ? impl->nativeWindow() : nullptr;
  if (sheet == nullptr) return;
  native::createModalWindow(nsWindow_, sheet);
}

// Position and size are read in one main-thread task, so both come from the same moment.
Rect macosWebviewWindow::bounds() {
  return InvokeSyncWithResult([this] {
    const native::Point2 p = native::windowGetPosition(nsWindow_);
    const native::Size2 s = native::windowGetSize(nsWindow_);
    return Rect{p.x, p.y, s.width, s.height};
  });
}

void macosWebviewWindow::center() { native::windowCenter(nsWindow_); }
void macosWebviewWindow::centerOnScreen(const std::shared_ptr<Screen>& screen) {
  if (screen) native::windowCenterOnScreen(nsWindow_, screen->ID);
}

// The title is read first so both debug lines name the window.
void macosWebviewWindow::close() {
  const std::string title = parent_.options().Title;
  App* app = globalApplication();
  if (app != nullptr) app->debug("Window close() called - setting unconditionallyClose flag", "windowId", id_, "title", title);
  // Set before the native close, so the close request windowShouldUnconditionallyClose answers for
  // this window finds the flag already set.
  parent_.markUnconditionallyClose();
  // No drag timer or cached window outlives the closed window.
  native::clearWindowDragCache(id_);
  native::windowClose(nsWindow_);
  if (app != nullptr) app->debug("Window close() completed", "windowId", id_, "title", title);
}

// Marked destroyed first, so execJS tasks still queued see the flag and skip the script.
void macosWebviewWindow::destroy() {
  parent_.markAsDestroyed();
  native::clearWindowDragCache(id_);
  native::windowDestroy(nsWindow_);
}

// The script is copied into the task, and the task holds the window only weakly. It checks for a
// live application, a running context, a native window, and a parent that is not destroyed, in
// that order.
void macosWebviewWindow::execJS(const std::string& js) {
  std::weak_ptr<macosWebviewWindow> weak = weak_from_this();
  InvokeAsync([weak, js] {
    auto self = weak.lock();
    if (!self) return;
    App* app = globalApplication();
    // Scripts stop once shutdown has begun (its first step cancels the application context).
    if (app == nullptr || app->Context().Err()) return;
    if (self->nsWindow_.load() != nullptr && !self->parent_.isDestroyed()) native::windowExecJS(self->nsWindow_, js);
  });
}

// Runs at once on the calling thread and copies nothing, unlike the other overload. Only a missing
// native window stops it.
void macosWebviewWindow::execJSDragOver(const char* script) {
  if (nsWindow_.load() != nullptr) native::windowExecJSNoAlloc(nsWindow_, script);
}

// Goes through execJS, so it is queued and checked like any other script.
void macosWebviewWindow::execJSDragOver(int x, int y) {
  execJS(base::Sprintf("window._tolvy.handleDragOver(%d,%d)", x, y));
}

void macosWebviewWindow::focus() { native::windowFocus(nsWindow_); }

// Queued with a weak pointer; a window freed before the task runs is not reloaded.
void macosWebviewWindow::forceReload() {
  if (App* app = globalApplication()) app->debug("force reload called on WebviewWindow", "parentID", id_);
  std::weak_ptr<macosWebviewWindow> weak = weak_from_this();
  InvokeAsync([weak] {
    if (auto self = weak.lock()) native::windowForceReload(self->nsWindow_);
  });
}

void macosWebviewWindow::fullscreen() { native::windowFullscreen(nsWindow_); }

base::Result<std::shared_ptr<Screen>> macosWebviewWindow::getScreen() {
  return std::make_shared<Screen>(getScreenForWindow(nsWindow_));
}

double macosWebviewWindow::getZoom() { return native::windowZoomGet(nsWindow_); }

// Parsing and then printing the accelerator turns different spellings of the same key combination
// into one canonical text, which is the form processKeyBinding looks up.
void macosWebviewWindow::handleKeyEvent(const std::string& acceleratorText) {
  base::Result<accelerator> parsed = parseAccelerator(acceleratorText);
  if (!parsed) {
    if (App* app = globalApplication()) app->error("unable to parse accelerator: %w", parsed.Err());
    return;
  }
  parent_.processKeyBinding(parsed->String());
}

// The width is read on the main thread while the caller waits; height, size and the maximised,
// minimised and full screen queries do the same.
int macosWebviewWindow::height() {
  return waits([this] { return native::windowGetHeight(nsWindow_); });
}

void macosWebviewWindow::hide() {
  if (App* app = globalApplication()) app->debug("Window hiding", "windowId", id_, "title", parent_.options().Title);
  native::windowHide(nsWindow_);
}

bool macosWebviewWindow::isFocused() { return native::windowIsFocused(nsWindow_); }
bool macosWebviewWindow::isFullscreen() {
  return waits([this] { return native::windowIsFullscreen(nsWindow_); });
}
bool macosWebviewWindow::isIgnoreMouseEvents() { return native::isIgnoreMouseEvents(nsWindow_); }
bool macosWebviewWindow::isMaximised() {
  return waits([this] { return native::windowIsMaximised(nsWindow_); });
}
bool macosWebviewWindow::isMinimised() {
  return waits([this] { return native::windowIsMinimised(nsWindow_); });
}
bool macosWebviewWindow::isVisible() { return native::isVisible(nsWindow_); }
void macosWebviewWindow::maximise() { native::windowMaximise(nsWindow_); }
void macosWebviewWindow::minimise() { native::windowMinimise(nsWindow_); }

void macosWebviewWindow::openContextMenu(const std::shared_ptr<Menu>& menu, const ContextMenuData& data) {
  // Pops up in this window's web view and returns once the menu closed; a closed window shows nothing.
  if (menu) showNativeContextMenu(nsWindow_.load(), *menu, data);
}

void macosWebviewWindow::openDevTools() { native::openDevTools(nsWindow_); }

std::pair<int, int> macosWebviewWindow::position() {
  return InvokeSyncWithResult([this] {
    const native::Point2 p = native::windowGetPosition(nsWindow_);
    return std::pair<int, int>{p.x, p.y};
  });
}

// The result is always an empty error; any failure of the native print is not reported here.
base::Error macosWebviewWindow::print() {
  native::windowPrint(nsWindow_);
  return {};
}

std::pair<int, int> macosWebviewWindow::relativePosition() {
  return InvokeSyncWithResult([this] {
    const native::Point2 p = native::windowGetRelativePosition(nsWindow_);
    return std::pair<int, int>{p.x, p.y};
  });
}

void macosWebviewWindow::reload() {
  if (App* app = globalApplication()) app->debug("reload called on WebviewWindow", "parentID", id_);
  std::weak_ptr<macosWebviewWindow> weak = weak_from_this();
  InvokeAsync([weak] {
    if (auto self = weak.lock()) native::windowReload(self->nsWindow_);
  });
}

void macosWebviewWindow::setAlwaysOnTop(bool alwaysOnTop) { native::windowSetAlwaysOnTop(nsWindow_, alwaysOnTop); }
void macosWebviewWindow::setBackgroundColour(RGBA c) {
  native::windowSetBackgroundColour(nsWindow_, channel(c.Red), channel(c.Green), channel(c.Blue), channel(c.Alpha));
}
// Position first, then size, as two native calls.
void macosWebviewWindow::setBounds(Rect r) {
  native::windowSetPosition(nsWindow_, r.X, r.Y);
  native::windowSetSize(nsWindow_, r.Width, r.Height);
}
void macosWebviewWindow::setCloseButtonState(ButtonState s) { native::setCloseButtonState(nsWindow_, buttonState(s)); }
void macosWebviewWindow::setContentProtection(bool enabled) { native::setContentProtection(nsWindow_, enabled); }
void macosWebviewWindow::setEnabled(bool enabled) { native::windowSetEnabled(nsWindow_, enabled); }

// Going frameless forces a transparent title bar and a hidden title. Going back takes both
// settings from the options' TitleBar, not from whatever state the window had before.
void macosWebviewWindow::setFrameless(bool frameless) {
  native::windowSetFrameless(nsWindow_, frameless);
  if (frameless) {
    native::windowSetTitleBarAppearsTransparent(nsWindow_, true);
    native::windowSetHideTitle(nsWindow_, true);
    return;
  }
  const MacTitleBar t = parent_.options().Mac.TitleBar;
  native::windowSetTitleBarAppearsTransparent(nsWindow_, t.AppearsTransparent);
  native::windowSetHideTitle(nsWindow_, t.HideTitle);
}

// Merged with the stored maximise state, because one native control carries both settings.
void macosWebviewWindow::setFullscreenButtonState(ButtonState s) {
  native::setFullscreenButtonState(nsWindow_, buttonState(stricter(s, parent_.options().MaximiseButtonState)));
}
void macosWebviewWindow::setHTML(const std::string& html) { native::windowRenderHTML(nsWindow_, html); }
void macosWebviewWindow::setIgnoreMouseEvents(bool ignore) { native::setIgnoreMouseEvents(nsWindow_, ignore); }
void macosWebviewWindow::setMaxSize(int w, int h) { native::windowSetMaxSize(nsWindow_, w, h); }
void macosWebviewWindow::setMaximiseButtonState(ButtonState s) {
  native::setMaximiseButtonState(nsWindow_, buttonState(stricter(s, parent_.options().FullscreenButtonState)));
}
void macosWebviewWindow::setMinSize(int w, int h) { native::windowSetMinSize(nsWindow_, w, h); }
void macosWebviewWindow::setMinimiseButtonState(ButtonState s) {
  native::setMinimiseButtonState(nsWindow_, buttonState(s));
}
void macosWebviewWindow::setPosition(int x, int y) { native::windowSetPosition(nsWindow_, x, y); }
void macosWebviewWindow::setRelativePosition(int x, int y) { native::windowSetRelativePosition(nsWindow_, x, y); }
void macosWebviewWindow::setResizable(bool resizable) { native::windowSetResizable(nsWindow_, resizable); }
void macosWebviewWindow::setSize(int w, int h) { native::windowSetSize(nsWindow_, w, h); }

void macosWebviewWindow::setTitle(const std::string& title) {
  // A frameless window keeps its title.
  if (parent_.options().Frameless) return;
  native::windowSetTitle(nsWindow_, title);
}

void macosWebviewWindow::setURL(const std::string& url) { native::navigationLoadURL(nsWindow_, url); }
// Zoom has a floor of 1.0, e.g. a request for 0.5 is sent as 1.0.
void macosWebviewWindow::setZoom(double zoom) { native::windowZoomSet(nsWindow_, std::max(zoom, 1.0)); }
void macosWebviewWindow::show() { native::windowShow(nsWindow_); }

std::pair<int, int> macosWebviewWindow::size() {
  return waits([this] {
    const native::Size2 s = native::windowGetSize(nsWindow_);
    return std::pair<int, int>{s.width, s.height};
  });
}

base::Error macosWebviewWindow::startDrag() {
  native::startDrag(nsWindow_);
  return {};
}

void macosWebviewWindow::unfullscreen() { native::windowUnFullscreen(nsWindow_); }
void macosWebviewWindow::unmaximise() { native::windowUnmaximise(nsWindow_); }
void macosWebviewWindow::unminimise() { native::windowUnminimise(nsWindow_); }
int macosWebviewWindow::width() {
  return waits([this] { return native::windowGetWidth(nsWindow_); });
}
void macosWebviewWindow::zoom() { native::windowZoom(nsWindow_); }
void macosWebviewWindow::zoomIn() { native::windowZoomIn(nsWindow_); }
void macosWebviewWindow::zoomOut() { native::windowZoomOut(nsWindow_); }
void macosWebviewWindow::zoomReset() { native::windowZoomReset(nsWindow_); }

// A linear search of eight entries; on the first match it sets the level and returns.
void macosWebviewWindow::setWindowLevel(const std::string& name) {
  for (const auto& [levelName, level] : kWindowLevels) {
    if (levelName == name) {
      native::windowSetLevel(nsWindow_, level);
      return;
    }
  }
}

void macosWebviewWindow::setCollectionBehavior(int64_t behavior) {
  native::windowSetCollectionBehavior(nsWindow_, behavior);
}

// Takes one from the value, e.g. the 3 that create sends for the default mode arrives as 2.
void macosWebviewWindow::setTabbingMode(int64_t mode) { native::windowSetTabbingMode(nsWindow_, mode - 1); }
void macosWebviewWindow::setHasShadow(bool shadow) { native::windowSetShadow(nsWindow_, shadow); }
void macosWebviewWindow::enableDevTools() { native::windowEnableDevTools(nsWindow_); }

// Negative corner radii become 0. With no tint set, the tint is all channels zero, and an empty
// group ID is passed as null. Where native support is missing, the window falls back to the same
// translucent backdrop as MacBackdropTranslucent.
void macosWebviewWindow::applyLiquidGlass() {
  const MacLiquidGlass g = parent_.options().Mac.LiquidGlass;
  const double radius = std::max(0.0, g.CornerRadius);
  App* app = globalApplication();
  if (app != nullptr) app->debug("Applying Liquid Glass effect", "window", id_);
  if (native::isLiquidGlassSupported()) {
    const RGBA tint = g.TintColor.value_or(RGBA{0, 0, 0, 0});
    const std::string* group = g.GroupID.empty() ? nullptr : &g.GroupID;
    native::windowSetLiquidGlass(nsWindow_, static_cast<int64_t>(g.Style), static_cast<int64_t>(g.Material), radius,
                                 channel(tint.Red), channel(tint.Green), channel(tint.Blue), channel(tint.Alpha),
                                 group, g.GroupSpacing);
    if (app != nullptr) app->debug("Applied Liquid Glass effect", "window", id_, "style", static_cast<int64_t>(g.Style));
    return;
  }
  native::windowSetTranslucent(nsWindow_);
  native::webviewSetTransparent(nsWindow_);
  if (app != nullptr) app->debug("Liquid Glass not supported on this macOS version, falling back to translucent", "window", id_);
}

}  // namespace tolvy::application

/*
 * Exposes a window API for webview windows on the platform. Each free function takes an opaque
 * handle and resolves it through live() to a WebviewNativeWindow that is still open. When the
 * window is null or closed, the function does nothing or returns a zero value. windowNew builds
 * the window, its content view, a web view configured from WebviewPreferences and an optional drag
 * overlay. It wires one WebviewWindowDelegate in as window delegate, URL scheme handler, script
 * message handler and navigation and UI delegate. Geometry functions convert between the toolkit's
 * bottom-left origin and the top-left coordinates callers use, full screen changes and sheets are
 * posted to the main thread, and pure helpers for zoom steps, key texts and integer formatting
 * follow.
 */
#include "tolvy/application/windows/webview_native_window_darwin_native.hpp"

#include <algorithm>
#include <array>

#include "tolvy/application/windows/key_bindings.hpp"
#include "tolvy/application/windows/webview_drag_view_darwin_native.hpp"
#include "tolvy/application/windows/webview_native_darwin_native.hpp"
#include "tolvy/application/windows/window_event.hpp"
#include "tolvy/base/json.hpp"
#include "tolvy/base/mainthread.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/runloop.hpp"
#include "tolvy/toolkit/screen.hpp"
#include "tolvy/toolkit/system_info.hpp"

namespace tolvy::application::native {

using toolkit::NSPoint;
using toolkit::NSRect;
using toolkit::NSSize;

namespace {

// Flexible width and height together, so a view follows every size change of its superview.
constexpr uint64_t kAutoresizeBoth = toolkit::kViewWidthSizable | toolkit::kViewHeightSizable;
// The name the user agent carries when the options name none.
constexpr const char kDefaultApplicationName[] = "Tolvy";

// The window of a handle while it is open; a closed window ignores every operation.
WebviewNativeWindow* live(void* w) {
  // A null handle stays null through both casts, so null and IsClosed() are the only two cases
  // that yield nullptr.
  auto* window = static_cast<WebviewNativeWindow*>(static_cast<toolkit::Window*>(w));
  return window != nullptr && !window->IsClosed() ? window : nullptr;
}

// Returns a shared reference that keeps the web view alive for the call, or null when the window
// is closed or its view has already gone.
std::shared_ptr<toolkit::WebView> webViewOf(void* w) {
  WebviewNativeWindow* window = live(w);
  return window != nullptr ? window->webView() : nullptr;
}

bool atLeast(int major, int minor) { return toolkit::CurrentSystemVersion().AtLeast(major, minor); }

// H0: the height of the first screen (the main one when there is no list).
double firstScreenHeight() {
  auto screens = toolkit::Screen::Screens();
  std::shared_ptr<toolkit::Screen> s = screens.empty() ? toolkit::Screen::MainScreen() : screens.front();
  return s ? s->Frame().Height : 0;
}

// Returns the window's own screen, or the main screen when the window reports none; the result may
// still be null.
std::shared_ptr<toolkit::Screen> screenOf(const toolkit::Window& w) {
  std::shared_ptr<toolkit::Screen> s = w.Screen();
  return s ? s : toolkit::Screen::MainScreen();
}

// Compares each display number, printed in decimal, with the id. An unknown or empty id falls back
// to the main screen rather than reporting no match.
std::shared_ptr<toolkit::Screen> screenWithID(const std::string& id) {
  for (const auto& s : toolkit::Screen::Screens()) {
    if (base::Sprintf("%d", s->DisplayNumber()) == id) return s;
  }
  return toolkit::Screen::MainScreen();
}

// Keeps the size and centres the frame. Example: a visible frame (0, 25, 1440, 875) and an 800x600
// window give X = 0 + 640/2 = 320 and Y = 25 + 275/2 = 162.5.
void centreIn(toolkit::Window& w, NSRect v) {
  NSRect f = w.Frame();
  f.X = v.X + (v.Width - f.Width) / 2;
  f.Y = v.Y + (v.Height - f.Height) / 2;
  w.SetFrame(f);
}

// State 0 shows and enables the button, 1 disables it, 2 hides it, and any other value changes
// nothing. Disabling leaves visibility as it was and hiding leaves the enabled flag as it was, so
// only state 0 undoes either.
void setButton(void* w, toolkit::WindowButton which, int state) {
  WebviewNativeWindow* window = live(w);
  if (window == nullptr) return;
  toolkit::ButtonStateRecord* b = window->StandardWindowButton(which);
  if (b == nullptr) return;
  switch (state) {
    case 0:
      // Puts back a button hidden or disabled before.
      b->Hidden = false;
      b->Enabled = true;
      break;
    case 1: b->Enabled = false; break;
    case 2: b->Hidden = true; break;
    default: break;
  }
}

// Sets or clears one style bit and keeps the rest; for example, mask 0b1011 with bit 0b1000 turned
// off gives 0b0011.
void setStyleBit(void* w, uint64_t bit, bool on) {
  WebviewNativeWindow* window = live(w);
  if (window == nullptr) return;
  const uint64_t mask = window->StyleMask();
  window->SetStyleMask(on ? mask | bit : mask & ~bit);
}

// Both effect kinds count, so windowSetLiquidGlass removes a blur view left by the fallback path
// as well as a glass view.
bool isEffectView(const toolkit::View& v) {
  return dynamic_cast<const toolkit::VisualEffectView*>(&v) != nullptr ||
         dynamic_cast<const toolkit::GlassEffectView*>(&v) != nullptr;
}

// Picks a blur material for a glass style when no explicit material is given, choosing by system
// version with the newest checked first. Styles other than 1, 2 and 3 take the default branch.
int64_t automaticMaterial(int64_t style) {
  switch (style) {
    case 3: return atLeast(11, 0) ? 13 : atLeast(10, 14) ? 11 : 1;
    case 2: return atLeast(15, 0) ? 10 : atLeast(10, 14) ? 15 : 2;
    case 1: return atLeast(15, 0) ? 22 : atLeast(10, 14) ? 13 : 1;
    default: return atLeast(10, 14) ? 18 : 0;
  }
}

}  // namespace

// Makes a clear, non-opaque window that the user can move by dragging its background, so the
// content alone decides what is visible.
WebviewNativeWindow::WebviewNativeWindow(NSRect contentRect, uint64_t styleMask)
    : toolkit::Window(contentRect, styleMask) {
  SetAlphaValue(1.0);
  SetBackgroundColor({0, 0, 0, 0});
  SetOpaque(false);
  SetMovableByWindowBackground(true);
}

WebviewNativeWindow::~WebviewNativeWindow() {
  // The web view is reached through the weak reference; if it has already gone there is no handler
  // left to take off.
  if (auto view = webView()) view->RemoveScriptMessageHandler("external");
}

void WebviewNativeWindow::setDelegate(std::shared_ptr<WebviewWindowDelegate> delegate) {
  SetDelegate(std::move(delegate));
  // File-name drags are registered only once a delegate is set, so drops reach that delegate.
  RegisterForDraggedTypes({toolkit::kFilenamesPboardType});
}

void WebviewNativeWindow::KeyDown(const toolkit::KeyEvent& event) {
  // Without a delegate there is no window id to report, so the press is dropped. The base KeyDown
  // is not called on either path.
  WebviewWindowDelegate* d = delegate();
  if (d == nullptr) return;
  processWindowKeyDownEvent(d->windowId, keyTextFromKey(event.KeyCode, event.Characters, event.ModifierFlags));
}

void WebviewNativeWindow::CancelOperation() {
  // With the flag set and the window in full screen, Escape is swallowed here; in every other case
  // the base behaviour runs.
  if (disableEscapeExitsFullscreen && IsFullScreen()) return;
  toolkit::Window::CancelOperation();
}

void WebviewNativeWindow::windowDidZoom() {
  // Reports one of two events, chosen by whether the window is zoomed after the change.
  if (WebviewWindowDelegate* d = delegate()) processWindowEvent(d->windowId, IsZoomed() ? 1165 : 1166);
}

void WebviewNativeWindow::performZoomIn() {
  // Toggles the window zoom first, then reports the zoom-in event if a delegate exists.
  Zoom();
  if (WebviewWindowDelegate* d = delegate()) processWindowEvent(d->windowId, 1198);
}

void WebviewNativeWindow::performZoomOut() {
  Zoom();
  if (WebviewWindowDelegate* d = delegate()) processWindowEvent(d->windowId, 1199);
}

void WebviewNativeWindow::performZoomReset() {
  // Treats the screen's visible frame as content and grows it to the frame around it, so the
  // window fills that area. With no screen the frame stays as it is, but the event is still sent.
  if (auto s = screenOf(*this)) SetFrame(FrameRectForContentRect(s->VisibleFrame()));
  if (WebviewWindowDelegate* d = delegate()) processWindowEvent(d->windowId, 1200);
}

namespace {
// The web view as a responder: it takes the editing, find and speech commands.
class webViewResponder final : public toolkit::Responder {
 public:
  // Holds only a weak reference, so the responder never keeps the web view alive once the window
  // lets it go.
  explicit webViewResponder(std::weak_ptr<toolkit::WebView> view) : view_(std::move(view)) {}
  bool TryToPerform(const std::string& action, const std::shared_ptr<toolkit::MenuItem>&) override {
    std::shared_ptr<toolkit::WebView> view = view_.lock();
    // Returns false, meaning not handled, when the view has gone or does not take the command.
    return view != nullptr && view->PerformEditingCommand(action);
  }

 private:
  std::weak_ptr<toolkit::WebView> view_;
};
}  // namespace

void WebviewNativeWindow::setWebView(const std::shared_ptr<toolkit::WebView>& view) {
  // Keeps a weak reference and a raw pointer side by side. webView() locks the weak one, and
  // webViewUnretained() hands out the raw one only while the weak one has not expired.
  webView_ = view;
  webViewPointer_ = view.get();
  // The responder is kept as a member so it lives as long as this window does.
  webViewResponder_ = std::make_shared<webViewResponder>(view);
  // The list is keyed by window number; windowClose sets it back to empty before closing.
  toolkit::SetWindowResponders(WindowNumber(), {webViewResponder_});
}

// Creation and life.

std::shared_ptr<void> windowNew(uint32_t id, int width, int height, bool fraudulentWebsiteWarnings, bool frameless,
                                bool enableFileDrop, const WebviewPreferences& preferences,
                                const std::string* applicationNameForUserAgent) {
  // One point narrower and lower than asked: the web view below is the asked size.
  const NSRect content{0, 0, static_cast<double>(width) - 1, static_cast<double>(height) - 1};
  const uint64_t style = frameless ? 12 : 15;
  auto window = toolkit::Window::MakeWindow<WebviewNativeWindow>(content, style);

  // One delegate, keyed by id, serves the window, the custom URL scheme, the "external" script
  // messages and the web view's navigation and UI callbacks.
  auto delegate = std::make_shared<WebviewWindowDelegate>(id);
  window->setDelegate(delegate);

  auto contentView = std::make_shared<toolkit::View>(content);
  contentView->SetAutoresizingMask(kAutoresizeBoth);
  // Frameless windows get rounded corners from an 8-point layer radius on the content view.
  if (frameless) contentView->WantLayer().CornerRadius = 8.0;
  window->SetContentView(contentView);

  toolkit::WebViewConfiguration config;
  toolkit::WebPreferences& prefs = config.Preferences;
  // Each optional preference is applied only when it is set, so unset ones keep the
  // configuration's defaults.
  if (preferences.TabFocusesLinks) prefs.TabFocusesLinks = *preferences.TabFocusesLinks;
  // Text interaction is applied only on 11.3 or later; on older systems the preference is ignored.
  if (preferences.TextInteractionEnabled && atLeast(11, 3)) {
    prefs.TextInteractionEnabled = *preferences.TextInteractionEnabled;
  }
  // Element full screen is applied only on 12.3 or later.
  if (preferences.FullscreenEnabled && atLeast(12, 3)) prefs.ElementFullscreenEnabled = *preferences.FullscreenEnabled;
  if (preferences.AllowsAirPlayForMediaPlayback) {
    config.AllowsAirPlayForMediaPlayback = *preferences.AllowsAirPlayForMediaPlayback;
  }
  // Autoplay set to true clears the media types that need a user action; false or unset leaves the
  // default.
  if (preferences.EnableAutoplayWithoutUserAction.value_or(false)) config.MediaTypesRequiringUserActionForPlayback = 0;
  if (preferences.JavaScriptCanOpenWindowsAutomatically) {
    prefs.JavaScriptCanOpenWindowsAutomatically = *preferences.JavaScriptCanOpenWindowsAutomatically;
  }
  if (preferences.MinimumFontSize) prefs.MinimumFontSize = *preferences.MinimumFontSize;
  config.SuppressesIncrementalRendering = true;
  // A null or empty name falls back to the built-in default name.
  config.ApplicationNameForUserAgent =
      applicationNameForUserAgent != nullptr && !applicationNameForUserAgent->empty() ? *applicationNameForUserAgent
                                                                                      : kDefaultApplicationName;
  // Pages can load URLs of this custom scheme, answered by the delegate.
  config.URLSchemeHandlers.emplace_back("tolvy", delegate);
  // The warning setting is applied only on 10.15 or later; older systems ignore the argument.
  if (atLeast(10, 15)) prefs.FraudulentWebsiteWarningEnabled = fraudulentWebsiteWarnings;
  // The destructor of WebviewNativeWindow removes this same handler name again.
  config.ScriptMessageHandlers.emplace_back("external", delegate);

  // The web view takes the full requested size, one point wider and taller than the content rect.
  auto webView = toolkit::MakeWebView({0, 0, static_cast<double>(width), static_cast<double>(height)}, std::move(config));
  if (preferences.AllowsBackForwardNavigationGestures) {
    webView->SetAllowsBackForwardNavigationGestures(*preferences.AllowsBackForwardNavigationGestures);
  }
  if (preferences.AllowsMagnification) webView->SetAllowsMagnification(*preferences.AllowsMagnification);
  // Added before any overlay, so the drag overlay lies above it.
  contentView->AddSubview(webView);
  webView->SetNavigationDelegate(delegate);
  webView->SetUIDelegate(delegate);
  webView->SetAutoresizingMask(kAutoresizeBoth);

  // The overlay covers the content above the web view and carries the window id, so drops are
  // reported for this window.
  if (enableFileDrop) {
    auto overlay = std::make_shared<WebviewDrag>(content);
    overlay->SetAutoresizingMask(kAutoresizeBoth);
    contentView->AddSubview(overlay);
    overlay->windowId = id;
  }

  // Called last, once the web view sits in the window's view tree; this also installs its
  // responder for the window number.
  window->setWebView(webView);
  return window;
}

void windowClose(void* w) {
  if (WebviewNativeWindow* window = live(w)) {
    // Emptied first, so the responder and its weak hold on the web view leave the toolkit list
    // before the window closes.
    toolkit::SetWindowResponders(window->WindowNumber(), {});
    window->Close();
  }
}
// Destroying is the same as closing; afterwards live() fails and every later call on the handle
// does nothing.
void windowDestroy(void* w) { windowClose(w); }
void windowShow(void* w) {
  if (WebviewNativeWindow* window = live(w)) window->MakeKeyAndOrderFront();
}
void windowHide(void* w) {
  if (WebviewNativeWindow* window = live(w)) window->OrderOut();
}
void windowFocus(void* w) {
  WebviewNativeWindow* window = live(w);
  if (window == nullptr) return;
  auto& app = toolkit::Application::Shared();
  // Activates the application only when it is not already active, then brings the window forward
  // and makes it key.
  if (!app.IsActive()) app.ActivateIgnoringOtherApps();
  window->MakeKeyAndOrderFront();
  window->MakeKeyWindow();
}

void createModalWindow(void* parent, void* sheet) {
  // Both windows must be open at call time; the sheet itself starts later on the main thread.
  if (live(parent) == nullptr || live(sheet) == nullptr) return;
  std::weak_ptr<toolkit::Window> p = live(parent)->weak_from_this();
  std::weak_ptr<toolkit::Window> s = live(sheet)->weak_from_this();
  // Uses weak pointers, so if either window is freed before the task runs nothing happens. The
  // parent is checked again for being closed at run time.
  toolkit::PostToMain([p, s] {
    auto parentWindow = p.lock();
    auto sheetWindow = s.lock();
    if (parentWindow && sheetWindow && !parentWindow->IsClosed()) parentWindow->BeginSheet(sheetWindow);
  });
}

void startDrag(void* w) {
  WebviewNativeWindow* window = live(w);
  // Starting the drag is handed to the delegate; a window without one ignores the call.
  if (window != nullptr && window->delegate() != nullptr) window->delegate()->startDrag(*window);
}

void windowSetEnabled(void*, bool) {}

// Geometry.

void windowSetSize(void* w, int width, int height) {
  WebviewNativeWindow* window = live(w);
  if (window == nullptr) return;
  // width and height are frame sizes. They are converted to a content size and applied, then the
  // frame is set again with its origin kept.
  const NSRect c = window->ContentRectForFrameRect({0, 0, static_cast<double>(width), static_cast<double>(height)});
  window->SetContentSize({c.Width, c.Height});
  const NSRect f = window->Frame();
  window->SetFrame({f.X, f.Y, static_cast<double>(width), static_cast<double>(height)});
}

void windowSetMinSize(void* w, int width, int height) {
  WebviewNativeWindow* window = live(w);
  if (window == nullptr) return;
  // The content minimum and frame minimum are both derived from the same frame size, so the two
  // agree.
  const NSRect c = window->ContentRectForFrameRect({0, 0, static_cast<double>(width), static_cast<double>(height)});
  window->SetContentMinSize({c.Width, c.Height});
  window->SetMinSize({static_cast<double>(width), static_cast<double>(height)});
}

void windowSetMaxSize(void* w, int width, int height) {
  WebviewNativeWindow* window = live(w);
  if (window == nullptr) return;
  // Zero or a negative value means no limit on that side; for example, (0, 600) limits only the
  // height.
  const NSSize size{width <= 0 ? toolkit::kNoSizeLimit : width, height <= 0 ? toolkit::kNoSizeLimit : height};
  const NSRect c = window->ContentRectForFrameRect({0, 0, size.Width, size.Height});
  window->SetContentMaxSize({c.Width, c.Height});
  window->SetMaxSize(size);
}

Size2 windowGetSize(void* w) {
  WebviewNativeWindow* window = live(w);
  if (window == nullptr) return {};
  // Returns the frame size, title bar included, truncated to int.
  return {static_cast<int>(window->Frame().Width), static_cast<int>(window->Frame().Height)};
}
int windowGetWidth(void* w) { return windowGetSize(w).width; }
int windowGetHeight(void* w) { return windowGetSize(w).height; }

Point2 windowGetPosition(void* w) {
  WebviewNativeWindow* window = live(w);
  if (window == nullptr) return {};
  const NSRect f = window->Frame();
  // Converts to a top-left y. With H0 = 900, a frame at Y = 100 with height 300 gives 900 - 100 -
  // 300 = 500.
  return {static_cast<int>(f.X), static_cast<int>(firstScreenHeight() - f.Y - f.Height)};
}

void windowSetPosition(void* w, int x, int y) {
  WebviewNativeWindow* window = live(w);
  if (window == nullptr) return;
  NSRect f = window->Frame();
  f.X = x;
  // Inverse of windowGetPosition: y = 500 with height 300 and H0 = 900 puts Y back at 100.
  f.Y = firstScreenHeight() - f.Height - y;
  window->SetFrame(f);
}

Point2 windowGetRelativePosition(void* w) {
  WebviewNativeWindow* window = live(w);
  if (window == nullptr) return {};
  auto screen = screenOf(*window);
  // With no screen the rect is empty, so the position is measured from the origin.
  const NSRect s = screen ? screen->Frame() : NSRect{};
  const NSRect f = window->Frame();
  // Measures from the screen's top-left. Screen (1440, 0, 1920, 1080) and frame (1540, 580, 800,
  // 400) give x = 100 and y = 1080 - 580 - 400 = 100.
  return {static_cast<int>(f.X - s.X), static_cast<int>(s.Y + s.Height - f.Y - f.Height)};
}

void windowSetRelativePosition(void* w, int x, int y) {
  WebviewNativeWindow* window = live(w);
  if (window == nullptr) return;
  auto screen = screenOf(*window);
  const NSRect s = screen ? screen->Frame() : NSRect{};
  NSRect f = window->Frame();
  f.X = s.X + x;
  // Inverse of the getter: keeps the frame size and puts the top edge y points below the screen
  // top.
  f.Y = s.Y + s.Height - f.Height - y;
  window->SetFrame(f);
}

void windowCenter(void* w) {
  WebviewNativeWindow* window = live(w);
  if (window == nullptr) return;
  // Centres in the screen's visible frame rather than its full frame.
  if (auto screen = screenOf(*window)) centreIn(*window, screen->VisibleFrame());
}

void windowCenterOnScreen(void* w, const std::string& screenID) {
  WebviewNativeWindow* window = live(w);
  if (window == nullptr) return;
  // An unknown id centres the window on the main screen.
  if (auto screen = screenWithID(screenID)) centreIn(*window, screen->VisibleFrame());
}

void windowSetPositionOnScreen(void* w, int x, int y, const std::string& screenID) {
  WebviewNativeWindow* window = live(w);
  auto screen = screenWithID(screenID);
  // Because screenWithID falls back to the main screen, only a closed window or a missing main
  // screen stops here.
  if (window == nullptr || !screen) return;
  const NSRect v = screen->VisibleFrame();
  const double f = screen->BackingScaleFactor();
  NSRect frame = window->Frame();
  // x and y are divided by the backing scale factor. At factor 2, x = 200 lands 100 points right
  // of the visible frame's left edge.
  frame.X = v.X + x / f;
  // y is measured down from the top of the visible frame, so y = 0 puts the window's top edge
  // there.
  frame.Y = v.Y + v.Height - frame.Height - y / f;
  window->SetFrame(frame);
}

// State.

// Against the state the window is heading to, so that of two requests in a row the second wins also where
// the display carries out the first later.
void windowMaximise(void* w) {
  WebviewNativeWindow* window = live(w);
  if (window != nullptr && !window->WillBeZoomed()) window->Zoom();
}
void windowUnmaximise(void* w) {
  WebviewNativeWindow* window = live(w);
  if (window != nullptr && window->WillBeZoomed()) window->Zoom();
}
void windowZoom(void* w) {
  // Toggles whatever the current or pending state is.
  if (WebviewNativeWindow* window = live(w)) window->Zoom();
}
void windowMinimise(void* w) {
  if (WebviewNativeWindow* window = live(w)) window->Miniaturize();
}
void windowUnminimise(void* w) {
  if (WebviewNativeWindow* window = live(w)) window->Deminiaturize();
}

namespace {

void toggleFullScreenLater(void* w, bool wantFull) {
  WebviewNativeWindow* window = live(w);
  if (window == nullptr) return;
  // Uses a weak pointer, so a window freed before the task runs is skipped.
  std::weak_ptr<toolkit::Window> weak = window->weak_from_this();
  // Decided when it runs, after any request queued before it.
  toolkit::PostToMain([weak, wantFull] {
    auto win = weak.lock();
    // Toggles only on a mismatch, so a second request for the same state does nothing.
    if (win && win->WillBeFullScreen() != wantFull) win->ToggleFullScreen();
  });
}

}  // namespace

void windowFullscreen(void* w) { toggleFullScreenLater(w, true); }
void windowUnFullscreen(void* w) { toggleFullScreenLater(w, false); }
// A null or closed handle reads as false here and in the state checks below.
bool windowIsFullscreen(void* w) { return live(w) != nullptr && live(w)->IsFullScreen(); }
bool windowIsMaximised(void* w) { return live(w) != nullptr && live(w)->IsZoomed(); }
bool windowIsMinimised(void* w) { return live(w) != nullptr && live(w)->IsMiniaturized(); }
bool windowIsFocused(void* w) { return live(w) != nullptr && live(w)->IsKeyWindow(); }
bool isVisible(void* w) {
  // Visibility here is the visible bit of the occlusion state, not whether the window is ordered
  // in.
  return live(w) != nullptr && (live(w)->OcclusionState() & toolkit::kWindowOcclusionStateVisible) != 0;
}
bool isIgnoreMouseEvents(void* w) { return live(w) != nullptr && live(w)->IgnoresMouseEvents(); }
void setIgnoreMouseEvents(void* w, bool ignore) {
  if (WebviewNativeWindow* window = live(w)) window->SetIgnoresMouseEvents(ignore);
}
// Turning the flag off sets level 0 and so drops any other level set earlier through
// windowSetLevel.
void windowSetAlwaysOnTop(void* w, bool onTop) { windowSetLevel(w, onTop ? 3 : 0); }
void windowSetLevel(void* w, int level) {
  if (WebviewNativeWindow* window = live(w)) window->SetLevel(level);
}
void windowSetCollectionBehavior(void* w, int64_t behavior) {
  // A zero behaviour is replaced with 128, so passing zero never clears the behaviour.
  if (WebviewNativeWindow* window = live(w)) window->SetCollectionBehavior(behavior == 0 ? 128 : behavior);
}
void windowSetTabbingMode(void* w, int64_t mode) {
  if (WebviewNativeWindow* window = live(w)) window->SetTabbingMode(mode);
}
void windowSetResizable(void* w, bool resizable) { setStyleBit(w, toolkit::kWindowStyleMaskResizable, resizable); }
void windowSetDisableEscapeExitsFullscreen(void* w, bool disable) {
  if (WebviewNativeWindow* window = live(w)) window->disableEscapeExitsFullscreen = disable;
}
void setContentProtection(void* w, bool enabled) {
  if (WebviewNativeWindow* window = live(w)) window->SetSharingType(enabled ? 0 : 1);
}
void setCloseButtonState(void* w, int state) { setButton(w, toolkit::WindowButton::Close, state); }
void setMinimiseButtonState(void* w, int state) { setButton(w, toolkit::WindowButton::Miniaturize, state); }
void setMaximiseButtonState(void* w, int state) { setButton(w, toolkit::WindowButton::Zoom, state); }
void setFullscreenButtonState(void* w, int state) { setButton(w, toolkit::WindowButton::Zoom, state); }

// Appearance and title bar.

void windowSetBackgroundColour(void* w, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  // Each channel runs 0 to 255 and is scaled to 0..1; for example, 128 gives about 0.502.
  if (WebviewNativeWindow* window = live(w)) window->SetBackgroundColor({r / 255.0, g / 255.0, b / 255.0, a / 255.0});
}

void windowSetTransparent(void* w) {
  WebviewNativeWindow* window = live(w);
  if (window == nullptr) return;
  // Only the window is made clear here; no effect view is added, unlike windowSetTranslucent.
  window->SetOpaque(false);
  window->SetBackgroundColor({0, 0, 0, 0});
}

void windowSetTranslucent(void* w) {
  WebviewNativeWindow* window = live(w);
  if (window == nullptr || !window->ContentView()) return;
  const auto& content = window->ContentView();
  // Each call adds another effect view; none added earlier is removed.
  auto effect = std::make_shared<toolkit::VisualEffectView>(content->Bounds());
  effect->SetAutoresizingMask(kAutoresizeBoth);
  effect->BlendingMode = 0;
  effect->State = 1;
  // With no anchor it goes below every existing subview, so the web view still draws over it.
  content->AddSubview(effect, toolkit::View::Place::Below, nullptr);
}

void webviewSetTransparent(void* w) {
  // The web view stops drawing its own background, so whatever is behind it shows where the page
  // is clear.
  if (auto view = webViewOf(w)) view->SetDrawsBackground(false);
}

void windowSetAppearanceTypeByName(void* w, const std::string& name) {
  if (WebviewNativeWindow* window = live(w)) window->SetAppearanceName(name);
}
void windowSetShadow(void* w, bool shadow) {
  if (WebviewNativeWindow* window = live(w)) window->SetHasShadow(shadow);
}
void windowSetFrameless(void* w, bool frameless) {
  setStyleBit(w, toolkit::kWindowStyleMaskFullSizeContentView, frameless);
}
void windowSetFullSizeContent(void* w, bool full) { setStyleBit(w, toolkit::kWindowStyleMaskFullSizeContentView, full); }
void windowSetTitleBarAppearsTransparent(void* w, bool transparent) {
  if (WebviewNativeWindow* window = live(w)) window->SetTitlebarAppearsTransparent(transparent);
}
void windowSetHideTitleBar(void* w, bool hide) { setStyleBit(w, toolkit::kWindowStyleMaskTitled, !hide); }
void windowSetHideTitle(void* w, bool hide) {
  if (WebviewNativeWindow* window = live(w)) window->SetTitleVisibility(hide ? 1 : 0);
}
void windowSetTitle(void* w, const std::string& title) {
  if (WebviewNativeWindow* window = live(w)) window->SetTitle(title);
}
void windowSetUseToolbar(void* w, bool use) {
  WebviewNativeWindow* window = live(w);
  if (window == nullptr) return;
  if (use) {
    // Each call installs a fresh toolbar value, so style and separator settings made on an earlier
    // toolbar are not carried over.
    window->SetToolbar(toolkit::Toolbar{.Identifier = "tolvy.toolbar"});
  } else {
    window->SetToolbar(std::nullopt);
  }
}
void windowSetToolbarStyle(void* w, int64_t style) {
  WebviewNativeWindow* window = live(w);
  // The style is applied only on 11.0 or later and only when a toolbar exists; otherwise the call
  // is ignored.
  if (window != nullptr && atLeast(11, 0) && window->MutableToolbar()) window->MutableToolbar()->Style = style;
}
void windowSetHideToolbarSeparator(void* w, bool hide) {
  WebviewNativeWindow* window = live(w);
  // The flag is inverted: hiding the separator sets ShowsBaselineSeparator to false.
  if (window != nullptr && window->MutableToolbar()) window->MutableToolbar()->ShowsBaselineSeparator = !hide;
}
void windowSetShowToolbarWhenFullscreen(void* w, bool show) {
  WebviewNativeWindow* window = live(w);
  // Stored on the delegate only; nothing on the window changes at this point.
  if (window != nullptr && window->delegate() != nullptr) window->delegate()->showToolbarWhenFullscreen = show;
}
void windowSetInvisibleTitleBar(void* w, uint32_t height) {
  WebviewNativeWindow* window = live(w);
  // Stored on the delegate only; the window frame and title bar are not touched here.
  if (window != nullptr && window->delegate() != nullptr) window->delegate()->invisibleTitleBarHeight = height;
}

bool isLiquidGlassSupported() { return toolkit::GlassEffectView::Available(); }

// Replaces any earlier effect view with glass when it is available, or with a blur otherwise. It
// then puts the web view above that view with a clear background and clears the window.
void windowSetLiquidGlass(void* w, int64_t style, int64_t material, double cornerRadius, uint8_t r, uint8_t g,
                          uint8_t b, uint8_t a, const std::string* groupID, double groupSpacing) {
  WebviewNativeWindow* window = live(w);
  if (window == nullptr || !window->ContentView()) return;
  const std::shared_ptr<toolkit::View> content = window->ContentView();
  std::vector<std::shared_ptr<toolkit::View>> old;
  // Views are collected first and removed in a second loop, so nothing leaves the content view
  // while its subviews are being walked.
  for (const auto& sub : content->Subviews()) {
    if (isEffectView(*sub)) old.push_back(sub);
  }
  for (const auto& v : old) v->RemoveFromSuperview();

  std::shared_ptr<toolkit::View> effect;
  std::shared_ptr<toolkit::View> glassContent;
  if (isLiquidGlassSupported()) {
    auto glass = std::make_shared<toolkit::GlassEffectView>(content->Bounds());
    // A radius of 0 or less, or an alpha of 0, leaves the glass default in place.
    if (cornerRadius > 0) glass->CornerRadius = cornerRadius;
    if (a > 0) glass->TintColor = toolkit::Color{r / 255.0, g / 255.0, b / 255.0, a / 255.0};
    // Style 3 is passed to the glass as 1; every other style passes through unchanged.
    glass->Style = style == 3 ? 1 : style;
    // A null or empty group id leaves the glass ungrouped, and a spacing of 0 or less keeps the
    // default spacing.
    if (groupID != nullptr && !groupID->empty()) glass->GroupName = *groupID;
    if (groupSpacing > 0) glass->GroupSpacing = groupSpacing;
    // Kept so the web view can be moved into the glass's own content view below.
    glassContent = glass->ContentView();
    effect = glass;
  } else {
    auto blur = std::make_shared<toolkit::VisualEffectView>(content->Bounds());
    // A negative material means automatic, and the style then picks one through automaticMaterial.
    blur->Material = material >= 0 ? material : automaticMaterial(style);
    // Blending mode 1 is used only for style 0 with automatic material; every other combination
    // uses 0.
    blur->BlendingMode = style == 0 && material < 0 ? 1 : 0;
    blur->State = 0;
    blur->Emphasized = false;
    // Masking to bounds is set together with the radius so the blur is clipped to the rounded
    // shape.
    if (cornerRadius > 0) {
      blur->WantLayer().CornerRadius = cornerRadius;
      blur->WantLayer().MasksToBounds = true;
    }
    effect = blur;
  }
  effect->SetFrame(content->Bounds());
  effect->SetAutoresizingMask(kAutoresizeBoth);
  // Goes below all other subviews of the content view.
  content->AddSubview(effect, toolkit::View::Place::Below, nullptr);

  if (auto view = window->webView()) {
    // With glass, the web view moves inside it and fills the glass content view. With blur, it
    // stays a sibling placed directly above the effect.
    if (glassContent) {
      glassContent->AddSubview(view);
      view->SetFrame(glassContent->Bounds());
    } else {
      content->AddSubview(view, toolkit::View::Place::Above, effect.get());
    }
    view->SetAutoresizingMask(kAutoresizeBoth);
    view->SetDrawsBackground(false);
    view->SetBackgroundColor({0, 0, 0, 0});
    toolkit::Layer& layer = view->WantLayer();
    // Moves the layer forward and rasterizes it at the main screen's backing scale factor, or 1
    // when there is no main screen.
    layer.ZPosition = 1.0;
    layer.ShouldRasterize = true;
    auto main = toolkit::Screen::MainScreen();
    layer.RasterizationScale = main ? main->BackingScaleFactor() : 1;
  }
  // The window itself is made clear too, so only the effect view supplies a backdrop behind the
  // page.
  window->SetOpaque(false);
  window->SetBackgroundColor({0, 0, 0, 0});
}

// Web view.

void navigationLoadURL(void* w, const std::string& url) {
  if (auto view = webViewOf(w)) view->LoadURL(url);
}
void windowRenderHTML(void* w, const std::string& html) {
  if (auto view = webViewOf(w)) view->LoadHTMLString(html, "");
}
void windowExecJS(void* w, const std::string& js) {
  if (auto view = webViewOf(w)) view->EvaluateJavaScript(js);
}
void windowExecJSNoAlloc(void* w, const char* js) {
  // The page takes its own copy of the text; the caller reuses its buffer.
  WebviewNativeWindow* window = live(w);
  // Uses the unretained pointer, so no shared reference is taken; only the weak reference's expiry
  // is checked.
  if (toolkit::WebView* view = window != nullptr ? window->webViewUnretained() : nullptr) view->EvaluateJavaScript(js);
}
void windowInjectCSS(void* w, const std::string& css) {
  auto view = webViewOf(w);
  if (!view) return;
  // The CSS is embedded as a script-safe JSON string literal, so quotes and newlines in it cannot
  // end the string early.
  view->EvaluateJavaScript(base::Sprintf(
      "(function() { var style = document.createElement('style'); "
      "style.appendChild(document.createTextNode(%s)); document.head.appendChild(style); })();",
      base::json::Write(base::JSON(css), {.script = true})));
}
void windowReload(void* w) {
  if (auto view = webViewOf(w)) view->Reload();
}
void windowForceReload(void* w) {
  if (auto view = webViewOf(w)) view->ReloadFromOrigin();
}
float windowZoomGet(void* w) {
  auto view = webViewOf(w);
  // With no web view the magnification reads as 1.
  return view ? static_cast<float>(view->Magnification()) : 1.0f;
}
void windowZoomSet(void* w, double zoom) {
  if (auto view = webViewOf(w)) view->SetMagnification(zoom);
}
void windowZoomReset(void* w) { windowZoomSet(w, 1.0); }
void windowZoomIn(void* w) {
  // Steps up by 0.05 with no upper limit.
  if (auto view = webViewOf(w)) view->SetMagnification(view->Magnification() + 0.05);
}
void windowZoomOut(void* w) {
  // zoomOutFrom never goes below 1.0; for example, 1.2 becomes 1.15 and 1.04 snaps to 1.0.
  if (auto view = webViewOf(w)) view->SetMagnification(zoomOutFrom(view->Magnification()));
}

void windowPrint(void* w) {
  WebviewNativeWindow* window = live(w);
  auto view = webViewOf(w);
  // Printing needs a web view and system 11.0 or later; otherwise the call returns without effect.
  if (!view || !atLeast(11, 0)) return;
  toolkit::PrintOperation op;
  op.Info = toolkit::PrintInfo{.HorizontalPagination = 0,
                               .VerticalPagination = 0,
                               .HorizontallyCentered = true,
                               .VerticallyCentered = true,
                               .Orientation = 1,
                               .TopMargin = 30,
                               .BottomMargin = 30,
                               .LeftMargin = 30,
                               .RightMargin = 30};
  op.ShowsPrintPanel = true;
  op.ShowsProgressPanel = true;
  op.ViewFrame = view->Bounds();
  // The print panel attaches as a sheet to this window. window is non-null here, because webViewOf
  // returns a view only for an open window.
  op.SheetWindowNumber = window->WindowNumber();
  view->RunPrintOperation(op);
}

void windowEnableDevTools(void* w) {
  if (auto view = webViewOf(w)) {
    // The preferences are copied, changed and set back as a whole.
    toolkit::WebPreferences preferences = view->Preferences();
    preferences.DeveloperExtrasEnabled = true;
    view->SetPreferences(std::move(preferences));
  }
}

void openDevTools(void* w) {
  auto view = webViewOf(w);
  // The inspector is opened only on 12.0 or later.
  if (!view || !atLeast(12, 0)) return;
  std::weak_ptr<toolkit::WebView> weak = view;
  // Posted to the main thread with a weak reference, so a view freed before the task runs is
  // skipped.
  toolkit::PostToMain([weak] {
    if (auto v = weak.lock()) v->ShowInspector();
  });
}

// Pure parts.

double zoomOutFrom(double m) { return m > 1.05 ? m - 0.05 : 1.0; }

namespace {

// Key names by hardware key code; an empty name for codes without one.
constexpr std::array<const char*, 127> kKeyCodeNames = [] {
  // Every slot starts as an empty string, so codes without a name never hold a null pointer.
  std::array<const char*, 127> t{};
  for (auto& n : t) n = "";
  t[0] = "a"; t[1] = "s"; t[2] = "d"; t[3] = "f"; t[4] = "h"; t[5] = "g"; t[6] = "z"; t[7] = "x";
  t[8] = "c"; t[9] = "v"; t[11] = "b"; t[12] = "q"; t[13] = "w"; t[14] = "e"; t[15] = "r";
  t[16] = "y"; t[17] = "t"; t[18] = "1"; t[19] = "2"; t[20] = "3"; t[21] = "4"; t[22] = "6";
  t[23] = "5"; t[24] = "="; t[25] = "9"; t[26] = "7"; t[27] = "-"; t[28] = "8"; t[29] = "0";
  t[30] = "]"; t[31] = "o"; t[32] = "u"; t[33] = "["; t[34] = "i"; t[35] = "p"; t[37] = "l";
  t[38] = "j"; t[39] = "'"; t[40] = "k"; t[41] = ";"; t[42] = "\\"; t[43] = ","; t[44] = "/";
  t[45] = "n"; t[46] = "m"; t[47] = "."; t[48] = "tab"; t[49] = "space"; t[50] = "`";
  t[51] = "delete"; t[53] = "escape"; t[64] = "f17"; t[79] = "f18"; t[80] = "f19"; t[90] = "f20";
  t[96] = "f5"; t[97] = "f6"; t[98] = "f7"; t[99] = "f3"; t[100] = "f8"; t[101] = "f9";
  t[103] = "f11"; t[105] = "f13"; t[106] = "f16"; t[107] = "f14"; t[109] = "f10"; t[111] = "f12";
  t[113] = "f15"; t[117] = "forward delete"; t[118] = "f4"; t[120] = "f2"; t[122] = "f1";
  t[123] = "left"; t[124] = "right"; t[125] = "down"; t[126] = "up";
  return t;
}();

}  // namespace

// Empty characters give no name, even for a key code the table knows.
std::string keyStringFromKey(uint16_t keyCode, const std::string& characters) {
  if (characters.empty()) return "";
  // Single control characters are named before the table is consulted, so Return, Backspace and
  // the page and home keys are named by character whatever their code.
  if (characters.size() == 1) {
    switch (characters[0]) {
      case '\r': return "enter";
      case 0x08: return "backspace";
      case 0x1B: return "escape";
      case 0x0B: return "page down";
      case 0x0E: return "page up";
      case 0x01: return "home";
      case 0x04: return "end";
      case 0x0C: return "clear";
      default: break;
    }
  }
  // Codes of 127 and above, and codes without an entry, give an empty string.
  return keyCode < kKeyCodeNames.size() ? kKeyCodeNames[keyCode] : "";
}

// Modifiers are joined by "+" in a fixed order (shift, ctrl, option, cmd), followed by the key
// name. For example, shift and command with key code 0 and characters "A" give "shift+cmd+a". A
// press with no key name yields the modifiers alone.
std::string keyTextFromKey(uint16_t keyCode, const std::string& characters, uint64_t modifierFlags) {
  std::string text;
  const auto add = [&text](std::string_view part) {
    if (!text.empty()) text += '+';
    text += part;
  };
  if (modifierFlags & toolkit::kEventModifierFlagShift) add("shift");
  if (modifierFlags & toolkit::kEventModifierFlagControl) add("ctrl");
  if (modifierFlags & toolkit::kEventModifierFlagOption) add("option");
  if (modifierFlags & toolkit::kEventModifierFlagCommand) add("cmd");
  if (std::string name = keyStringFromKey(keyCode, characters); !name.empty()) add(name);
  return text;
}

// Writes v in decimal, with no terminator, and returns the length. When n is 0 or the digits do
// not fit, it returns 0 and writes nothing.
size_t writeInt(char* buf, size_t n, int64_t v) {
  if (n == 0) return 0;
  if (v < 0) {
    // The magnitude as unsigned: the most negative number has no positive counterpart.
    const uint64_t magnitude = 0 - static_cast<uint64_t>(v);
    char digits[20];
    size_t count = 0;
    for (uint64_t m = magnitude; m != 0; m /= 10) digits[count++] = static_cast<char>('0' + m % 10);
    // The sign needs room too: -120 needs 4 bytes, so n = 3 returns 0.
    if (count + 1 > n) return 0;
    buf[0] = '-';
    for (size_t i = 0; i < count; ++i) buf[1 + i] = digits[count - 1 - i];
    return count + 1;
  }
  // Zero needs its own case because the digit loop emits nothing for 0.
  if (v == 0) {
    buf[0] = '0';
    return 1;
  }
  char digits[20];
  size_t count = 0;
  // Digits come out least significant first and are copied back reversed; 305 is collected as
  // "503" and written as "305".
  for (uint64_t m = static_cast<uint64_t>(v); m != 0; m /= 10) digits[count++] = static_cast<char>('0' + m % 10);
  if (count > n) return 0;
  for (size_t i = 0; i < count; ++i) buf[i] = digits[count - 1 - i];
  return count;
}

}  // namespace tolvy::application::native

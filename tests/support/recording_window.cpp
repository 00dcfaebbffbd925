/*
 * Plays the native window for a WebviewWindow in tests. The constructor seeds RecordedWindowState
 * from the window's options. Each webviewWindowImpl override records a PlatformCall (op, text
 * arguments, thread) and updates the state under the lock record returns; getters answer from that
 * state or from errors a test has set. run creates a real toolkit web view wired to the window's
 * handlers and loads the options' URL and HTML. execJS, setURL and setHTML forward to that web
 * view, close and destroy drop it, and Fetch, PostPageMessage and PageScripts reach it on the main
 * thread through the toolkit driver. RaiseWindowEvent, PressCloseButton, PostMessage and PressKey
 * inject native-side callbacks. RecordingPlatform::Install registers a factory that keeps the
 * latest recorder and a make count per window ID.
 */
#include "tests/support/recording_window.hpp"

#include "tolvy/application/screens/screen.hpp"
#include "tolvy/application/windows/accelerator.hpp"
#include "tolvy/application/windows/key_bindings.hpp"
#include "tolvy/application/windows/webview_handlers_darwin_native.hpp"
#include "tolvy/base/go.hpp"
#include "tolvy/base/mainthread.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::tests {

using application::ButtonState;
using application::Rect;

// The options are copied once here; only run reads them again, and only for URL, HTML, hidden and
// StartState.
RecordingWindow::RecordingWindow(application::WebviewWindow& parent)
    : windowID_(parent.ID()), parent_(parent.weak_from_this()) {
  application::WebviewWindowOptions options = parent.options();
  state_.title = options.Title;
  state_.url = options.URL;
  state_.html = options.HTML;
  state_.width = options.Width;
  state_.height = options.Height;
  // resizable is the inverse of DisableResize.
  state_.resizable = !options.DisableResize;
  state_.frameless = options.Frameless;
  state_.alwaysOnTop = options.AlwaysOnTop;
  state_.minWidth = options.MinWidth;
  state_.minHeight = options.MinHeight;
  state_.maxWidth = options.MaxWidth;
  state_.maxHeight = options.MaxHeight;
  state_.contentProtection = options.ContentProtectionEnabled;
  state_.minimiseButton = options.MinimiseButtonState;
  state_.maximiseButton = options.MaximiseButtonState;
  state_.closeButton = options.CloseButtonState;
  state_.fullscreenButton = options.FullscreenButtonState;
  state_.backgroundColour = options.BackgroundColour;
  state_.ignoreMouseEvents = options.IgnoreMouseEvents;
}

// Records the thread ID as well as the main-thread flag, so tests can tell two worker threads
// apart.
std::unique_lock<std::mutex> RecordingWindow::record(std::string_view op, std::string args) {
  std::unique_lock lock(mu_);
  calls_.push_back(PlatformCall{.op = std::string(op),
                                .args = std::move(args),
                                .thread = std::this_thread::get_id(),
                                .onMainThread = base::IsMainThread()});
  return lock;
}

std::vector<PlatformCall> RecordingWindow::Calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

std::vector<PlatformCall> RecordingWindow::CallsOf(std::string_view op) const {
  std::lock_guard lock(mu_);
  std::vector<PlatformCall> found;
  for (const auto& call : calls_) {
    if (call.op == op) found.push_back(call);
  }
  return found;
}

size_t RecordingWindow::Count(std::string_view op) const { return CallsOf(op).size(); }

std::vector<std::string> RecordingWindow::Scripts() const {
  std::vector<std::string> scripts;
  // Built from the recorded execJS calls, so it includes scripts sent while no web view existed.
  for (const auto& call : CallsOf("execJS")) scripts.push_back(call.args);
  return scripts;
}

RecordedWindowState RecordingWindow::State() const {
  std::lock_guard lock(mu_);
  return state_;
}

void RecordingWindow::SetStartDragError(base::Error err) {
  std::lock_guard lock(mu_);
  startDragError_ = std::move(err);
}

void RecordingWindow::SetStartResizeError(base::Error err) {
  std::lock_guard lock(mu_);
  startResizeError_ = std::move(err);
}

// getScreen checks the error first, so a set error wins even when a screen is given too.
void RecordingWindow::SetScreenAnswer(std::shared_ptr<application::Screen> screen, base::Error err) {
  std::lock_guard lock(mu_);
  screenAnswer_ = std::move(screen);
  screenError_ = std::move(err);
}

void RecordingWindow::SetPrintError(base::Error err) {
  std::lock_guard lock(mu_);
  printError_ = std::move(err);
}

void RecordingWindow::RaiseWindowEvent(events::WindowEventType eventID) {
  const uint32_t id = windowID_;
  // Only the ID is captured, so the event is raised by window ID without touching the recorder.
  toolkit::Driver::OnMain([id, eventID] { application::processWindowEvent(id, static_cast<uint32_t>(eventID)); });
}

void RecordingWindow::PressCloseButton() {
  // Nothing is recorded here, so state_ is updated under mu_ directly. The unconditional-close
  // check comes first and bypasses the event; a hidden window ignores the press; otherwise
  // WindowShouldClose is raised and the application decides.
  toolkit::Driver::OnMain([this] {
    if (application::windowShouldUnconditionallyClose(windowID_)) {
      std::lock_guard lock(mu_);
      state_.closed = true;
      state_.visible = false;
      return;
    }
    if (application::windowIsHidden(windowID_)) return;
    application::processWindowEvent(windowID_, static_cast<uint32_t>(events::Mac::WindowShouldClose));
  });
}

void RecordingWindow::PostMessage(const std::string& message) {
  // Messages without the prefix are dropped before the application is looked up.
  if (!message.starts_with("tolvy:")) return;
  application::App* app = application::globalApplication();
  if (app == nullptr) return;
  // The window is found by ID through the global application; if it is gone, the message is
  // dropped.
  std::shared_ptr<application::Window> window = app->Window.GetByID(windowID_);
  if (!window) return;
  // Handled on a task of its own, so PostMessage does not wait for HandleMessage.
  base::GoGuarded([window, message] { window->HandleMessage(message); });
}

std::shared_ptr<toolkit::URLSchemeTask> RecordingWindow::Fetch(toolkit::URLRequest request) {
  // OnMain returns the lambda's result, so the lambda finishes before Fetch returns; that is what
  // allows capturing request by reference.
  return toolkit::Driver::OnMain([&]() -> std::shared_ptr<toolkit::URLSchemeTask> {
    if (!webview_) return nullptr;
    // The page is the application's, on the private origin (the recording platform keeps the window's URL
    // as given, unresolved), unless the request names another sender.
    if (!request.HTTPHeaderFields.contains("Origin") &&
        !request.HTTPHeaderFields.contains("Referer")) {
      // A default Referer is added only when neither header is present; a request carrying its own
      // Origin passes unchanged.
      request.HTTPHeaderFields["Referer"] = "tolvy://localhost/";
    }
    return toolkit::Driver::Request(*webview_, std::move(request));
  });
}

bool RecordingWindow::PostPageMessage(base::JSON body, toolkit::FrameInfo frame) {
  return toolkit::Driver::OnMain([&] {
    // Without a web view, this answers false and posts nothing.
    return webview_ && toolkit::Driver::PostScriptMessage(*webview_, "external", std::move(body), std::move(frame));
  });
}

std::vector<std::string> RecordingWindow::PageScripts() {
  return toolkit::Driver::OnMain(
      [&] { return webview_ ? toolkit::Driver::EvaluatedScripts(*webview_) : std::vector<std::string>{}; });
}

// Operations: record, then keep the state a native window would have.

void RecordingWindow::attachModal(const std::shared_ptr<application::WebviewWindow>& modal) {
  // A null modal is recorded with empty arguments.
  record("attachModal", modal ? base::Sprintf("%d", modal->ID()) : "");
}
Rect RecordingWindow::bounds() {
  auto lock = record("bounds");
  return Rect{state_.x, state_.y, state_.width, state_.height};
}
void RecordingWindow::center() { record("center"); }
void RecordingWindow::centerOnScreen(const std::shared_ptr<application::Screen>& screen) {
  auto lock = record("centerOnScreen", screen ? screen->ID : "");
  // A null screen leaves centredOn empty.
  state_.centredOn = screen ? screen->ID : "";
}
void RecordingWindow::close() {
  // webview_ is not guarded by mu_; it is reset before the lock is taken, so the web view is torn
  // down unlocked.
  webview_.reset();  // the page goes away: its running requests are stopped
  auto lock = record("close");
  state_.closed = true;
  state_.visible = false;
}
void RecordingWindow::copy() { record("copy"); }
void RecordingWindow::cut() { record("cut"); }
void RecordingWindow::delete_() { record("delete"); }
void RecordingWindow::destroy() {
  webview_.reset();
  auto lock = record("destroy");
  state_.closed = true;
  state_.visible = false;
}
void RecordingWindow::execJS(const std::string& js) {
  // The discarded lock is released before the script is evaluated, so evaluation runs unlocked.
  record("execJS", js);
  if (webview_) webview_->EvaluateJavaScript(js);
}
void RecordingWindow::flash(bool enabled) { record("flash", base::Sprintf("%t", enabled)); }
void RecordingWindow::focus() {
  auto lock = record("focus");
  state_.focused = true;
}
void RecordingWindow::forceReload() { record("forceReload"); }
void RecordingWindow::fullscreen() {
  auto lock = record("fullscreen");
  state_.fullscreen = true;
}
application::LRTB RecordingWindow::getBorderSizes() {
  record("getBorderSizes");
  return {};
}
base::Result<std::shared_ptr<application::Screen>> RecordingWindow::getScreen() {
  auto lock = record("getScreen");
  // A set error wins over any screen answer.
  if (screenError_) return screenError_;
  return screenAnswer_;
}
double RecordingWindow::getZoom() {
  auto lock = record("getZoom");
  return state_.zoom;
}
void RecordingWindow::handleKeyEvent(const std::string& acceleratorText) {
  // The raw text is recorded even when parsing fails.
  record("handleKeyEvent", acceleratorText);
  // As the native window does: parse, then hand the canonical text to the window's bindings.
  base::Result<application::accelerator> parsed = application::parseAccelerator(acceleratorText);
  if (!parsed) {
    if (application::App* app = application::globalApplication()) {
      // Reported only when a global application exists; either way the key is not dispatched.
      app->error("unable to parse accelerator: %w", parsed.Err());
    }
    return;
  }
  // Bindings receive the parser's canonical text, so different spellings of one accelerator reach
  // them identically.
  if (auto parent = parent_.lock()) parent->processKeyBinding(parsed->String());
}
int RecordingWindow::height() {
  auto lock = record("height");
  return state_.height;
}
void RecordingWindow::hide() {
  auto lock = record("hide");
  state_.visible = false;
}
void RecordingWindow::hideMenuBar() { record("hideMenuBar"); }
bool RecordingWindow::isFocused() {
  auto lock = record("isFocused");
  return state_.focused;
}
bool RecordingWindow::isFullscreen() {
  auto lock = record("isFullscreen");
  return state_.fullscreen;
}
bool RecordingWindow::isIgnoreMouseEvents() {
  auto lock = record("isIgnoreMouseEvents");
  return state_.ignoreMouseEvents;
}
bool RecordingWindow::isMaximised() {
  auto lock = record("isMaximised");
  return state_.maximised;
}
bool RecordingWindow::isMinimised() {
  auto lock = record("isMinimised");
  return state_.minimised;
}
bool RecordingWindow::isNormal() {
  auto lock = record("isNormal");
  return !state_.minimised && !state_.maximised && !state_.fullscreen;
}
bool RecordingWindow::isVisible() {
  auto lock = record("isVisible");
  return state_.visible;
}
void RecordingWindow::maximise() {
  auto lock = record("maximise");
  // The frame is saved only when the window is not already maximised. A window at 10,20 sized
  // 800x600, maximised twice, still unmaximises to 10,20 and 800x600.
  if (!state_.maximised) state_.frameBeforeMaximise = {state_.x, state_.y, state_.width, state_.height};
  state_.maximised = true;
  state_.x = static_cast<int>(kRecordedWorkArea.X);
  state_.y = static_cast<int>(kRecordedWorkArea.Y);
  state_.width = static_cast<int>(kRecordedWorkArea.Width);
  state_.height = static_cast<int>(kRecordedWorkArea.Height);
}
void RecordingWindow::minimise() {
  auto lock = record("minimise");
  state_.minimised = true;
}
void* RecordingWindow::nativeWindow() {
  record("nativeWindow");
  // The recorder's own address serves as a non-null handle.
  return this;
}
void RecordingWindow::on(unsigned eventID) { record("on", base::Sprintf("%d", eventID)); }
void RecordingWindow::openContextMenu(const std::shared_ptr<application::Menu>& menu,
                                      const application::ContextMenuData& data) {
  // Arguments are recorded as Id,X,Y,Data.
  auto lock = record("openContextMenu", base::Sprintf("%s,%d,%d,%s", data.Id, data.X, data.Y, data.Data));
  state_.contextMenu = menu;
  state_.contextMenuData = data;
}
void RecordingWindow::openDevTools() { record("openDevTools"); }
void RecordingWindow::paste() { record("paste"); }
Rect RecordingWindow::physicalBounds() {
  auto lock = record("physicalBounds");
  return Rect{state_.x, state_.y, state_.width, state_.height};
}
std::pair<int, int> RecordingWindow::position() {
  auto lock = record("position");
  return {state_.x, state_.y};
}
base::Error RecordingWindow::print() {
  auto lock = record("print");
  return printError_;
}
void RecordingWindow::redo() { record("redo"); }
std::pair<int, int> RecordingWindow::relativePosition() {
  auto lock = record("relativePosition");
  return {state_.x, state_.y};
}
void RecordingWindow::reload() { record("reload"); }
void RecordingWindow::run() {
  // The native window shows itself after its first navigation unless it is to stay hidden.
  auto parent = parent_.lock();
  // If the parent is gone, the window counts as not hidden.
  const bool hidden = parent != nullptr && parent->hidden();
  // The web view is created and loaded before the lock is taken.
  webview_ = toolkit::MakeWebView({}, {});
  application::native::attachWebviewHandlers(*webview_, windowID_);
  if (parent != nullptr) {
    const application::WebviewWindowOptions options = parent->options();
    webview_->LoadURL(options.URL);
    // The HTML load comes after the URL load, so non-empty HTML is what the page ends with.
    if (!options.HTML.empty()) webview_->LoadHTMLString(options.HTML, "");
  }
  // Falls back to a normal start when the parent is gone.
  const application::WindowState start = parent != nullptr ? parent->options().StartState : application::WindowStateNormal;
  auto lock = record("run");
  state_.created = true;
  state_.visible = !hidden;
  // These replace any earlier minimised or fullscreen value.
  state_.minimised = start == application::WindowStateMinimised;
  state_.fullscreen = start == application::WindowStateFullscreen;
  if (start == application::WindowStateMaximised) {
    state_.frameBeforeMaximise = {state_.x, state_.y, state_.width, state_.height};
    state_.maximised = true;
    // Only the size moves to the work area; x and y are kept.
    state_.width = static_cast<int>(kRecordedWorkArea.Width);
    state_.height = static_cast<int>(kRecordedWorkArea.Height);
  }
}
void RecordingWindow::selectAll() { record("selectAll"); }
void RecordingWindow::setAlwaysOnTop(bool alwaysOnTop) {
  auto lock = record("setAlwaysOnTop", base::Sprintf("%t", alwaysOnTop));
  state_.alwaysOnTop = alwaysOnTop;
}
void RecordingWindow::setBackgroundColour(application::RGBA c) {
  auto lock = record("setBackgroundColour", base::Sprintf("%d,%d,%d,%d", c.Red, c.Green, c.Blue, c.Alpha));
  state_.backgroundColour = c;
}
// setBounds and setPhysicalBounds write the same fields, with no scaling between logical and
// physical values.
void RecordingWindow::setBounds(Rect b) {
  auto lock = record("setBounds", base::Sprintf("%d,%d,%d,%d", b.X, b.Y, b.Width, b.Height));
  state_.x = b.X;
  state_.y = b.Y;
  state_.width = b.Width;
  state_.height = b.Height;
}
void RecordingWindow::setCloseButtonState(ButtonState s) {
  auto lock = record("setCloseButtonState", base::Sprintf("%d", s));
  state_.closeButton = s;
}
void RecordingWindow::setContentProtection(bool enabled) {
  auto lock = record("setContentProtection", base::Sprintf("%t", enabled));
  state_.contentProtection = enabled;
}
void RecordingWindow::setEnabled(bool enabled) { record("setEnabled", base::Sprintf("%t", enabled)); }
void RecordingWindow::setFrameless(bool frameless) {
  auto lock = record("setFrameless", base::Sprintf("%t", frameless));
  state_.frameless = frameless;
}
void RecordingWindow::setFullscreenButtonState(ButtonState s) {
  auto lock = record("setFullscreenButtonState", base::Sprintf("%d", s));
  state_.fullscreenButton = s;
}
void RecordingWindow::setHTML(const std::string& html) {
  // state_.html is updated even when there is no web view to load into.
  if (webview_) webview_->LoadHTMLString(html, "");
  auto lock = record("setHTML", html);
  state_.html = html;
}
void RecordingWindow::setIgnoreMouseEvents(bool ignore) {
  auto lock = record("setIgnoreMouseEvents", base::Sprintf("%t", ignore));
  state_.ignoreMouseEvents = ignore;
}
void RecordingWindow::setMaxSize(int width, int height) {
  auto lock = record("setMaxSize", base::Sprintf("%d,%d", width, height));
  state_.maxWidth = width;
  state_.maxHeight = height;
}
void RecordingWindow::setMaximiseButtonState(ButtonState s) {
  auto lock = record("setMaximiseButtonState", base::Sprintf("%d", s));
  state_.maximiseButton = s;
}
// The menu is not stored.
void RecordingWindow::setMenu(const std::shared_ptr<application::Menu>&) { record("setMenu"); }
void RecordingWindow::setMinSize(int width, int height) {
  auto lock = record("setMinSize", base::Sprintf("%d,%d", width, height));
  state_.minWidth = width;
  state_.minHeight = height;
}
void RecordingWindow::setMinimiseButtonState(ButtonState s) {
  auto lock = record("setMinimiseButtonState", base::Sprintf("%d", s));
  state_.minimiseButton = s;
}
void RecordingWindow::setPhysicalBounds(Rect b) {
  auto lock = record("setPhysicalBounds", base::Sprintf("%d,%d,%d,%d", b.X, b.Y, b.Width, b.Height));
  state_.x = b.X;
  state_.y = b.Y;
  state_.width = b.Width;
  state_.height = b.Height;
}
void RecordingWindow::setPosition(int x, int y) {
  auto lock = record("setPosition", base::Sprintf("%d,%d", x, y));
  state_.x = x;
  state_.y = y;
}
void RecordingWindow::setRelativePosition(int x, int y) {
  auto lock = record("setRelativePosition", base::Sprintf("%d,%d", x, y));
  state_.x = x;
  state_.y = y;
}
void RecordingWindow::setResizable(bool resizable) {
  auto lock = record("setResizable", base::Sprintf("%t", resizable));
  state_.resizable = resizable;
}
void RecordingWindow::setSize(int width, int height) {
  auto lock = record("setSize", base::Sprintf("%d,%d", width, height));
  state_.width = width;
  state_.height = height;
}
void RecordingWindow::setTitle(const std::string& title) {
  auto lock = record("setTitle", title);
  state_.title = title;
}
void RecordingWindow::setURL(const std::string& url) {
  if (webview_) webview_->LoadURL(url);
  auto lock = record("setURL", url);
  state_.url = url;
}
void RecordingWindow::setZoom(double zoom) {
  auto lock = record("setZoom", base::Sprintf("%v", zoom));
  state_.zoom = zoom;
}
void RecordingWindow::show() {
  auto lock = record("show");
  state_.visible = true;
}
void RecordingWindow::showMenuBar() { record("showMenuBar"); }
std::pair<int, int> RecordingWindow::size() {
  auto lock = record("size");
  return {state_.width, state_.height};
}
void RecordingWindow::snapAssist() { record("snapAssist"); }
base::Error RecordingWindow::startDrag() {
  auto lock = record("startDrag");
  // The stored error is answered on every call until a test replaces it; the same holds for
  // startResize.
  return startDragError_;
}
base::Error RecordingWindow::startResize(const std::string& edge) {
  auto lock = record("startResize", edge);
  return startResizeError_;
}
void RecordingWindow::toggleMenuBar() { record("toggleMenuBar"); }
void RecordingWindow::undo() { record("undo"); }
void RecordingWindow::unfullscreen() {
  auto lock = record("unfullscreen");
  state_.fullscreen = false;
}
void RecordingWindow::unmaximise() {
  auto lock = record("unmaximise");
  // When the window is not maximised, the call is recorded and the frame is left as it is.
  if (!state_.maximised) return;
  state_.maximised = false;
  const Rect frame = state_.frameBeforeMaximise;
  state_.x = static_cast<int>(frame.X);
  state_.y = static_cast<int>(frame.Y);
  state_.width = static_cast<int>(frame.Width);
  state_.height = static_cast<int>(frame.Height);
}
void RecordingWindow::unminimise() {
  auto lock = record("unminimise");
  state_.minimised = false;
}
int RecordingWindow::width() {
  auto lock = record("width");
  return state_.width;
}
void RecordingWindow::zoom() { record("zoom"); }
void RecordingWindow::zoomIn() {
  auto lock = record("zoomIn");
  // Nothing clamps the zoom: three zoomIn calls from 1.0 give about 1.3, a floating-point sum.
  state_.zoom += kRecordedZoomStep;
}
void RecordingWindow::zoomOut() {
  auto lock = record("zoomOut");
  state_.zoom -= kRecordedZoomStep;
}
void RecordingWindow::zoomReset() {
  auto lock = record("zoomReset");
  state_.zoom = 1.0;
}

std::shared_ptr<RecordingPlatform> RecordingPlatform::Install(application::App& app) {
  auto platform = std::make_shared<RecordingPlatform>();
  app.Window.setPlatformWindowFactory(
      [platform](application::WebviewWindow& window) { return platform->make(window); });
  return platform;
}

void RecordingPlatform::SetMakeHook(std::function<void(uint32_t)> hook) {
  std::lock_guard lock(mu_);
  makeHook_ = std::move(hook);
}

std::shared_ptr<application::webviewWindowImpl> RecordingPlatform::make(application::WebviewWindow& window) {
  // The hook and flag are copied under the lock and used after it is released. A hook that blocks
  // to line up a race then does not stall For or MadeFor.
  std::function<void(uint32_t)> hook;
  bool offerDragOver = false;
  {
    std::lock_guard lock(mu_);
    hook = makeHook_;
    offerDragOver = offerDragOver_;
  }
  if (hook) hook(window.ID());
  std::shared_ptr<RecordingWindow> recorder;
  if (offerDragOver) {
    // The drag-over choice is fixed when the window is made; later OfferDragOver calls do not
    // change existing recorders.
    recorder = std::make_shared<RecordingDragOverWindow>(window);
  } else {
    recorder = std::make_shared<RecordingWindow>(window);
  }
  std::lock_guard lock(mu_);
  // A remade window replaces its earlier recorder, while made_ counts every make.
  windows_[window.ID()] = recorder;
  ++made_[window.ID()];
  return recorder;
}

std::shared_ptr<RecordingWindow> RecordingPlatform::For(uint32_t windowID) const {
  std::lock_guard lock(mu_);
  auto it = windows_.find(windowID);
  return it == windows_.end() ? nullptr : it->second;
}

void RecordingPlatform::OfferDragOver(bool offer) {
  std::lock_guard lock(mu_);
  offerDragOver_ = offer;
}

// Only records; the page is not touched.
void RecordingDragOverWindow::execJSDragOver(int x, int y) { record("execJSDragOver", base::Sprintf("%d,%d", x, y)); }

int RecordingPlatform::MadeFor(uint32_t windowID) const {
  std::lock_guard lock(mu_);
  auto it = made_.find(windowID);
  return it == made_.end() ? 0 : it->second;
}

void RecordingWindow::PressKey(const std::string& acceleratorText) {
  const uint32_t id = windowID_;
  // Only the ID and text are captured, and the key goes through the application's key-down path on
  // the main thread.
  toolkit::Driver::OnMain([id, acceleratorText] { application::processWindowKeyDownEvent(id, acceleratorText); });
}

}  // namespace tolvy::tests

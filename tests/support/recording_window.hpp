// A platform window for tests: it keeps the state a native window would have, records every call with the
// thread it came on, and raises the native side's callbacks (window events, the close button, page
// messages) the way the native layer does. Install it with RecordingPlatform::Install before windows run.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/menus/context_menu_data.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/application/windows/webview_window_impl.hpp"
#include "tolvy/events/events.hpp"
#include "tolvy/toolkit/webview.hpp"

namespace tolvy::tests {

struct PlatformCall {
  std::string op;
  std::string args;  // the arguments as text, comma separated
  std::thread::id thread;
  bool onMainThread = false;
};

// What the native window would show.
struct RecordedWindowState {
  bool created = false;  // run was called
  bool closed = false;   // closed by close() or by the native close request
  bool visible = false;
  bool minimised = false;
  bool maximised = false;
  bool fullscreen = false;
  bool focused = false;
  bool ignoreMouseEvents = false;
  bool resizable = true;
  bool frameless = false;
  bool alwaysOnTop = false;
  std::string title;
  std::string url;
  std::string html;
  int x = 0, y = 0, width = 0, height = 0;
  int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
  double zoom = 1.0;
  // The frame before maximising, put back by unmaximise.
  application::Rect frameBeforeMaximise;
  bool contentProtection = false;
  application::ButtonState minimiseButton = application::ButtonEnabled;
  application::ButtonState maximiseButton = application::ButtonEnabled;
  application::ButtonState closeButton = application::ButtonEnabled;
  application::ButtonState fullscreenButton = application::ButtonEnabled;
  application::RGBA backgroundColour;
  // The ID of the screen the window was last centred on.
  std::string centredOn;
  // The context menu last shown and the data it was opened with.
  std::shared_ptr<application::Menu> contextMenu;
  application::ContextMenuData contextMenuData;
};

// What a maximised recording window fills: the work area of a 1920x1080 screen.
inline constexpr application::Rect kRecordedWorkArea{0, 0, 1920, 1080};
// How far zoomIn and zoomOut move the zoom.
inline constexpr double kRecordedZoomStep = 0.1;

class RecordingWindow : public application::webviewWindowImpl {
 public:
  explicit RecordingWindow(application::WebviewWindow& parent);

  uint32_t WindowID() const { return windowID_; }

  // Every call so far, in order.
  std::vector<PlatformCall> Calls() const;
  std::vector<PlatformCall> CallsOf(std::string_view op) const;
  size_t Count(std::string_view op) const;
  // The scripts given to execJS, in order.
  std::vector<std::string> Scripts() const;
  RecordedWindowState State() const;

  // Errors the next startDrag / startResize calls answer (none by default).
  void SetStartDragError(base::Error err);
  void SetStartResizeError(base::Error err);
  // What the next getScreen and print calls answer (no screen and no error by default).
  void SetScreenAnswer(std::shared_ptr<application::Screen> screen, base::Error err = nullptr);
  void SetPrintError(base::Error err);

  // The native side. Each runs on the main thread, as the native callbacks do, and returns once raised.
  void RaiseWindowEvent(events::WindowEventType eventID);
  // The user presses the close button: closes natively when the window lets it close unconditionally,
  // raises the platform close request when it is not hidden, and otherwise does nothing.
  void PressCloseButton();
  // A "tolvy:" message posted by the page, handed to the window on a task of its own as the message
  // intake does; other messages are not the window's and are ignored here.
  void PostMessage(const std::string& message);
  // The page runtime announces itself.
  void PageReady() { PostMessage("tolvy:runtime:ready"); }

  // The window's web view: a real toolkit web view, made by run and reporting to the back end as the
  // native window's would (its scheme requests and "external" messages go through the intake); scripts,
  // URLs and HTML given to the window reach it. Gone once the window closes. Main thread only.
  toolkit::WebView* WebView() const { return webview_.get(); }
  // The page fetches request through the web view (from any thread); null when the window has no web view.
  std::shared_ptr<toolkit::URLSchemeTask> Fetch(toolkit::URLRequest request);
  // Page script posts body to the handler "external"; false when the window has no web view.
  bool PostPageMessage(base::JSON body, toolkit::FrameInfo frame = {});
  // The scripts run in the page so far (from any thread).
  std::vector<std::string> PageScripts();

  // webviewWindowImpl
  void attachModal(const std::shared_ptr<application::WebviewWindow>& modal) override;
  application::Rect bounds() override;
  void center() override;
  void centerOnScreen(const std::shared_ptr<application::Screen>& screen) override;
  void close() override;
  void copy() override;
  void cut() override;
  void delete_() override;
  void destroy() override;
  void execJS(const std::string& js) override;
  void flash(bool enabled) override;
  void focus() override;
  void forceReload() override;
  void fullscreen() override;
  application::LRTB getBorderSizes() override;
  base::Result<std::shared_ptr<application::Screen>> getScreen() override;
  double getZoom() override;
  void handleKeyEvent(const std::string& acceleratorText) override;
  int height() override;
  void hide() override;
  void hideMenuBar() override;
  bool isFocused() override;
  bool isFullscreen() override;
  bool isIgnoreMouseEvents() override;
  bool isMaximised() override;
  bool isMinimised() override;
  bool isNormal() override;
  bool isVisible() override;
  void maximise() override;
  void minimise() override;
  void* nativeWindow() override;
  void on(unsigned eventID) override;
  void openContextMenu(const std::shared_ptr<application::Menu>& menu,
                       const application::ContextMenuData& data) override;
  void openDevTools() override;
  void paste() override;
  application::Rect physicalBounds() override;
  std::pair<int, int> position() override;
  base::Error print() override;
  void redo() override;
  std::pair<int, int> relativePosition() override;
  void reload() override;
  void run() override;
  void selectAll() override;
  void setAlwaysOnTop(bool alwaysOnTop) override;
  void setBackgroundColour(application::RGBA colour) override;
  void setBounds(application::Rect bounds) override;
  void setCloseButtonState(application::ButtonState state) override;
  void setContentProtection(bool enabled) override;
  void setEnabled(bool enabled) override;
  void setFrameless(bool frameless) override;
  void setFullscreenButtonState(application::ButtonState state) override;
  void setHTML(const std::string& html) override;
  void setIgnoreMouseEvents(bool ignore) override;
  void setMaxSize(int width, int height) override;
  void setMaximiseButtonState(application::ButtonState state) override;
  void setMenu(const std::shared_ptr<application::Menu>& menu) override;
  void setMinSize(int width, int height) override;
  void setMinimiseButtonState(application::ButtonState state) override;
  void setPhysicalBounds(application::Rect bounds) override;
  void setPosition(int x, int y) override;
  void setRelativePosition(int x, int y) override;
  void setResizable(bool resizable) override;
  void setSize(int width, int height) override;
  void setTitle(const std::string& title) override;
  void setURL(const std::string& url) override;
  void setZoom(double zoom) override;
  void show() override;
  void showMenuBar() override;
  std::pair<int, int> size() override;
  void snapAssist() override;
  base::Error startDrag() override;
  base::Error startResize(const std::string& edge) override;
  void toggleMenuBar() override;
  void undo() override;
  void unfullscreen() override;
  void unmaximise() override;
  void unminimise() override;
  int width() override;
  void zoom() override;
  void zoomIn() override;
  void zoomOut() override;
  void zoomReset() override;

  // The user presses a key combination in the window: the native key handler's text, queued on the main
  // thread as the native window does.
  void PressKey(const std::string& acceleratorText);

 protected:
  // Records the call and returns the lock over the state, so the caller can update it in the same step.
  std::unique_lock<std::mutex> record(std::string_view op, std::string args = {});

 private:

  const uint32_t windowID_;
  std::weak_ptr<application::WebviewWindow> parent_;
  mutable std::mutex mu_;
  std::vector<PlatformCall> calls_;
  RecordedWindowState state_;
  base::Error startDragError_;
  base::Error startResizeError_;
  std::shared_ptr<application::Screen> screenAnswer_;
  base::Error screenError_;
  base::Error printError_;
  // Made, used and dropped on the main thread.
  std::shared_ptr<toolkit::WebView> webview_;
};

// A recording window that offers the optional drag-over operation, recorded as "execJSDragOver" "x,y".
class RecordingDragOverWindow final : public RecordingWindow, public application::dragOverExecutor {
 public:
  using RecordingWindow::RecordingWindow;
  void execJSDragOver(int x, int y) override;
};

// Makes every window of the application run on a RecordingWindow and keeps them by window ID.
class RecordingPlatform {
 public:
  static std::shared_ptr<RecordingPlatform> Install(application::App& app);

  // The platform window of a window, or null before it ran.
  std::shared_ptr<RecordingWindow> For(uint32_t windowID) const;
  // How many platform windows were made for a window.
  int MadeFor(uint32_t windowID) const;
  // Called with the window's ID each time a platform window is about to be made, on the making thread;
  // a test may hold the making there to line up a race.
  void SetMakeHook(std::function<void(uint32_t)> hook);
  // Platform windows made from now on offer execJSDragOver (RecordingDragOverWindow).
  void OfferDragOver(bool offer);

 private:
  std::shared_ptr<application::webviewWindowImpl> make(application::WebviewWindow& window);

  mutable std::mutex mu_;
  std::map<uint32_t, std::shared_ptr<RecordingWindow>> windows_;
  std::map<uint32_t, int> made_;
  std::function<void(uint32_t)> makeHook_;
  bool offerDragOver_ = false;
};

}  // namespace tolvy::tests

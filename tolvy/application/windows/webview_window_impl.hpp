// The platform window behind a WebviewWindow, one per window once it runs. The window calls every
// operation on the main thread, except nativeWindow and on, which run on the caller's thread.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "tolvy/application/screens/geometry.hpp"
#include "tolvy/application/windows/webview_window_options.hpp"
#include "tolvy/base/error.hpp"
#include "tolvy/base/result.hpp"

namespace tolvy::application {

class Menu;
class WebviewWindow;
struct ContextMenuData;
struct Screen;

class webviewWindowImpl {
 public:
  virtual ~webviewWindowImpl() = default;

  // Shows the given window as a sheet of this one.
  virtual void attachModal(const std::shared_ptr<WebviewWindow>& modal) = 0;
  // Frame in points, top-left origin.
  virtual Rect bounds() = 0;
  virtual void center() = 0;
  virtual void centerOnScreen(const std::shared_ptr<Screen>& screen) = 0;
  // Closes and releases the native window; called once, by the closing protocol.
  virtual void close() = 0;
  virtual void copy() = 0;
  virtual void cut() = 0;
  // The edit command "delete" (a keyword here).
  virtual void delete_() = 0;
  virtual void destroy() = 0;
  // Evaluates script in the web view; script errors are not reported back.
  virtual void execJS(const std::string& js) = 0;
  virtual void flash(bool enabled) = 0;
  virtual void focus() = 0;
  virtual void forceReload() = 0;
  virtual void fullscreen() = 0;
  virtual LRTB getBorderSizes() = 0;
  virtual base::Result<std::shared_ptr<Screen>> getScreen() = 0;
  virtual double getZoom() = 0;
  // Parses and canonicalises the accelerator and hands it to the window's key-binding resolution.
  virtual void handleKeyEvent(const std::string& acceleratorText) = 0;
  virtual int height() = 0;
  virtual void hide() = 0;
  virtual void hideMenuBar() = 0;
  virtual bool isFocused() = 0;
  virtual bool isFullscreen() = 0;
  virtual bool isIgnoreMouseEvents() = 0;
  virtual bool isMaximised() = 0;
  virtual bool isMinimised() = 0;
  // None of minimised, maximised and full screen.
  virtual bool isNormal() = 0;
  virtual bool isVisible() = 0;
  virtual void maximise() = 0;
  virtual void minimise() = 0;
  // The native window object; called on the caller's thread.
  virtual void* nativeWindow() = 0;
  // A listener now wants this event type; called on the caller's thread.
  virtual void on(unsigned eventID) = 0;
  virtual void openContextMenu(const std::shared_ptr<Menu>& menu, const ContextMenuData& data) = 0;
  virtual void openDevTools() = 0;
  virtual void paste() = 0;
  // Frame in device pixels.
  virtual Rect physicalBounds() = 0;
  virtual std::pair<int, int> position() = 0;
  virtual base::Error print() = 0;
  virtual void redo() = 0;
  // Position relative to the window's screen.
  virtual std::pair<int, int> relativePosition() = 0;
  virtual void reload() = 0;
  // Creates the native window and web view and applies every option.
  virtual void run() = 0;
  virtual void selectAll() = 0;
  virtual void setAlwaysOnTop(bool alwaysOnTop) = 0;
  virtual void setBackgroundColour(RGBA colour) = 0;
  virtual void setBounds(Rect bounds) = 0;
  virtual void setCloseButtonState(ButtonState state) = 0;
  virtual void setContentProtection(bool enabled) = 0;
  virtual void setEnabled(bool enabled) = 0;
  virtual void setFrameless(bool frameless) = 0;
  virtual void setFullscreenButtonState(ButtonState state) = 0;
  // Loads literal content.
  virtual void setHTML(const std::string& html) = 0;
  virtual void setIgnoreMouseEvents(bool ignore) = 0;
  // 0, 0 lifts the limit.
  virtual void setMaxSize(int width, int height) = 0;
  virtual void setMaximiseButtonState(ButtonState state) = 0;
  virtual void setMenu(const std::shared_ptr<Menu>& menu) = 0;
  // 0, 0 lifts the limit.
  virtual void setMinSize(int width, int height) = 0;
  virtual void setMinimiseButtonState(ButtonState state) = 0;
  virtual void setPhysicalBounds(Rect bounds) = 0;
  virtual void setPosition(int x, int y) = 0;
  virtual void setRelativePosition(int x, int y) = 0;
  virtual void setResizable(bool resizable) = 0;
  virtual void setSize(int width, int height) = 0;
  virtual void setTitle(const std::string& title) = 0;
  // Navigates.
  virtual void setURL(const std::string& url) = 0;
  virtual void setZoom(double zoom) = 0;
  virtual void show() = 0;
  virtual void showMenuBar() = 0;
  virtual std::pair<int, int> size() = 0;
  virtual void snapAssist() = 0;
  // Begins a window drag from the current mouse-down.
  virtual base::Error startDrag() = 0;
  // Begins a resize from an edge.
  virtual base::Error startResize(const std::string& edge) = 0;
  virtual void toggleMenuBar() = 0;
  virtual void undo() = 0;
  virtual void unfullscreen() = 0;
  virtual void unmaximise() = 0;
  virtual void unminimise() = 0;
  virtual int width() = 0;
  // The platform's zoom action.
  virtual void zoom() = 0;
  virtual void zoomIn() = 0;
  virtual void zoomOut() = 0;
  virtual void zoomReset() = 0;
};

// Optional extension of a platform application: called by a window's Run before its native window is made.
class activationWaiter {
 public:
  virtual ~activationWaiter() = default;
  virtual void waitForActivation() = 0;
};

// Optional extension of a platform window: drag-over feedback for a point without the caller building the
// script each time; called on the main thread.
class dragOverExecutor {
 public:
  virtual ~dragOverExecutor() = default;
  virtual void execJSDragOver(int x, int y) = 0;
};

}  // namespace tolvy::application

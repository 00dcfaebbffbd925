// macosWebviewWindow: the macOS platform window of a WebviewWindow. It makes the native window on the main
// thread, applies the options in a fixed order, injects the page bootstrap after every finished navigation
// and turns each operation into one native function. It keeps only the native window and its owner.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "tolvy/application/windows/webview_window_impl.hpp"

namespace tolvy::application {

// Implements both webviewWindowImpl and dragOverExecutor, so WebviewWindow::HandleDragOver can
// find execJSDragOver(x, y) by dynamic_cast and skip building a script string. Because of
// enable_shared_from_this, the object must be owned by a shared_ptr before any of its methods
// calls shared_from_this.
class macosWebviewWindow final : public webviewWindowImpl,
                                 public dragOverExecutor,
                                 public std::enable_shared_from_this<macosWebviewWindow> {
 public:
  // Stores a reference to parent, so the WebviewWindow must outlive this object.
  explicit macosWebviewWindow(WebviewWindow& parent);
  // The native window goes on the main thread.
  ~macosWebviewWindow() override;

  // Drag feedback: runs a zero-terminated script that stays the caller's, without copying it.
  void execJSDragOver(const char* script);
  // Reached from WebviewWindow::HandleDragOver on the main thread, only after its throttle has
  // accepted the point, so every call is a point that is worth sending.
  void execJSDragOver(int x, int y) override;

  void attachModal(const std::shared_ptr<WebviewWindow>& modal) override;
  Rect bounds() override;
  void center() override;
  void centerOnScreen(const std::shared_ptr<Screen>& screen) override;
  void close() override;
  // These overrides do nothing here: a call through the common interface has no effect and reports
  // no error.
  void copy() override {}
  void cut() override {}
  void delete_() override {}
  void destroy() override;
  void execJS(const std::string& js) override;
  void flash(bool) override {}
  void focus() override;
  void forceReload() override;
  void fullscreen() override;
  // Returns a value-initialised LRTB, so callers get zero for every side.
  LRTB getBorderSizes() override { return LRTB{}; }
  base::Result<std::shared_ptr<Screen>> getScreen() override;
  double getZoom() override;
  void handleKeyEvent(const std::string& acceleratorText) override;
  int height() override;
  void hide() override;
  void hideMenuBar() override {}
  bool isFocused() override;
  bool isFullscreen() override;
  bool isIgnoreMouseEvents() override;
  bool isMaximised() override;
  bool isMinimised() override;
  // Makes three separate native queries, and each one must be false. For example, a maximised
  // window that is not minimised or full screen gives false.
  bool isNormal() override { return !isMaximised() && !isMinimised() && !isFullscreen(); }
  bool isVisible() override;
  void maximise() override;
  void minimise() override;
  // Gives nullptr until a window pointer has been stored. The atomic load lets a thread other than
  // the main one read it.
  void* nativeWindow() override { return nsWindow_; }
  void on(unsigned) override {}
  void openContextMenu(const std::shared_ptr<Menu>& menu, const ContextMenuData& data) override;
  void openDevTools() override;
  void paste() override {}
  // Physical and logical bounds are the same here. No scaling is applied in either direction.
  Rect physicalBounds() override { return bounds(); }
  std::pair<int, int> position() override;
  base::Error print() override;
  void redo() override {}
  std::pair<int, int> relativePosition() override;
  void reload() override;
  void run() override;
  void selectAll() override {}
  void setAlwaysOnTop(bool alwaysOnTop) override;
  void setBackgroundColour(RGBA colour) override;
  void setBounds(Rect bounds) override;
  void setCloseButtonState(ButtonState state) override;
  void setContentProtection(bool enabled) override;
  void setEnabled(bool enabled) override;
  void setFrameless(bool frameless) override;
  void setFullscreenButtonState(ButtonState state) override;
  void setHTML(const std::string& html) override;
  void setIgnoreMouseEvents(bool ignore) override;
  void setMaxSize(int width, int height) override;
  void setMaximiseButtonState(ButtonState state) override;
  void setMenu(const std::shared_ptr<Menu>&) override {}
  void setMinSize(int width, int height) override;
  void setMinimiseButtonState(ButtonState state) override;
  // Forwards to setBounds unchanged, matching physicalBounds, which returns bounds.
  void setPhysicalBounds(Rect bounds) override { setBounds(bounds); }
  void setPosition(int x, int y) override;
  void setRelativePosition(int x, int y) override;
  void setResizable(bool resizable) override;
  void setSize(int width, int height) override;
  void setTitle(const std::string& title) override;
  void setURL(const std::string& url) override;
  void setZoom(double zoom) override;
  void show() override;
  void showMenuBar() override {}
  std::pair<int, int> size() override;
  void snapAssist() override {}
  base::Error startDrag() override;
  // Returns an empty base::Error, so a caller sees success even though nothing starts.
  base::Error startResize(const std::string&) override { return {}; }
  void toggleMenuBar() override {}
  void undo() override {}
  void unfullscreen() override;
  void unmaximise() override;
  void unminimise() override;
  int width() override;
  void zoom() override;
  void zoomIn() override;
  void zoomOut() override;
  void zoomReset() override;

  // Used by the creation order.
  void setWindowLevel(const std::string& name);
  // The value is passed through as a raw 64-bit number. It is not checked against any named set
  // here.
  void setCollectionBehavior(int64_t behavior);
  void setTabbingMode(int64_t mode);
  void setHasShadow(bool shadow);
  void enableDevTools();
  void applyLiquidGlass();

 private:
  void create();
  void bootstrap();
  // Takes the options the window was created with, so that settings applied after a navigation
  // follow the creation values.
  void afterNavigation(const WebviewWindowOptions& created);
  uint32_t id() const { return id_; }

  WebviewWindow& parent_;
  // Fixed at construction and never reassigned. id() returns it without locking.
  const uint32_t id_;
  // Written once by run on the main thread; read there afterwards.
  std::shared_ptr<void> nsWindowOwner_;
  // Atomic so that nativeWindow can be read from any thread, while only the stores happen on the
  // main thread.
  std::atomic<void*> nsWindow_{nullptr};
};

}  // namespace tolvy::application

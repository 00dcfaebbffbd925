// Window: how every part of the system reaches a window. WebviewWindow is its implementation. Operations
// that return the window let calls chain: window->SetTitle("Notes")->SetSize(640, 480).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/events/custom_event.hpp"
#include "tolvy/application/screens/geometry.hpp"
#include "tolvy/application/windows/webview_window_options.hpp"
#include "tolvy/application/windows/window_event.hpp"
#include "tolvy/base/error.hpp"
#include "tolvy/base/json.hpp"
#include "tolvy/base/result.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/events/events.hpp"

namespace tolvy::application {

class Menu;
struct ContextMenuData;
struct Screen;

class Window {
 public:
  using Ptr = std::shared_ptr<Window>;
  // Unregisters one hook or listener; calling it again changes nothing.
  using Remover = std::function<void()>;

  virtual ~Window() = default;

  virtual void AttachModal(const std::shared_ptr<Window>& modal) = 0;
  virtual Rect Bounds() = 0;
  virtual void Center() = 0;
  // Starts the closing protocol.
  virtual void Close() = 0;
  virtual void DisableSizeConstraints() = 0;
  // Delivers a custom event to the page.
  virtual void DispatchTolvyEvent(const std::shared_ptr<const CustomEvent>& event) = 0;
  // Emits an application-wide custom event with this window as sender: no value gives null data, one
  // value the value itself, several the list of them. Returns whether the event was cancelled.
  template <typename... Values>
  bool EmitEvent(std::string name, Values&&... values) {
    App* app = globalApplication();
    return app != nullptr && app->Event.EmitEvent(std::make_shared<CustomEvent>(
                                 std::move(name), eventData(std::forward<Values>(values)...), Name()));
  }
  virtual void EnableSizeConstraints() = 0;
  // Reports an error through the application, prefixed with "in window '<name>': ".
  template <typename... Args>
  void Error(std::string_view format, const Args&... args) {
    std::string prefixed = "in window '%s': ";
    prefixed.append(format);
    if (App* app = globalApplication()) app->handleError(base::Errorf(prefixed, Name(), args...));
  }
  // Runs script in the page, held back until the page runtime is ready.
  virtual void ExecJS(const std::string& js) = 0;
  virtual void Flash(bool enabled) = 0;
  virtual void Focus() = 0;
  virtual void ForceReload() = 0;
  virtual Ptr Fullscreen() = 0;
  virtual LRTB GetBorderSizes() = 0;
  virtual base::Result<std::shared_ptr<Screen>> GetScreen() = 0;
  virtual double GetZoom() = 0;
  // A key press from the native window.
  virtual void HandleKeyEvent(const std::string& acceleratorText) = 0;
  // A page message with the "tolvy:" prefix.
  virtual void HandleMessage(const std::string& message) = 0;
  // Delivers one window event to hooks, listeners and the page.
  virtual void HandleWindowEvent(unsigned eventID) = 0;
  virtual int Height() = 0;
  virtual Ptr Hide() = 0;
  virtual void HideMenuBar() = 0;
  virtual uint32_t ID() = 0;
  // An info record with the given key/value pairs and the window's name as "sender".
  template <typename... Args>
  void Info(std::string_view message, const Args&... args) {
    if (App* app = globalApplication()) app->info(message, args..., "sender", Name());
  }
  // Hands files dropped on the native window to the page.
  virtual void InitiateFrontendDropProcessing(const std::vector<std::string>& filenames, int x, int y) = 0;
  virtual bool IsFocused() = 0;
  virtual bool IsFullscreen() = 0;
  virtual bool IsIgnoreMouseEvents() = 0;
  virtual bool IsMaximised() = 0;
  virtual bool IsMinimised() = 0;
  virtual bool IsVisible() = 0;
  virtual Ptr Maximise() = 0;
  virtual Ptr Minimise() = 0;
  virtual std::string Name() = 0;
  // The native window object, or null.
  virtual void* NativeWindow() = 0;
  virtual Remover OnWindowEvent(events::WindowEventType type, WindowEventCallback callback) = 0;
  virtual void OpenContextMenu(const ContextMenuData& data) = 0;
  virtual void OpenDevTools() = 0;
  virtual std::pair<int, int> Position() = 0;
  virtual base::Error Print() = 0;
  // Hooks run before listeners, in order, on the delivering task, and may cancel the event.
  virtual Remover RegisterHook(events::WindowEventType type, WindowEventCallback callback) = 0;
  virtual std::pair<int, int> RelativePosition() = 0;
  virtual void Reload() = 0;
  virtual bool Resizable() = 0;
  virtual void Restore() = 0;
  // Creates the native window, once.
  virtual void Run() = 0;
  virtual Ptr SetAlwaysOnTop(bool alwaysOnTop) = 0;
  virtual Ptr SetBackgroundColour(RGBA colour) = 0;
  virtual void SetBounds(Rect bounds) = 0;
  virtual Ptr SetCloseButtonState(ButtonState state) = 0;
  virtual Ptr SetContentProtection(bool enabled) = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual Ptr SetFrameless(bool frameless) = 0;
  virtual Ptr SetFullscreenButtonState(ButtonState state) = 0;
  virtual Ptr SetHTML(const std::string& html) = 0;
  virtual Ptr SetIgnoreMouseEvents(bool ignore) = 0;
  virtual Ptr SetMaxSize(int width, int height) = 0;
  virtual Ptr SetMaximiseButtonState(ButtonState state) = 0;
  virtual void SetMenu(const std::shared_ptr<Menu>& menu) = 0;
  virtual Ptr SetMinSize(int width, int height) = 0;
  virtual Ptr SetMinimiseButtonState(ButtonState state) = 0;
  virtual void SetPosition(int x, int y) = 0;
  virtual Ptr SetRelativePosition(int x, int y) = 0;
  virtual Ptr SetResizable(bool resizable) = 0;
  virtual Ptr SetScreen(const std::shared_ptr<Screen>& screen) = 0;
  virtual Ptr SetSize(int width, int height) = 0;
  virtual Ptr SetTitle(const std::string& title) = 0;
  virtual Ptr SetURL(const std::string& url) = 0;
  virtual Ptr SetZoom(double zoom) = 0;
  // Shows the window, creating the native window if needed.
  virtual Ptr Show() = 0;
  virtual void ShowMenuBar() = 0;
  virtual std::pair<int, int> Size() = 0;
  virtual void SnapAssist() = 0;
  virtual void ToggleFrameless() = 0;
  virtual void ToggleFullscreen() = 0;
  virtual void ToggleMaximise() = 0;
  virtual void ToggleMenuBar() = 0;
  virtual void UnFullscreen() = 0;
  virtual void UnMaximise() = 0;
  virtual void UnMinimise() = 0;
  virtual int Width() = 0;
  // The platform's zoom action.
  virtual void Zoom() = 0;
  virtual void ZoomIn() = 0;
  virtual void ZoomOut() = 0;
  virtual Ptr ZoomReset() = 0;
  // Edit commands on the page.
  virtual void copy() = 0;
  virtual void cut() = 0;
  // The edit command "delete" (a keyword here).
  virtual void delete_() = 0;
  // Raises the window event for files dropped on an element of the page.
  virtual void handleDragAndDropMessage(const std::vector<std::string>& filenames,
                                        std::shared_ptr<DropTargetDetails> target) = 0;
  virtual void paste() = 0;
  virtual void redo() = 0;
  virtual void selectAll() = 0;
  // Whether the native close request may pass without raising WindowClosing.
  virtual bool shouldUnconditionallyClose() = 0;
  virtual void undo() = 0;
};

}  // namespace tolvy::application

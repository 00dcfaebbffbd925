// WebviewWindowDelegate: the one native object through which a window and its web view report to the back
// end. It is the window's delegate and drag destination, and the web view's scheme handler ("tolvy"),
// script-message handler ("external"), navigation delegate and UI delegate. It knows only the window ID.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolvy/application/app/window_delegate_darwin_native.hpp"
#include "tolvy/toolkit/view.hpp"
#include "tolvy/toolkit/webview.hpp"
#include "tolvy/toolkit/window.hpp"

namespace tolvy::application::native {

// Each window notification or navigation step the delegate reports, with the window event it raises.
struct delegateEvent {
  std::string_view method;
  uint32_t eventID;
};
extern const delegateEvent kDelegateEvents[];
extern const size_t kDelegateEventCount;
// The event a method raises; 0 for a method not in the table.
uint32_t delegateEventID(std::string_view method);

class WebviewWindowDelegate final : public systemWindowDelegate,
                                    public toolkit::URLSchemeHandler,
                                    public toolkit::ScriptMessageHandler,
                                    public toolkit::NavigationDelegate,
                                    public toolkit::UIDelegate {
 public:
  explicit WebviewWindowDelegate(uint32_t windowId) : systemWindowDelegate(windowId) {}

  // The strip at the top of the window that drags it, in points; 0 for none.
  uint32_t invisibleTitleBarHeight = 0;
  bool showToolbarWhenFullscreen = false;
  // Stored only.
  uint64_t previousStyleMask = 0;
  const std::optional<toolkit::Event>& leftMouseEvent() const { return leftMouseEvent_; }

  // Drag destination of a window without the drop overlay.
  uint64_t DraggingEntered(const toolkit::DraggingInfo& info) override;
  void DraggingExited(const toolkit::DraggingInfo& info) override;
  bool PrepareForDragOperation(const toolkit::DraggingInfo&) override { return true; }
  bool PerformDragOperation(const toolkit::DraggingInfo& info) override;

  // Window delegate.
  bool WindowShouldClose(toolkit::Window& window) override;
  uint64_t WillUseFullScreenPresentationOptions(toolkit::Window& window, uint64_t proposed) override;
  void WindowNotification(toolkit::Window& window, std::string_view name) override;
  void WindowWillClose(toolkit::Window&) override { leftMouseEvent_.reset(); }
  // Starts a window drag on window with the last left-mouse-down.
  void startDrag(toolkit::Window& window);
  void handleLeftMouseDown(const toolkit::Event& event) override;
  void handleLeftMouseUp(toolkit::Window& window) override;

  // Web view.
  void DidReceiveScriptMessage(toolkit::WebView& view, const toolkit::ScriptMessage& message) override;
  void StartURLSchemeTask(toolkit::WebView& view, toolkit::URLSchemeTask& task) override;
  void StopURLSchemeTask(toolkit::WebView& view, toolkit::URLSchemeTask& task) override;
  void DidStartProvisionalNavigation(toolkit::WebView&) override;
  void DidReceiveServerRedirectForProvisionalNavigation(toolkit::WebView&) override;
  void DidCommitNavigation(toolkit::WebView&) override;
  void DidFinishNavigation(toolkit::WebView&) override;
  // Raises the crash event, then reloads the page.
  void WebContentProcessDidTerminate(toolkit::WebView& view) override;
  // The page's file input: an open panel as a sheet on the web view's window; the files chosen go back to
  // the page, a cancelled panel gives none.
  void RunOpenPanel(toolkit::WebView& view, const toolkit::OpenPanelParameters& parameters,
                    const toolkit::FrameInfo& frame,
                    std::function<void(std::optional<std::vector<std::string>>)> completion) override;

 private:
  void raise(std::string_view method);
  std::optional<toolkit::Event> leftMouseEvent_;
  // The zoomed state at the last resize: the platform reports no zoom of its own.
  bool zoomed_ = false;
};

}  // namespace tolvy::application::native

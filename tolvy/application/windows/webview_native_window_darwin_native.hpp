// WebviewNativeWindow: the native window of a webview window. It turns key presses into accelerator texts,
// answers yes to becoming key and main also without a title bar, and keeps full screen on Escape when
// asked to. Its delegate is always a WebviewWindowDelegate.
#pragma once

#include <cstdint>
#include <memory>

#include "tolvy/application/windows/webview_window_delegate_darwin_native.hpp"
#include "tolvy/toolkit/menu.hpp"
#include "tolvy/toolkit/webview.hpp"
#include "tolvy/toolkit/window.hpp"

namespace tolvy::application::native {

class WebviewNativeWindow final : public toolkit::Window {
 public:
  WebviewNativeWindow(toolkit::NSRect contentRect, uint64_t styleMask);
  // Takes the script-message handler "external" off the web view.
  ~WebviewNativeWindow() override;

  std::shared_ptr<toolkit::WebView> webView() const { return webView_.lock(); }
  // The web view without taking a reference, for paths that run per mouse move: on the main thread the view
  // hierarchy of a window that is alive keeps it.
  toolkit::WebView* webViewUnretained() const { return webView_.expired() ? nullptr : webViewPointer_; }
  // Also makes the web view the window's first responder, so that actions without a target ("copy:") reach
  // it while the window is key.
  void setWebView(const std::shared_ptr<toolkit::WebView>& view);
  bool disableEscapeExitsFullscreen = false;

  // Installs the delegate and takes file drags for it.
  void setDelegate(std::shared_ptr<WebviewWindowDelegate> delegate);
  WebviewWindowDelegate* delegate() const { return static_cast<WebviewWindowDelegate*>(Delegate()); }

  bool CanBecomeKeyWindow() const override { return true; }
  bool CanBecomeMain() const override { return true; }
  bool AcceptsFirstResponder() const override { return true; }
  // Reports the press as its accelerator text; the press ends here.
  void KeyDown(const toolkit::KeyEvent& event) override;
  void CancelOperation() override;

  // Zoom actions of this window class; nothing in the system sends them.
  void windowDidZoom();
  void performZoomIn();
  void performZoomOut();
  void performZoomReset();

 private:
  std::weak_ptr<toolkit::WebView> webView_;
  toolkit::WebView* webViewPointer_ = nullptr;
  std::shared_ptr<toolkit::Responder> webViewResponder_;
};

}  // namespace tolvy::application::native

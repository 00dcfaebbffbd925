#include "tolvy/application/windows/webview_handlers_darwin_native.hpp"

#include <memory>

#include "tolvy/application/windows/webview_window_delegate_darwin_native.hpp"

namespace tolvy::application::native {

void attachWebviewHandlers(toolkit::WebView& view, uint32_t windowID) {
  // The window delegate's own handlers, for a web view outside a native window.
  auto delegate = std::make_shared<WebviewWindowDelegate>(windowID);
  view.SetURLSchemeHandler(delegate, "tolvy");
  view.AddScriptMessageHandler(delegate, "external");
}

}  // namespace tolvy::application::native

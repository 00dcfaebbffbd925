// The window delegate's part in a web view of its own: the scheme handler of "tolvy" and the script-message
// handler "external", which hand requests and messages to the back end with the window's ID.
#pragma once

#include <cstdint>

#include "tolvy/toolkit/webview.hpp"

namespace tolvy::application::native {

// Makes view report to the back end as the web view of window windowID. Main thread.
void attachWebviewHandlers(toolkit::WebView& view, uint32_t windowID);

}  // namespace tolvy::application::native

// The browser host's windows as the product's own macOS window on the headless toolkit: the browser plays
// the page of the window's web view, reached only as the system and the user would reach it (the Driver).
// What the product runs in the web view goes to the browser's page; the page's requests and messages reach
// the web view's handlers; a page the browser has loaded is a finished navigation of the web view, so the
// window itself runs its bootstrap and page options then.
#pragma once

#include <memory>
#include <string>

#include "tolvy/application/windows/webview_window.hpp"

namespace tolvy::tests::browser {

// Waits (up to 30 s each) for the main loop and for the window's native window with its web view, then
// serves that web view. Returns the port, or 0 with why set. Not on the main thread.
int ServeProductWindow(const std::shared_ptr<application::WebviewWindow>& window, std::string& why);

}  // namespace tolvy::tests::browser

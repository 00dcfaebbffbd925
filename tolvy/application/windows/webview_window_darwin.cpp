#include "tolvy/application/windows/webview_window.hpp"

namespace tolvy::application {

std::shared_ptr<webviewWindowImpl> newPlatformWindow(WebviewWindow& window) {
  // The native macOS window is not part of this build yet; a window cannot be shown without it.
  window.Error("unable to create the native window: the macOS window is not available");
  return nullptr;
}

}  // namespace tolvy::application

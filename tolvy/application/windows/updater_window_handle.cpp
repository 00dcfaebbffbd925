/*
 * Adapts a WebviewWindow to the updater's window interfaces through a weak pointer. Each call
 * locks the pointer and does nothing, or returns false, once the window is gone.
 */
#include "tolvy/application/windows/updater_window_handle.hpp"

#include "tolvy/application/windows/webview_window.hpp"

namespace tolvy::application {

void updaterWindowHandle::Close() {
  if (auto win = win_.lock()) win->Close();
}

bool updaterWindowHandle::EmitEvent(const std::string& name, std::vector<base::JSON> values) {
  auto win = win_.lock();
  if (!win) return false;
  // The values are folded to fit EmitEvent: none sends the bare event, one sends that value, and
  // more send a JSON array in order.
  if (values.empty()) return win->EmitEvent(name);
  if (values.size() == 1) return win->EmitEvent(name, std::move(values.front()));
  base::JSON list = base::JSON::array();
  for (auto& v : values) list.push_back(std::move(v));
  return win->EmitEvent(name, std::move(list));
}

void updaterWindowHandle::Show() {
  if (auto win = win_.lock()) win->Show();
}

void updaterWindowHandle::SetSize(int width, int height) {
  if (auto win = win_.lock()) win->SetSize(width, height);
}

std::shared_ptr<updater::WindowHandle> WebviewWindow::AsUpdaterWindow() {
  // weak_from_this requires the window to be owned by a shared_ptr; otherwise the handle is empty
  // from the start.
  return std::make_shared<updaterWindowHandle>(weak_from_this());
}

}  // namespace tolvy::application

// A webview window as the updater's window: it can be shown, closed, resized and sent events.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tolvy/updater/host.hpp"

namespace tolvy::application {

class WebviewWindow;

class updaterWindowHandle final : public updater::WindowHandle, public updater::WindowSizer {
 public:
  // The handle does not keep the window alive: a window the user closed is gone, and the calls do nothing.
  explicit updaterWindowHandle(std::weak_ptr<WebviewWindow> win) : win_(std::move(win)) {}

  void Close() override;
  bool EmitEvent(const std::string& name, std::vector<base::JSON> values) override;
  void Show() override;
  void SetSize(int width, int height) override;

 private:
  std::weak_ptr<WebviewWindow> win_;
};

}  // namespace tolvy::application

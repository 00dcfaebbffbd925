// The window a runtime call concerns: by name first, else by ID, else the first window.
#include <string>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/runtime/message_processor.hpp"
#include "tolvy/application/windows/window.hpp"

namespace tolvy::application {

MessageProcessor::targetWindow MessageProcessor::getTargetWindow(const RuntimeRequest& req) const {
  App* app = globalApplication();
  if (!req.WebviewWindowName.empty()) {
    return {app ? app->Window.GetByName(req.WebviewWindowName) : nullptr, req.WebviewWindowName};
  }
  if (req.WebviewWindowID != 0) {
    std::shared_ptr<Window> window = app ? app->Window.GetByID(req.WebviewWindowID) : nullptr;
    if (!window) logger_->Error("Window ID not found:", "id", req.WebviewWindowID);
    return {std::move(window), std::to_string(req.WebviewWindowID)};
  }
  if (app == nullptr) return {};
  // The lowest ID: the window table's own order.
  std::vector<std::shared_ptr<Window>> windows = app->Window.GetAll();
  return {windows.empty() ? nullptr : windows.front(), {}};
}

uint32_t MessageProcessor::windowID(Window& window) { return window.ID(); }

}  // namespace tolvy::application

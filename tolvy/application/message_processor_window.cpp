// The window a runtime call concerns: by name first, else by ID, else the first window.
#include "tolvy/application/message_processor.hpp"

#include <string>

namespace tolvy::application {

// The window manager's lookups arrive with the windows; until then no window is ever found.
MessageProcessor::targetWindow MessageProcessor::getTargetWindow(const RuntimeRequest& req) const {
  if (!req.WebviewWindowName.empty()) return {nullptr, req.WebviewWindowName};
  if (req.WebviewWindowID != 0) {
    logger_->Error("Window ID not found:", "id", req.WebviewWindowID);
    return {nullptr, std::to_string(req.WebviewWindowID)};
  }
  return {nullptr, {}};
}

uint32_t MessageProcessor::windowID(Window&) { return 0; }

}  // namespace tolvy::application

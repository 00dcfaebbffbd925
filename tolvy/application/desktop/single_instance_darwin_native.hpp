// The native side of single instance: the temporary directory, the launch-URL capture, and posting and
// observing the hand-over notification.
#pragma once

#include <optional>
#include <string>

#include "tolvy/base/error.hpp"
#include "tolvy/base/result.hpp"

namespace tolvy::application::native {

// The user's temporary directory, ending in "/".
base::Result<std::string> getMacOSTempDir();
// Runs the application's loop until a get-URL event arrives or timeout seconds after launching finished;
// the application shows no Dock icon meanwhile. The URL, when one came.
std::optional<std::string> CaptureLaunchURL(double timeoutSeconds);
// Posts the distributed notification name with payload as its object, for immediate delivery.
base::Error SendDataToFirstInstance(const std::string& name, const std::string& payload);
// Observes notifications named uniqueID; each one's object goes to handleSecondInstanceData.
base::Error startSingleInstanceListener(const std::string& uniqueID);

}  // namespace tolvy::application::native

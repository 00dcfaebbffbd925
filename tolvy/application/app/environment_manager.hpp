// Where the application runs: operating system, architecture, appearance.
#pragma once

#include <memory>
#include <string>

#include "tolvy/base/error.hpp"
#include "tolvy/base/json.hpp"
#include "tolvy/internal/operatingsystem/operatingsystem.hpp"

namespace tolvy::application {

class App;

struct EnvironmentInfo {
  std::string OS;
  std::string Arch;
  bool Debug = false;
  // Null when the system's record could not be read.
  std::shared_ptr<internal::operatingsystem::OS> OSInfo;
  base::JSON PlatformInfo = base::JSON::object();
};

// Keys "OS", "Arch", "Debug", "OSInfo", "PlatformInfo" in that order.
void to_json(base::JSON& j, const EnvironmentInfo& info);

class EnvironmentManager {
 public:
  explicit EnvironmentManager(App& app) : app_(app) {}
  EnvironmentManager(const EnvironmentManager&) = delete;
  EnvironmentManager& operator=(const EnvironmentManager&) = delete;

  EnvironmentInfo Info();
  // The platform's answers; before the platform application exists, light and the system blue.
  bool IsDarkMode();
  std::string GetAccentColor();
  // Shows path in the file manager (selected inside its folder when selectFile), on the main thread.
  base::Error OpenFileManager(const std::string& path, bool selectFile);
  bool HasFocusFollowsMouse() { return false; }

 private:
  App& app_;
};

}  // namespace tolvy::application

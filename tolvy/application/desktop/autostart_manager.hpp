// Starting the application at login: through the system's login-item service when the application runs
// from a bundle with an identifier on macOS 13 or later ("smappservice"), otherwise through a per-user
// launch agent ("launchagent").
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tolvy/base/error.hpp"
#include "tolvy/base/result.hpp"

namespace tolvy::application {

class App;

struct AutostartOptions {
  // The launch agent's label; empty chooses one (the bundle identifier, or one made from the name).
  std::string Identifier;
  // Given to the executable after its own path.
  std::vector<std::string> Arguments;
};

using AutostartStrategy = std::string;
inline const AutostartStrategy AutostartStrategySMAppService = "smappservice";
inline const AutostartStrategy AutostartStrategyLaunchAgent = "launchagent";

struct AutostartStatus {
  bool Enabled = false;
  // The property list's path ("launchagent") or the bundle identifier ("smappservice").
  std::string Path;
  AutostartStrategy Strategy;
  friend bool operator==(const AutostartStatus&, const AutostartStatus&) = default;
};

class autostartImpl {
 public:
  virtual ~autostartImpl() = default;
  virtual base::Error disable() = 0;
  virtual base::Error enable(const AutostartOptions& options) = 0;
  virtual std::pair<AutostartStatus, base::Error> status() = 0;
};

std::unique_ptr<autostartImpl> newAutostartImpl(App& app);

class AutostartManager {
 public:
  explicit AutostartManager(App& app);
  AutostartManager(const AutostartManager&) = delete;
  AutostartManager& operator=(const AutostartManager&) = delete;

  base::Error Enable();
  base::Error EnableWithOptions(const AutostartOptions& options);
  base::Error Disable();
  std::pair<bool, base::Error> IsEnabled();
  std::pair<AutostartStatus, base::Error> Status();

 private:
  [[maybe_unused]] App& app_;
  std::unique_ptr<autostartImpl> impl_;
};

}  // namespace tolvy::application

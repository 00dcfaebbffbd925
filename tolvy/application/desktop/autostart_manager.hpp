// Starting the application at login.
#pragma once

namespace tolvy::application {

class App;

class AutostartManager {
 public:
  explicit AutostartManager(App& app) : app_(app) {}
  AutostartManager(const AutostartManager&) = delete;
  AutostartManager& operator=(const AutostartManager&) = delete;

 private:
  [[maybe_unused]] App& app_;
};

}  // namespace tolvy::application

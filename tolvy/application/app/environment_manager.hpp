// Where the application runs: operating system, architecture, appearance.
#pragma once

namespace tolvy::application {

class App;

class EnvironmentManager {
 public:
  explicit EnvironmentManager(App& app) : app_(app) {}
  EnvironmentManager(const EnvironmentManager&) = delete;
  EnvironmentManager& operator=(const EnvironmentManager&) = delete;

 private:
  [[maybe_unused]] App& app_;
};

}  // namespace tolvy::application

// Status-bar items.
#pragma once

namespace tolvy::application {

class App;

class SystemTrayManager {
 public:
  explicit SystemTrayManager(App& app) : app_(app) {}
  SystemTrayManager(const SystemTrayManager&) = delete;
  SystemTrayManager& operator=(const SystemTrayManager&) = delete;

 private:
  [[maybe_unused]] App& app_;
};

}  // namespace tolvy::application

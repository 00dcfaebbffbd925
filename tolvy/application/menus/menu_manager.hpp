// The application menu and menu-item clicks.
#pragma once

namespace tolvy::application {

class App;

class MenuManager {
 public:
  explicit MenuManager(App& app) : app_(app) {}
  MenuManager(const MenuManager&) = delete;
  MenuManager& operator=(const MenuManager&) = delete;

 private:
  [[maybe_unused]] App& app_;
};

}  // namespace tolvy::application

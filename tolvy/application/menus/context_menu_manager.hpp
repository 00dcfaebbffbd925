// Registered context menus, opened for a window with the page's data.
#pragma once

namespace tolvy::application {

class App;

class ContextMenuManager {
 public:
  explicit ContextMenuManager(App& app) : app_(app) {}
  ContextMenuManager(const ContextMenuManager&) = delete;
  ContextMenuManager& operator=(const ContextMenuManager&) = delete;

 private:
  [[maybe_unused]] App& app_;
};

}  // namespace tolvy::application

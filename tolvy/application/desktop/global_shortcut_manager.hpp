// System-wide keyboard shortcuts.
#pragma once

namespace tolvy::application {

class App;

class GlobalShortcutManager {
 public:
  explicit GlobalShortcutManager(App& app) : app_(app) {}
  GlobalShortcutManager(const GlobalShortcutManager&) = delete;
  GlobalShortcutManager& operator=(const GlobalShortcutManager&) = delete;

 private:
  [[maybe_unused]] App& app_;
};

}  // namespace tolvy::application

// Application-wide key bindings.
#pragma once

namespace tolvy::application {

class App;

class KeyBindingManager {
 public:
  explicit KeyBindingManager(App& app) : app_(app) {}
  KeyBindingManager(const KeyBindingManager&) = delete;
  KeyBindingManager& operator=(const KeyBindingManager&) = delete;

 private:
  [[maybe_unused]] App& app_;
};

}  // namespace tolvy::application

// The screens and their layout.
#pragma once

namespace tolvy::application {

class App;

class ScreenManager {
 public:
  explicit ScreenManager(App& app) : app_(app) {}
  ScreenManager(const ScreenManager&) = delete;
  ScreenManager& operator=(const ScreenManager&) = delete;

 private:
  [[maybe_unused]] App& app_;
};

}  // namespace tolvy::application

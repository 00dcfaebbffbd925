// The windows of the application: creation, lookup by ID and name.
#pragma once

namespace tolvy::application {

class App;

class WindowManager {
 public:
  explicit WindowManager(App& app) : app_(app) {}
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

 private:
  [[maybe_unused]] App& app_;
};

}  // namespace tolvy::application

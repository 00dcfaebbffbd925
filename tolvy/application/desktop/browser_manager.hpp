// Opening URLs and files in their default applications.
#pragma once

namespace tolvy::application {

class App;

class BrowserManager {
 public:
  explicit BrowserManager(App& app) : app_(app) {}
  BrowserManager(const BrowserManager&) = delete;
  BrowserManager& operator=(const BrowserManager&) = delete;

 private:
  [[maybe_unused]] App& app_;
};

}  // namespace tolvy::application

// Text on the clipboard.
#pragma once

namespace tolvy::application {

class App;

class ClipboardManager {
 public:
  explicit ClipboardManager(App& app) : app_(app) {}
  ClipboardManager(const ClipboardManager&) = delete;
  ClipboardManager& operator=(const ClipboardManager&) = delete;

 private:
  [[maybe_unused]] App& app_;
};

}  // namespace tolvy::application

// Message, open-file and save-file dialogs.
#pragma once

namespace tolvy::application {

class App;

class DialogManager {
 public:
  explicit DialogManager(App& app) : app_(app) {}
  DialogManager(const DialogManager&) = delete;
  DialogManager& operator=(const DialogManager&) = delete;

 private:
  [[maybe_unused]] App& app_;
};

}  // namespace tolvy::application

// The macOS dialogs. Alerts and panels are not built yet: a message dialog reports the failure through the
// application's error path and goes away unanswered, and a file dialog's show fails.
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/dialogs/dialog_manager.hpp"

namespace tolvy::application {
namespace {

constexpr const char* kNotBuilt = "native dialogs are not available in this build";

class macosDialog final : public messageDialogImpl {
 public:
  explicit macosDialog(MessageDialog& dialog) : dialog_(dialog.weak_from_this()) {}
  void show() override {
    if (App* app = globalApplication()) app->error("cannot show the message dialog: %s", kNotBuilt);
    if (auto dialog = dialog_.lock()) dialog->dismissed();
  }

 private:
  std::weak_ptr<MessageDialog> dialog_;
};

class macosOpenFileDialog final : public openFileDialogImpl {
 public:
  DialogShowResult show() override { return {nullptr, base::Errorf("cannot show the open panel: %s", kNotBuilt)}; }
};

class macosSaveFileDialog final : public saveFileDialogImpl {
 public:
  DialogShowResult show() override { return {nullptr, base::Errorf("cannot show the save panel: %s", kNotBuilt)}; }
};

}  // namespace

std::shared_ptr<messageDialogImpl> newMacosDialog(MessageDialog& dialog) {
  return std::make_shared<macosDialog>(dialog);
}

std::shared_ptr<openFileDialogImpl> newMacosOpenFileDialog(OpenFileDialogStruct&) {
  return std::make_shared<macosOpenFileDialog>();
}

std::shared_ptr<saveFileDialogImpl> newMacosSaveFileDialog(SaveFileDialogStruct&) {
  return std::make_shared<macosSaveFileDialog>();
}

}  // namespace tolvy::application

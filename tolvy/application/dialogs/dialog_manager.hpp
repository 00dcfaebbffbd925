// Message, open-file and save-file dialogs.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "tolvy/application/app/platform_factory.hpp"
#include "tolvy/application/dialogs/dialog_records.hpp"

namespace tolvy::application {

class App;

// Makers of the platform objects behind dialog records; tests install recording ones.
using messageDialogFactory = std::function<std::shared_ptr<messageDialogImpl>(MessageDialog&)>;
using openFileDialogFactory = std::function<std::shared_ptr<openFileDialogImpl>(OpenFileDialogStruct&)>;
using saveFileDialogFactory = std::function<std::shared_ptr<saveFileDialogImpl>(SaveFileDialogStruct&)>;

// The product's platform objects (dialogs_darwin.cpp).
std::shared_ptr<messageDialogImpl> newMacosDialog(MessageDialog& dialog);
std::shared_ptr<openFileDialogImpl> newMacosOpenFileDialog(OpenFileDialogStruct& dialog);
std::shared_ptr<saveFileDialogImpl> newMacosSaveFileDialog(SaveFileDialogStruct& dialog);

class DialogManager {
 public:
  explicit DialogManager(App& app) : app_(app) {}
  DialogManager(const DialogManager&) = delete;
  DialogManager& operator=(const DialogManager&) = delete;

  // A fresh ID; files choosable and folders creatable.
  std::shared_ptr<OpenFileDialogStruct> OpenFile();
  // As OpenFile, then SetOptions with the options.
  std::shared_ptr<OpenFileDialogStruct> OpenFileWithOptions(const OpenFileDialogOptions& options);
  // A fresh ID; folders creatable.
  std::shared_ptr<SaveFileDialogStruct> SaveFile();
  std::shared_ptr<SaveFileDialogStruct> SaveFileWithOptions(const SaveFileDialogOptions& options);
  std::shared_ptr<MessageDialog> Info();
  std::shared_ptr<MessageDialog> Question();
  std::shared_ptr<MessageDialog> Warning();
  std::shared_ptr<MessageDialog> Error();

  // Replace the makers of platform objects; a record already shown keeps its object.
  void setMessageDialogFactory(messageDialogFactory factory);
  void setOpenFileDialogFactory(openFileDialogFactory factory);
  void setSaveFileDialogFactory(saveFileDialogFactory factory);

  std::shared_ptr<messageDialogImpl> newDialogImpl(MessageDialog& dialog);
  std::shared_ptr<openFileDialogImpl> newOpenFileDialogImpl(OpenFileDialogStruct& dialog);
  std::shared_ptr<saveFileDialogImpl> newSaveFileDialogImpl(SaveFileDialogStruct& dialog);

  App& app() const { return app_; }

 private:
  App& app_;
  platformFactory<messageDialogImpl, MessageDialog> messageFactory_;
  platformFactory<openFileDialogImpl, OpenFileDialogStruct> openFactory_;
  platformFactory<saveFileDialogImpl, SaveFileDialogStruct> saveFactory_;
};

}  // namespace tolvy::application

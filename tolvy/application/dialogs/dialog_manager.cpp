/*
 * Creates dialog records bound to this manager, along with the platform objects behind them. Each
 * record constructor receives *this. The new…Impl methods ask the matching platformFactory's Make
 * for an object, handing it a lambda that calls the macOS maker.
 */
#include "tolvy/application/dialogs/dialog_manager.hpp"

namespace tolvy::application {

std::shared_ptr<OpenFileDialogStruct> DialogManager::OpenFile() {
  return std::make_shared<OpenFileDialogStruct>(*this);
}

// SetOptions runs on the fresh record, so anything it sets overrides what construction set.
std::shared_ptr<OpenFileDialogStruct> DialogManager::OpenFileWithOptions(const OpenFileDialogOptions& options) {
  auto dialog = OpenFile();
  dialog->SetOptions(options);
  return dialog;
}

std::shared_ptr<SaveFileDialogStruct> DialogManager::SaveFile() {
  return std::make_shared<SaveFileDialogStruct>(*this);
}

std::shared_ptr<SaveFileDialogStruct> DialogManager::SaveFileWithOptions(const SaveFileDialogOptions& options) {
  auto dialog = SaveFile();
  dialog->SetOptions(options);
  return dialog;
}

std::shared_ptr<MessageDialog> DialogManager::Info() {
  // The four message kinds differ only in the DialogType given to the record.
  return std::make_shared<MessageDialog>(*this, DialogType::InfoDialogType);
}

std::shared_ptr<MessageDialog> DialogManager::Question() {
  return std::make_shared<MessageDialog>(*this, DialogType::QuestionDialogType);
}

std::shared_ptr<MessageDialog> DialogManager::Warning() {
  return std::make_shared<MessageDialog>(*this, DialogType::WarningDialogType);
}

std::shared_ptr<MessageDialog> DialogManager::Error() {
  return std::make_shared<MessageDialog>(*this, DialogType::ErrorDialogType);
}

// Each setter replaces only its own kind's factory; the other two are left untouched.
void DialogManager::setMessageDialogFactory(messageDialogFactory factory) { messageFactory_.Set(std::move(factory)); }

void DialogManager::setOpenFileDialogFactory(openFileDialogFactory factory) { openFactory_.Set(std::move(factory)); }

void DialogManager::setSaveFileDialogFactory(saveFileDialogFactory factory) { saveFactory_.Set(std::move(factory)); }

std::shared_ptr<messageDialogImpl> DialogManager::newDialogImpl(MessageDialog& dialog) {
  // The lambda only adapts newMacosDialog to the maker signature Make expects; the open and save
  // variants below do the same.
  return messageFactory_.Make(dialog, [](MessageDialog& d) { return newMacosDialog(d); });
}

std::shared_ptr<openFileDialogImpl> DialogManager::newOpenFileDialogImpl(OpenFileDialogStruct& dialog) {
  return openFactory_.Make(dialog, [](OpenFileDialogStruct& d) { return newMacosOpenFileDialog(d); });
}

std::shared_ptr<saveFileDialogImpl> DialogManager::newSaveFileDialogImpl(SaveFileDialogStruct& dialog) {
  return saveFactory_.Make(dialog, [](SaveFileDialogStruct& d) { return newMacosSaveFileDialog(d); });
}

}  // namespace tolvy::application

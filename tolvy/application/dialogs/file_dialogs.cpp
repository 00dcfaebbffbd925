/*
 * Fills and prompts the open-file and save-file records. Chainable setters write the settings that
 * the platform object reads at each show. A prompt is refused on the main thread. Otherwise it
 * takes a fresh dialog ID if its last panel released the old one, creates the platform object
 * through the DialogManager on first use, runs its show synchronously on the main thread, and then
 * blocks reading paths from the returned queue until the queue closes. idSpent_ records whether
 * the ID belongs to the record or to a running panel, and the destructor frees it only in the
 * first case.
 */
#include <string_view>

#include "tolvy/application/app/main_thread.hpp"
#include "tolvy/application/dialogs/dialog_manager.hpp"
#include "tolvy/application/dialogs/dialog_records.hpp"
#include "tolvy/base/mainthread.hpp"

namespace tolvy::application {
namespace {

// "  *.png " gives "*.png"; a string of only white space gives "".
std::string trimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const size_t first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(kSpace) - first + 1));
}

// The panel completes on the main thread, which hands the paths over one by one: a prompt there would wait
// for itself.
base::Error mainThreadPrompt() { return base::NewError("file dialogs cannot be prompted on the main thread"); }

// Shows the panel on the main thread and returns its queue, or the platform's error.
template <typename Impl>
base::Error showPanel(const std::shared_ptr<Impl>& impl, std::shared_ptr<DialogResultQueue>& queue) {
  // Runs show on the main thread and waits for it; the captured copy of impl keeps the platform
  // object alive for the call.
  auto [q, err] = InvokeSyncWithResultAndError([impl] { return impl->show(); });
  if (err) return err;
  // Turns a missing queue into an error, so callers can read from the queue without a null check.
  if (!q) return base::NewError("the file dialog gave no result queue");
  queue = std::move(q);
  return nullptr;
}

// Before a show: a record whose earlier panel released its ID takes a fresh one, which it holds until a
// panel takes it.
void takeFreshID(uint64_t& id, bool& spent) {
  if (!spent) return;
  // The new ID is the smallest free one, which may be the very one the last panel just released.
  id = getDialogID();
  spent = false;
}

}  // namespace

// Open-file dialog.

OpenFileDialogStruct::OpenFileDialogStruct(DialogManager& manager) : manager_(manager), id_(getDialogID()) {
  // Until changed, files can be chosen and directories created.
  settings_.CanChooseFiles = true;
  settings_.CanCreateDirectories = true;
}

OpenFileDialogStruct::~OpenFileDialogStruct() {
  if (!idSpent_) freeDialogID(id_);
}

// Each generated setter stores the flag and returns the record; shared_from_this throws
// std::bad_weak_ptr if the record is not owned by a shared_ptr.
#define TOLVY_OPEN_FLAG_SETTER(Name, Field)                                   \
  OpenFileDialogStruct::Ptr OpenFileDialogStruct::Name(bool value) { \
    settings_.Field = value;                                                  \
    return shared_from_this();                                                \
  }
TOLVY_OPEN_FLAG_SETTER(CanChooseFiles, CanChooseFiles)
TOLVY_OPEN_FLAG_SETTER(CanChooseDirectories, CanChooseDirectories)
TOLVY_OPEN_FLAG_SETTER(CanCreateDirectories, CanCreateDirectories)
TOLVY_OPEN_FLAG_SETTER(AllowsOtherFileTypes, AllowsOtherFileTypes)
TOLVY_OPEN_FLAG_SETTER(ShowHiddenFiles, ShowHiddenFiles)
TOLVY_OPEN_FLAG_SETTER(HideExtension, HideExtension)
TOLVY_OPEN_FLAG_SETTER(TreatsFilePackagesAsDirectories, TreatsFilePackagesAsDirectories)
TOLVY_OPEN_FLAG_SETTER(ResolvesAliases, ResolvesAliases)
TOLVY_OPEN_FLAG_SETTER(CanSelectHiddenExtension, CanSelectHiddenExtension)
#undef TOLVY_OPEN_FLAG_SETTER

OpenFileDialogStruct::Ptr OpenFileDialogStruct::AttachToWindow(std::shared_ptr<Window> window) {
  settings_.Window = std::move(window);
  return shared_from_this();
}

OpenFileDialogStruct::Ptr OpenFileDialogStruct::SetTitle(std::string title) {
  settings_.Title = std::move(title);
  return shared_from_this();
}

OpenFileDialogStruct::Ptr OpenFileDialogStruct::SetMessage(std::string message) {
  settings_.Message = std::move(message);
  return shared_from_this();
}

OpenFileDialogStruct::Ptr OpenFileDialogStruct::SetButtonText(std::string text) {
  settings_.ButtonText = std::move(text);
  return shared_from_this();
}

OpenFileDialogStruct::Ptr OpenFileDialogStruct::SetDirectory(std::string directory) {
  settings_.Directory = std::move(directory);
  return shared_from_this();
}

OpenFileDialogStruct::Ptr OpenFileDialogStruct::AddFilter(std::string_view displayName, std::string_view pattern) {
  // Duplicates are kept; the pattern is only trimmed here and is split into extensions at show.
  settings_.Filters.push_back({trimSpace(displayName), trimSpace(pattern)});
  return shared_from_this();
}

// Copies field by field, leaving the record's ID and platform object untouched.
void OpenFileDialogStruct::SetOptions(const OpenFileDialogOptions& options) {
  settings_.Title = options.Title;
  settings_.Message = options.Message;
  settings_.ButtonText = options.ButtonText;
  settings_.Directory = options.Directory;
  settings_.CanChooseDirectories = options.CanChooseDirectories;
  // Both false gives files true, directories alone gives files false, and files set stays true.
  settings_.CanChooseFiles = options.CanChooseFiles || !options.CanChooseDirectories;
  settings_.CanCreateDirectories = options.CanCreateDirectories;
  settings_.ShowHiddenFiles = options.ShowHiddenFiles;
  settings_.ResolvesAliases = options.ResolvesAliases;
  settings_.AllowsMultipleSelection = options.AllowsMultipleSelection;
  settings_.HideExtension = options.HideExtension;
  settings_.CanSelectHiddenExtension = options.CanSelectHiddenExtension;
  settings_.TreatsFilePackagesAsDirectories = options.TreatsFilePackagesAsDirectories;
  settings_.AllowsOtherFileTypes = options.AllowsOtherFileTypes;
  settings_.Filters = options.Filters;
  settings_.Window = options.Window;
}

base::Error OpenFileDialogStruct::show(std::shared_ptr<DialogResultQueue>& queue) {
  // Checked before the ID is touched, so a refused prompt leaves the record's ID as it was.
  if (base::IsMainThread()) return mainThreadPrompt();
  // The previous panel released this record's ID; by now it may be another record's.
  takeFreshID(id_, idSpent_);
  // Created on the first show and reused afterwards; it reads the settings afresh each time.
  if (!impl_) impl_ = manager_.newOpenFileDialogImpl(*this);
  // On failure idSpent_ stays false, so the record keeps the ID and its destructor frees it.
  if (base::Error err = showPanel(impl_, queue)) return err;
  // From here the panel holds the ID and releases it when it ends.
  idSpent_ = true;
  return nullptr;
}

std::pair<std::string, base::Error> OpenFileDialogStruct::PromptForSingleSelection() {
  // Set before the show because the platform reads the settings at each show; a later single
  // prompt thus undoes an earlier multiple one.
  settings_.AllowsMultipleSelection = false;
  std::shared_ptr<DialogResultQueue> queue;
  if (base::Error err = show(queue)) return {"", err};
  // The first path, or "" when the queue closes with none, as for a cancel.
  return {queue->ReceiveOrClosed().value_or(""), nullptr};
}

std::pair<std::vector<std::string>, base::Error> OpenFileDialogStruct::PromptForMultipleSelection() {
  settings_.AllowsMultipleSelection = true;
  std::shared_ptr<DialogResultQueue> queue;
  if (base::Error err = show(queue)) return {{}, err};
  std::vector<std::string> paths;
  while (auto path = queue->ReceiveOrClosed()) paths.push_back(std::move(*path));
  return {std::move(paths), nullptr};
}

// Save-file dialog.

SaveFileDialogStruct::SaveFileDialogStruct(DialogManager& manager) : manager_(manager), id_(getDialogID()) {
  // Until changed, directories can be created.
  settings_.CanCreateDirectories = true;
}

SaveFileDialogStruct::~SaveFileDialogStruct() {
  if (!idSpent_) freeDialogID(id_);
}

#define TOLVY_SAVE_FLAG_SETTER(Name, Field)                                   \
  SaveFileDialogStruct::Ptr SaveFileDialogStruct::Name(bool value) { \
    settings_.Field = value;                                                  \
    return shared_from_this();                                                \
  }
TOLVY_SAVE_FLAG_SETTER(CanCreateDirectories, CanCreateDirectories)
TOLVY_SAVE_FLAG_SETTER(ShowHiddenFiles, ShowHiddenFiles)
TOLVY_SAVE_FLAG_SETTER(CanSelectHiddenExtension, CanSelectHiddenExtension)
TOLVY_SAVE_FLAG_SETTER(HideExtension, HideExtension)
TOLVY_SAVE_FLAG_SETTER(TreatsFilePackagesAsDirectories, TreatsFilePackagesAsDirectories)
TOLVY_SAVE_FLAG_SETTER(AllowsOtherFileTypes, AllowOtherFileTypes)
#undef TOLVY_SAVE_FLAG_SETTER

SaveFileDialogStruct::Ptr SaveFileDialogStruct::SetMessage(std::string message) {
  settings_.Message = std::move(message);
  return shared_from_this();
}

SaveFileDialogStruct::Ptr SaveFileDialogStruct::SetDirectory(std::string directory) {
  settings_.Directory = std::move(directory);
  return shared_from_this();
}

SaveFileDialogStruct::Ptr SaveFileDialogStruct::SetFilename(std::string filename) {
  settings_.Filename = std::move(filename);
  return shared_from_this();
}

SaveFileDialogStruct::Ptr SaveFileDialogStruct::SetButtonText(std::string text) {
  settings_.ButtonText = std::move(text);
  return shared_from_this();
}

SaveFileDialogStruct::Ptr SaveFileDialogStruct::AttachToWindow(std::shared_ptr<Window> window) {
  settings_.Window = std::move(window);
  return shared_from_this();
}

SaveFileDialogStruct::Ptr SaveFileDialogStruct::AddFilter(std::string_view displayName, std::string_view pattern) {
  settings_.Filters.push_back({trimSpace(displayName), trimSpace(pattern)});
  return shared_from_this();
}

void SaveFileDialogStruct::SetOptions(const SaveFileDialogOptions& options) {
  // A whole copy, unlike the open record's: every field, Filters and Window included, is replaced
  // and no default is adjusted.
  settings_ = options;
}

std::pair<std::string, base::Error> SaveFileDialogStruct::PromptForSingleSelection() {
  // Follows the same order as OpenFileDialogStruct::show: main-thread check, fresh ID, platform
  // object on first use, show, then the ID passes to the panel.
  if (base::IsMainThread()) return {"", mainThreadPrompt()};
  takeFreshID(id_, idSpent_);
  if (!impl_) impl_ = manager_.newSaveFileDialogImpl(*this);
  std::shared_ptr<DialogResultQueue> queue;
  if (base::Error err = showPanel(impl_, queue)) return {"", err};
  idSpent_ = true;
  // The save panel sends exactly one value, "" for a cancel; value_or covers a queue closed
  // without one.
  return {queue->ReceiveOrClosed().value_or(""), nullptr};
}

}  // namespace tolvy::application

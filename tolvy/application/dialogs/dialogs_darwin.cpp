// The macOS dialogs: message dialogs as alerts, open and save panels, and the callbacks through which the
// native side answers by ID.
#include <map>
#include <mutex>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/main_thread.hpp"
#include "tolvy/application/dialogs/dialog_manager.hpp"
#include "tolvy/application/dialogs/dialogs_darwin_native.hpp"
#include "tolvy/application/windows/window.hpp"
#include "tolvy/base/panic.hpp"

namespace tolvy::application {
namespace {

using dialogResultCallback = std::function<void(int)>;

// showNow cuts the caller's list to this many buttons, and dialogRunModal reports only indices 0
// to 3 as answers, so the two limits go together.
constexpr size_t kMaxButtons = 4;

// Answer callbacks of shown message dialogs by callback ID; the mutex guards the map because a
// callback is copied out under it and run after it is released.
struct callbackTable {
  std::mutex mutex;
  std::map<int, dialogResultCallback> callbacks;
};

callbackTable& table() {
  // Allocated once and never deleted, so the table stays usable even while static objects are
  // being destroyed.
  static auto* t = new callbackTable;
  return *t;
}

// Pending panels by dialog ID; main thread only.
std::map<uint64_t, std::shared_ptr<DialogResultQueue>>& openFileResponses() {
  static auto* m = new std::map<uint64_t, std::shared_ptr<DialogResultQueue>>;
  return *m;
}

std::map<uint64_t, std::shared_ptr<DialogResultQueue>>& saveFileResponses() {
  static auto* m = new std::map<uint64_t, std::shared_ptr<DialogResultQueue>>;
  return *m;
}

// Takes the smallest ID not in the table, so IDs are reused once removed: with 0 and 2 taken, the
// next is 1.
int addDialogCallback(dialogResultCallback callback) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  int id = 0;
  while (t.callbacks.count(id) != 0) ++id;
  t.callbacks[id] = std::move(callback);
  return id;
}

void removeDialogCallback(int id) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  t.callbacks.erase(id);
}

// Info and Question share one alert style; the last return covers a value outside the enum.
int alertStyle(DialogType type) {
  switch (type) {
    case DialogType::InfoDialogType:
    case DialogType::QuestionDialogType:
      return 1;
    case DialogType::WarningDialogType:
      return 0;
    case DialogType::ErrorDialogType:
      return 2;
  }
  return 1;
}

// An empty text becomes none, which leaves the alert's or panel's own text in place, so an empty
// string cannot blank a default.
std::optional<std::string> toCString(const std::string& s) {
  if (s.empty()) return std::nullopt;
  return s;
}

void* nativeWindowOf(const std::shared_ptr<Window>& window) { return window ? window->NativeWindow() : nullptr; }

// Reports through the application when there is one, then panics in any case, so callers may use
// their lookup result right after the check.
[[noreturn]] void noChannel(const char* what) {
  if (App* app = globalApplication()) app->fatal("%s", what);
  base::Panic(what);
}

class macosDialog final : public messageDialogImpl {
 public:
  // weak_from_this is empty unless the record is already owned by a shared_ptr; then show finds
  // nothing and shows nothing.
  explicit macosDialog(MessageDialog& dialog) : dialog_(dialog.weak_from_this()) {}

  // A shown dialog lives until it is answered or dismissed, also when its caller lets go of it: the show
  // and then the answer's callback hold the record, and the record holds this object.
  void show() override {
    auto dialog = dialog_.lock();
    if (!dialog) return;
    // Returns before the alert appears; the captured pointer keeps the record alive until showNow
    // runs.
    InvokeAsync([this, dialog] { showNow(dialog); });
  }

 private:
  void showNow(const std::shared_ptr<MessageDialog>& dialog) {
    // Extra buttons are dropped from the record itself, so they are gone for later shows as well.
    if (dialog->Buttons.size() > kMaxButtons) dialog->Buttons.resize(kMaxButtons);
    if (nsDialog_) native::releaseDialog(nsDialog_);

    // A copy, so the error fallback below never writes the application's icon into the record.
    std::vector<uint8_t> icon = dialog->Icon;
    if (icon.empty() && dialog->DialogType == DialogType::ErrorDialogType) {
      if (App* app = globalApplication()) icon = app->Config().Icon;
    }
    void* parent = nativeWindowOf(dialog->AttachedWindow());
    nsDialog_ = native::createAlert(alertStyle(dialog->DialogType), toCString(dialog->Title),
                                    toCString(dialog->Message), icon.empty() ? nullptr : icon.data(), icon.size());

    // The alert's first button sits rightmost: adding the caller's buttons last to first keeps the caller's
    // order from left to right.
    std::vector<std::shared_ptr<Button>> reversed;
    for (auto it = dialog->Buttons.rbegin(); it != dialog->Buttons.rend(); ++it) {
      const std::shared_ptr<Button>& button = *it;
      // Null entries are skipped and left out of reversed, so the alert's button index still
      // matches a position in reversed: for [A, B, C] the alert gets C, B, A, and index 0 is C.
      if (!button) continue;
      native::alertAddButton(nsDialog_, button->Label, button->IsDefault, button->IsCancel);
      reversed.push_back(button);
    }
    // Registered before the alert runs, because a modal alert reports before dialogRunModal
    // returns.
    const int id = addDialogCallback([dialog, reversed = std::move(reversed)](int index) {
      if (index < 0) {
        // Stopped or aborted: nobody chose a button, so none runs.
        dialog->dismissed();
        return;
      }
      const size_t i = static_cast<size_t>(index);
      // Both bounds are checked since the record's list may have changed after showNow; a button
      // without a callback answers with nothing run.
      if (i < dialog->Buttons.size() && i < reversed.size() && reversed[i]->Callback) reversed[i]->Callback();
    });
    // Returns once a free-standing alert is answered, or at once for a sheet, whose answer comes
    // later through dialogCallback.
    native::dialogRunModal(nsDialog_, parent, id);
  }

  std::weak_ptr<MessageDialog> dialog_;
  native::NSAlert nsDialog_;
};

// Joins every filter's patterns into one list of extensions for the native panel, trimming each
// piece and dropping a leading "*."; display names are not passed on. Example: "*.png; *.jpg" and
// "txt" give "png;jpg;txt", and "*.png;" gives "png;" with an empty entry.
std::string filterString(const std::vector<FileFilter>& filters) {
  std::string out;
  for (const FileFilter& filter : filters) {
    std::string joined;
    size_t start = 0;
    bool first = true;
    while (true) {
      size_t end = filter.Pattern.find(';', start);
      std::string piece = filter.Pattern.substr(start, end == std::string::npos ? std::string::npos : end - start);
      const size_t b = piece.find_first_not_of(" \t\r\n");
      const size_t e = piece.find_last_not_of(" \t\r\n");
      piece = b == std::string::npos ? "" : piece.substr(b, e - b + 1);
      if (piece.size() >= 2 && piece.compare(0, 2, "*.") == 0) piece.erase(0, 2);
      if (!first) joined += ';';
      joined += piece;
      first = false;
      if (end == std::string::npos) break;
      start = end + 1;
    }
    if (!out.empty()) out += ';';
    out += joined;
  }
  return out;
}

class macosOpenFileDialog final : public openFileDialogImpl {
 public:
  explicit macosOpenFileDialog(OpenFileDialogStruct& dialog) : dialog_(dialog.weak_from_this()) {}

  DialogShowResult show() override {
    auto dialog = dialog_.lock();
    if (!dialog) return {nullptr, base::NewError("the open dialog is gone")};
    // Capacity 0, so each path the main thread sends is handed to the waiting prompt as it comes.
    auto queue = std::make_shared<DialogResultQueue>(0);
    // Registered before the panel starts, so the panel's answers can find it by ID.
    openFileResponses()[dialog->ID()] = queue;
    const OpenFileDialogOptions& s = dialog->Settings();
    // Positional initialisation: the order here must follow the fields of openPanelFlags.
    native::openPanelFlags flags{s.CanChooseFiles,  s.CanChooseDirectories, s.CanCreateDirectories,
                                 s.ShowHiddenFiles, s.AllowsMultipleSelection, s.ResolvesAliases,
                                 s.HideExtension,   s.TreatsFilePackagesAsDirectories, s.AllowsOtherFileTypes};
    // Returns before the panel ends; its paths arrive later through openFileDialogCallback and
    // openFileDialogCallbackEnd.
    native::showOpenFileDialog(static_cast<uint32_t>(dialog->ID()), flags, filterString(s.Filters),
                               toCString(s.Message), toCString(s.Directory), toCString(s.ButtonText),
                               nativeWindowOf(s.Window));
    return {queue, nullptr};
  }

 private:
  std::weak_ptr<OpenFileDialogStruct> dialog_;
};

class macosSaveFileDialog final : public saveFileDialogImpl {
 public:
  explicit macosSaveFileDialog(SaveFileDialogStruct& dialog) : dialog_(dialog.weak_from_this()) {}

  DialogShowResult show() override {
    auto dialog = dialog_.lock();
    if (!dialog) return {nullptr, base::NewError("the save dialog is gone")};
    auto queue = std::make_shared<DialogResultQueue>(0);
    saveFileResponses()[dialog->ID()] = queue;
    const SaveFileDialogOptions& s = dialog->Settings();
    native::savePanelFlags flags{s.CanCreateDirectories, s.ShowHiddenFiles, s.CanSelectHiddenExtension,
                                 s.HideExtension, s.TreatsFilePackagesAsDirectories, s.AllowOtherFileTypes};
    native::showSaveFileDialog(static_cast<uint32_t>(dialog->ID()), flags, toCString(s.Message),
                               toCString(s.Directory), toCString(s.ButtonText), toCString(s.Filename),
                               nativeWindowOf(s.Window));
    return {queue, nullptr};
  }

 private:
  std::weak_ptr<SaveFileDialogStruct> dialog_;
};

}  // namespace

void dialogCallback(int32_t callbackID, int32_t buttonIndex) {
  dialogResultCallback callback;
  {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.callbacks.find(callbackID);
    // An unknown callback ID is ignored.
    if (it == t.callbacks.end()) return;
    callback = it->second;
  }
  // The lock is free while the callback runs, so that it may show another dialog.
  callback(buttonIndex);
  // Removal comes after the call, so the ID stays taken while the callback runs and any dialog
  // registered meanwhile gets another.
  removeDialogCallback(callbackID);
}

void openFileDialogCallback(uint32_t dialogID, const std::string& path) {
  auto it = openFileResponses().find(dialogID);
  // A path for a panel with no pending queue ends the program.
  if (it == openFileResponses().end()) noChannel("No channel found for open file dialog");
  std::shared_ptr<DialogResultQueue> queue = it->second;
  queue->Send(path);
}

void openFileDialogCallbackEnd(uint32_t dialogID) {
  auto it = openFileResponses().find(dialogID);
  if (it == openFileResponses().end()) noChannel("No channel found for open file dialog");
  // Closing ends the prompt's receive loop; the entry is erased and the ID freed only after that.
  it->second->Close();
  openFileResponses().erase(it);
  freeDialogID(dialogID);
}

void saveFileDialogCallback(uint32_t dialogID, const std::optional<std::string>& path) {
  auto it = saveFileResponses().find(dialogID);
  if (it == saveFileResponses().end()) noChannel("No channel found for save file dialog");
  std::shared_ptr<DialogResultQueue> queue = it->second;
  queue->Send(path.value_or(""));
  queue->Close();
  saveFileResponses().erase(dialogID);
  freeDialogID(dialogID);
}

// Each factory returns an object that holds only a weak reference to its record, so the record
// must already be owned by a shared_ptr.
std::shared_ptr<messageDialogImpl> newMacosDialog(MessageDialog& dialog) {
  return std::make_shared<macosDialog>(dialog);
}

std::shared_ptr<openFileDialogImpl> newMacosOpenFileDialog(OpenFileDialogStruct& dialog) {
  return std::make_shared<macosOpenFileDialog>(dialog);
}

std::shared_ptr<saveFileDialogImpl> newMacosSaveFileDialog(SaveFileDialogStruct& dialog) {
  return std::make_shared<macosSaveFileDialog>(dialog);
}

}  // namespace tolvy::application

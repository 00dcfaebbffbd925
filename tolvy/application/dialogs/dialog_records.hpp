// The dialog records: message dialogs with labelled buttons, and the open-file and save-file dialogs. A
// record is filled through chainable setters by one task, then shown or prompted; the platform object behind
// it reads the record at every show.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tolvy/base/error.hpp"
#include "tolvy/base/queue.hpp"

namespace tolvy::application {

class DialogManager;
class Window;

enum class DialogType : int {
  InfoDialogType = 0,
  QuestionDialogType = 1,
  WarningDialogType = 2,
  ErrorDialogType = 3,
};

// One button of a message dialog.
class Button : public std::enable_shared_from_this<Button> {
 public:
  std::string Label;
  bool IsCancel = false;   // answers the Escape key
  bool IsDefault = false;  // answers the Return key
  std::function<void()> Callback;  // run on the main thread when the button is pressed; may be empty

  std::shared_ptr<Button> OnClick(std::function<void()> callback);
  // Marks this button only; others keep their marks.
  std::shared_ptr<Button> SetAsDefault();
  std::shared_ptr<Button> SetAsCancel();
};

struct MessageDialogOptions {
  application::DialogType DialogType = application::DialogType::InfoDialogType;
  std::string Title;
  std::string Message;
  std::vector<std::shared_ptr<Button>> Buttons;  // in the order the caller added them
  std::vector<uint8_t> Icon;                     // an image file; empty for none of the caller's own
};

class MessageDialog;

// The platform side of a message dialog.
class messageDialogImpl {
 public:
  virtual ~messageDialogImpl() = default;
  // Runs on the main thread. A free-standing dialog returns after the answer and its button's callback; a
  // sheet returns at once.
  virtual void show() = 0;
};

class MessageDialog : public MessageDialogOptions, public std::enable_shared_from_this<MessageDialog> {
 public:
  MessageDialog(DialogManager& manager, application::DialogType type) : manager_(manager) { DialogType = type; }

  std::shared_ptr<MessageDialog> SetTitle(std::string title);
  std::shared_ptr<MessageDialog> SetMessage(std::string message);
  std::shared_ptr<MessageDialog> SetIcon(std::vector<uint8_t> icon);
  // Appends a button with the label and no marks, and returns it.
  std::shared_ptr<Button> AddButton(std::string label);
  // Replaces the whole list.
  std::shared_ptr<MessageDialog> AddButtons(std::vector<std::shared_ptr<Button>> buttons);
  std::shared_ptr<MessageDialog> AttachToWindow(std::shared_ptr<Window> window);
  // Clears the default mark on every listed button, then marks the given one (listed or not).
  std::shared_ptr<MessageDialog> SetDefaultButton(const std::shared_ptr<Button>& button);
  std::shared_ptr<MessageDialog> SetCancelButton(const std::shared_ptr<Button>& button);
  // Called on the main thread when the dialog goes away without an answer (its window closed, a response
  // that is none of its buttons, the platform failed), so that whoever waits for an answer stops waiting.
  std::shared_ptr<MessageDialog> OnDismiss(std::function<void()> callback);
  // Shows the dialog on the main thread and waits for the platform's show.
  void Show();

  std::shared_ptr<Window> AttachedWindow() const { return window_; }
  // The platform side: the dialog went away unanswered. Main thread.
  void dismissed();

 private:
  DialogManager& manager_;
  std::shared_ptr<Window> window_;
  std::function<void()> onDismiss_;
  std::shared_ptr<messageDialogImpl> impl_;
};

struct FileFilter {
  std::string DisplayName;
  std::string Pattern;  // patterns separated by ";", usually "*.ext"

  bool operator==(const FileFilter&) const = default;
};

struct OpenFileDialogOptions {
  bool CanChooseDirectories = false;
  bool CanChooseFiles = false;
  bool CanCreateDirectories = false;
  bool ShowHiddenFiles = false;
  bool ResolvesAliases = false;
  bool AllowsMultipleSelection = false;
  bool HideExtension = false;
  bool CanSelectHiddenExtension = false;
  bool TreatsFilePackagesAsDirectories = false;
  bool AllowsOtherFileTypes = false;
  std::vector<FileFilter> Filters;
  std::shared_ptr<application::Window> Window;
  std::string Title;
  std::string Message;
  std::string ButtonText;
  std::string Directory;
};

struct SaveFileDialogOptions {
  bool CanCreateDirectories = false;
  bool ShowHiddenFiles = false;
  bool CanSelectHiddenExtension = false;
  bool AllowOtherFileTypes = false;
  bool HideExtension = false;
  bool TreatsFilePackagesAsDirectories = false;
  std::string Title;
  std::string Message;
  std::string Directory;
  std::string Filename;
  std::string ButtonText;
  std::vector<FileFilter> Filters;
  std::shared_ptr<application::Window> Window;
};

// The queue a file dialog answers on: capacity 0, one value per chosen path, then closed.
using DialogResultQueue = base::BoundedQueue<std::string>;
using DialogShowResult = std::pair<std::shared_ptr<DialogResultQueue>, base::Error>;

class OpenFileDialogStruct;
class SaveFileDialogStruct;

// The platform side of a file dialog. show runs on the main thread, starts the panel without waiting for it
// and returns the result queue. When the panel ends, the platform sends the chosen paths (open: one value
// each, none when cancelled; save: exactly one, "" when cancelled), then closes the queue, forgets it and
// releases the dialog's ID (freeDialogID).
class openFileDialogImpl {
 public:
  virtual ~openFileDialogImpl() = default;
  virtual DialogShowResult show() = 0;
};

class saveFileDialogImpl {
 public:
  virtual ~saveFileDialogImpl() = default;
  virtual DialogShowResult show() = 0;
};

class OpenFileDialogStruct : public std::enable_shared_from_this<OpenFileDialogStruct> {
 public:
  explicit OpenFileDialogStruct(DialogManager& manager);
  // Releases the ID unless a panel holds it (the panel releases it when it ends).
  ~OpenFileDialogStruct();
  OpenFileDialogStruct(const OpenFileDialogStruct&) = delete;
  OpenFileDialogStruct& operator=(const OpenFileDialogStruct&) = delete;

  using Ptr = std::shared_ptr<OpenFileDialogStruct>;
  Ptr CanChooseFiles(bool value);
  Ptr CanChooseDirectories(bool value);
  Ptr CanCreateDirectories(bool value);
  Ptr AllowsOtherFileTypes(bool value);
  Ptr ShowHiddenFiles(bool value);
  Ptr HideExtension(bool value);
  Ptr TreatsFilePackagesAsDirectories(bool value);
  Ptr ResolvesAliases(bool value);
  Ptr CanSelectHiddenExtension(bool value);
  Ptr AttachToWindow(std::shared_ptr<Window> window);
  Ptr SetTitle(std::string title);
  Ptr SetMessage(std::string message);
  Ptr SetButtonText(std::string text);
  Ptr SetDirectory(std::string directory);
  // Appends a filter, display name and pattern trimmed of white space.
  Ptr AddFilter(std::string_view displayName, std::string_view pattern);
  // Copies the options; with neither files nor directories choosable, files are.
  void SetOptions(const OpenFileDialogOptions& options);

  // Waits for the panel (never call on the main thread): the chosen path, or "" when cancelled.
  std::pair<std::string, base::Error> PromptForSingleSelection();
  // The chosen paths in order; empty when cancelled.
  std::pair<std::vector<std::string>, base::Error> PromptForMultipleSelection();

  uint64_t ID() const { return id_; }
  // The settings as the panel reads them.
  const OpenFileDialogOptions& Settings() const { return settings_; }

 private:
  base::Error show(std::shared_ptr<DialogResultQueue>& queue);

  DialogManager& manager_;
  uint64_t id_;
  // Whether a panel has taken the ID (it releases it when done); until then the record holds it.
  bool idSpent_ = false;
  OpenFileDialogOptions settings_;
  std::shared_ptr<openFileDialogImpl> impl_;
};

class SaveFileDialogStruct : public std::enable_shared_from_this<SaveFileDialogStruct> {
 public:
  explicit SaveFileDialogStruct(DialogManager& manager);
  // Releases the ID unless a panel holds it (the panel releases it when it ends).
  ~SaveFileDialogStruct();
  SaveFileDialogStruct(const SaveFileDialogStruct&) = delete;
  SaveFileDialogStruct& operator=(const SaveFileDialogStruct&) = delete;

  using Ptr = std::shared_ptr<SaveFileDialogStruct>;
  Ptr CanCreateDirectories(bool value);
  Ptr ShowHiddenFiles(bool value);
  Ptr CanSelectHiddenExtension(bool value);
  Ptr HideExtension(bool value);
  Ptr TreatsFilePackagesAsDirectories(bool value);
  Ptr AllowsOtherFileTypes(bool value);
  Ptr SetMessage(std::string message);
  Ptr SetDirectory(std::string directory);
  Ptr SetFilename(std::string filename);
  Ptr SetButtonText(std::string text);
  Ptr AttachToWindow(std::shared_ptr<Window> window);
  Ptr AddFilter(std::string_view displayName, std::string_view pattern);
  void SetOptions(const SaveFileDialogOptions& options);

  // Waits for the panel (never call on the main thread): the chosen path, or "" when cancelled.
  std::pair<std::string, base::Error> PromptForSingleSelection();

  uint64_t ID() const { return id_; }
  const SaveFileDialogOptions& Settings() const { return settings_; }

 private:
  DialogManager& manager_;
  uint64_t id_;
  bool idSpent_ = false;
  SaveFileDialogOptions settings_;
  std::shared_ptr<saveFileDialogImpl> impl_;
};

// Dialog IDs: the smallest free one, and its release. Any thread.
uint64_t getDialogID();
void freeDialogID(uint64_t id);

}  // namespace tolvy::application

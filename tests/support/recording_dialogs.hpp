// Platform dialogs for tests: every show is recorded with what the native dialog would display, and the
// test answers it as the user would. A free-standing message dialog waits in a nested main loop until it is
// answered, as a modal alert does; a sheet returns at once. File panels keep the result-queue contract:
// each chosen path is handed over on the main thread, then the queue is closed and the dialog's ID freed.
// Install with RecordingDialogs::Install before any dialog is shown.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/dialogs/dialog_manager.hpp"

namespace tolvy::tests {

// One show of a message dialog.
struct ShownMessageDialog {
  application::DialogType type = application::DialogType::InfoDialogType;
  std::string title;
  std::string message;
  std::vector<std::string> buttons;  // labels in the caller's order
  bool sheet = false;                // attached to a window
  uint32_t windowID = 0;             // the window's ID for a sheet
  bool onMainThread = false;
  bool answered = false;             // pressed or gone away
};

// One show of an open or save panel.
struct ShownPanel {
  uint64_t id = 0;
  application::OpenFileDialogOptions open;  // open panels
  application::SaveFileDialogOptions save;  // save panels
  bool onMainThread = false;
  bool done = false;  // answered, queue closed, ID freed
};

class RecordingDialogs : public std::enable_shared_from_this<RecordingDialogs> {
 public:
  static std::shared_ptr<RecordingDialogs> Install(application::App& app);

  // Message dialogs: shows so far, one by index, waiting (with a deadline) until n shows happened.
  size_t MessageShows() const;
  ShownMessageDialog Message(size_t show) const;
  bool WaitForMessages(size_t n) const;
  // The user presses a button (index in the caller's order) of a show: its callback runs on the main
  // thread and a free-standing dialog closes. Returns once done.
  void Press(size_t show, size_t button);
  // The dialog of a show goes away without an answer (its window closed, say).
  void Dismiss(size_t show);

  // Open and save panels, one entry per show.
  size_t OpenPanels() const;
  ShownPanel OpenPanel(size_t show) const;
  bool WaitForOpenPanels(size_t n) const;
  // The user chooses paths (none: cancels). Returns once the queue is closed and the ID freed.
  void Choose(size_t show, std::vector<std::string> paths);
  size_t SavePanels() const;
  ShownPanel SavePanel(size_t show) const;
  bool WaitForSavePanels(size_t n) const;
  // The user saves to path ("" : cancels).
  void ChooseSave(size_t show, std::string path);
  // The next panel shows fail with err (none again: they open).
  void FailPanels(base::Error err);

  // Platform side (main thread).
  void showMessage(const std::shared_ptr<application::MessageDialog>& dialog);
  application::DialogShowResult showOpen(application::OpenFileDialogStruct& dialog);
  application::DialogShowResult showSave(application::SaveFileDialogStruct& dialog);

 private:
  struct messageShow {
    ShownMessageDialog shown;
    std::weak_ptr<application::MessageDialog> dialog;
  };
  struct panelShow {
    ShownPanel shown;
    std::shared_ptr<application::DialogResultQueue> queue;
  };
  // Sends the paths, closes the queue and frees the ID: the panel's completion, on the main thread.
  void complete(panelShow& show, const std::vector<std::string>& paths);
  // Marks a message show answered; whether it was open.
  bool answer(size_t show, std::shared_ptr<application::MessageDialog>& dialog, bool& sheet);

  mutable std::mutex mu_;
  std::vector<messageShow> messages_;
  std::vector<panelShow> opens_;
  std::vector<panelShow> saves_;
  base::Error failPanels_;
};

}  // namespace tolvy::tests

/*
 * Stands in for the platform's message dialogs and file panels: Install points the app's dialog
 * factories at small impl objects whose show calls forward to one RecordingDialogs. Each show is
 * appended under mu_ to a vector that tests read by index and answer through Press, Dismiss,
 * Choose or ChooseSave, whose work runs on the main thread through the Driver. A free-standing
 * message dialog spins a nested main loop that Press or Dismiss stops, while a sheet returns at
 * once. Panels hand back an empty result queue that complete later fills and closes.
 */
#include "tests/support/recording_dialogs.hpp"


#include "tolvy/application/windows/window.hpp"
#include "tolvy/base/mainthread.hpp"
#include "tolvy/toolkit/driver/driver.hpp"
#include "tolvy/toolkit/runloop.hpp"

namespace tolvy::tests {
namespace {

using application::DialogShowResult;
using application::DialogResultQueue;

// Holds both the recorder and the dialog weakly, so it keeps neither alive; show does nothing once
// either is gone.
class recordingMessageDialog final : public application::messageDialogImpl {
 public:
  recordingMessageDialog(std::weak_ptr<RecordingDialogs> owner, std::weak_ptr<application::MessageDialog> dialog)
      : owner_(std::move(owner)), dialog_(std::move(dialog)) {}
  void show() override {
    auto owner = owner_.lock();
    auto dialog = dialog_.lock();
    if (owner && dialog) owner->showMessage(dialog);
  }

 private:
  std::weak_ptr<RecordingDialogs> owner_;
  std::weak_ptr<application::MessageDialog> dialog_;
};

class recordingOpenPanel final : public application::openFileDialogImpl {
 public:
  recordingOpenPanel(std::weak_ptr<RecordingDialogs> owner, application::OpenFileDialogStruct& dialog)
      : owner_(std::move(owner)), dialog_(dialog) {}
  DialogShowResult show() override {
    auto owner = owner_.lock();
    // A recorder already released fails the show with an error instead of recording it.
    if (!owner) return {nullptr, base::NewError("no recording dialogs")};
    return owner->showOpen(dialog_);
  }

 private:
  std::weak_ptr<RecordingDialogs> owner_;
  application::OpenFileDialogStruct& dialog_;  // the record owns this object
};

class recordingSavePanel final : public application::saveFileDialogImpl {
 public:
  recordingSavePanel(std::weak_ptr<RecordingDialogs> owner, application::SaveFileDialogStruct& dialog)
      : owner_(std::move(owner)), dialog_(dialog) {}
  DialogShowResult show() override {
    auto owner = owner_.lock();
    if (!owner) return {nullptr, base::NewError("no recording dialogs")};
    return owner->showSave(dialog_);
  }

 private:
  std::weak_ptr<RecordingDialogs> owner_;
  application::SaveFileDialogStruct& dialog_;
};

}  // namespace

// The factories capture only a weak pointer, so the test must keep the returned pointer for as
// long as dialogs should be recorded.
std::shared_ptr<RecordingDialogs> RecordingDialogs::Install(application::App& app) {
  auto dialogs = std::make_shared<RecordingDialogs>();
  std::weak_ptr<RecordingDialogs> weak = dialogs;
  app.Dialog.setMessageDialogFactory([weak](application::MessageDialog& d) {
    return std::make_shared<recordingMessageDialog>(weak, d.weak_from_this());
  });
  app.Dialog.setOpenFileDialogFactory(
      [weak](application::OpenFileDialogStruct& d) { return std::make_shared<recordingOpenPanel>(weak, d); });
  app.Dialog.setSaveFileDialogFactory(
      [weak](application::SaveFileDialogStruct& d) { return std::make_shared<recordingSavePanel>(weak, d); });
  return dialogs;
}

void RecordingDialogs::showMessage(const std::shared_ptr<application::MessageDialog>& dialog) {
  messageShow show;
  show.dialog = dialog;
  show.shown.type = dialog->DialogType;
  show.shown.title = dialog->Title;
  show.shown.message = dialog->Message;
  // A null button is kept as an empty label so indexes stay in the caller's order, matching Press.
  for (const auto& b : dialog->Buttons) show.shown.buttons.push_back(b ? b->Label : "");
  auto window = dialog->AttachedWindow();
  show.shown.sheet = window != nullptr;
  show.shown.windowID = window ? window->ID() : 0;
  // Lets tests check that the platform call ran on the main thread.
  show.shown.onMainThread = base::IsMainThread();
  // Taken with the push under the lock, so the later answer check names this show even when
  // dialogs shown during the nested loop are appended after it (this one 0, a nested one 1).
  size_t index;
  {
    std::lock_guard lock(mu_);
    index = messages_.size();
    messages_.push_back(std::move(show));
  }
  if (window) return;  // a sheet: the answer comes later
  // Modal: a nested loop until the answer stops it. A loop stopped for another reason closes the dialog
  // unanswered.
  toolkit::RunMain();
  std::shared_ptr<application::MessageDialog> unanswered;
  bool sheet = false;
  // answer succeeds only if neither Press nor Dismiss marked the show first; then the dialog, if
  // still alive, is told it was dismissed.
  if (answer(index, unanswered, sheet) && unanswered) unanswered->dismissed();
}

bool RecordingDialogs::answer(size_t show, std::shared_ptr<application::MessageDialog>& dialog, bool& sheet) {
  std::lock_guard lock(mu_);
  // An index never shown, or a show already answered, yields false, so each show is answered at
  // most once.
  if (show >= messages_.size() || messages_[show].shown.answered) return false;
  messages_[show].shown.answered = true;
  // Null when the dialog has been destroyed; callers then skip it but still end the nested loop.
  dialog = messages_[show].dialog.lock();
  sheet = messages_[show].shown.sheet;
  return true;
}

void RecordingDialogs::Press(size_t show, size_t button) {
  toolkit::Driver::OnMain([&] {
    std::shared_ptr<application::MessageDialog> dialog;
    bool sheet = false;
    if (!answer(show, dialog, sheet)) return;
    // An expired dialog, an out-of-range index, a null button or an empty callback each skip the
    // callback, while the show stays answered.
    if (dialog && button < dialog->Buttons.size() && dialog->Buttons[button] && dialog->Buttons[button]->Callback) {
      auto callback = dialog->Buttons[button]->Callback;
      callback();
    }
    // Ends the nested RunMain that showMessage started for a free-standing dialog; a sheet has no
    // loop to stop.
    if (!sheet) toolkit::StopMain();
  });
}

void RecordingDialogs::Dismiss(size_t show) {
  toolkit::Driver::OnMain([&] {
    std::shared_ptr<application::MessageDialog> dialog;
    bool sheet = false;
    if (!answer(show, dialog, sheet)) return;
    if (dialog) dialog->dismissed();
    if (!sheet) toolkit::StopMain();
  });
}

size_t RecordingDialogs::MessageShows() const {
  std::lock_guard lock(mu_);
  return messages_.size();
}

ShownMessageDialog RecordingDialogs::Message(size_t show) const {
  std::lock_guard lock(mu_);
  return show < messages_.size() ? messages_[show].shown : ShownMessageDialog{};
}

// False means fewer than n shows had happened when WaitFor's deadline passed.
bool RecordingDialogs::WaitForMessages(size_t n) const {
  return toolkit::Driver::WaitFor([&] { return MessageShows() >= n; });
}

DialogShowResult RecordingDialogs::showOpen(application::OpenFileDialogStruct& dialog) {
  std::lock_guard lock(mu_);
  // While a failure is set, every show returns it and nothing is recorded or queued.
  if (failPanels_) return {nullptr, failPanels_};
  panelShow show;
  show.shown.id = dialog.ID();
  show.shown.open = dialog.Settings();
  show.shown.onMainThread = base::IsMainThread();
  // Returned empty; the caller reads it until complete sends the chosen paths and closes it.
  show.queue = std::make_shared<DialogResultQueue>(0);
  opens_.push_back(show);
  return {show.queue, nullptr};
}

DialogShowResult RecordingDialogs::showSave(application::SaveFileDialogStruct& dialog) {
  std::lock_guard lock(mu_);
  if (failPanels_) return {nullptr, failPanels_};
  panelShow show;
  show.shown.id = dialog.ID();
  show.shown.save = dialog.Settings();
  show.shown.onMainThread = base::IsMainThread();
  show.queue = std::make_shared<DialogResultQueue>(0);
  saves_.push_back(show);
  return {show.queue, nullptr};
}

// Runs on a copy that shares the queue, outside mu_, so a Send that waits does not hold up
// recorder calls needing the lock.
void RecordingDialogs::complete(panelShow& show, const std::vector<std::string>& paths) {
  // Each send waits for the prompt to take the value, on the main thread as the panel's completion does.
  for (const auto& path : paths) show.queue->Send(path);
  show.queue->Close();
  application::freeDialogID(show.shown.id);
}

void RecordingDialogs::Choose(size_t index, std::vector<std::string> paths) {
  toolkit::Driver::OnMain([&] {
    panelShow show;
    {
      std::lock_guard lock(mu_);
      // Marking done under the lock before completing means a second Choose for the same show
      // returns without sending.
      if (index >= opens_.size() || opens_[index].shown.done) return;
      opens_[index].shown.done = true;
      show = opens_[index];
    }
    complete(show, paths);
  });
}

void RecordingDialogs::ChooseSave(size_t index, std::string path) {
  toolkit::Driver::OnMain([&] {
    panelShow show;
    {
      std::lock_guard lock(mu_);
      if (index >= saves_.size() || saves_[index].shown.done) return;
      saves_[index].shown.done = true;
      show = saves_[index];
    }
    // The one path is sent even when it is empty; the queue then closes.
    complete(show, {path});
  });
}

size_t RecordingDialogs::OpenPanels() const {
  std::lock_guard lock(mu_);
  return opens_.size();
}

ShownPanel RecordingDialogs::OpenPanel(size_t show) const {
  std::lock_guard lock(mu_);
  return show < opens_.size() ? opens_[show].shown : ShownPanel{};
}

bool RecordingDialogs::WaitForOpenPanels(size_t n) const {
  return toolkit::Driver::WaitFor([&] { return OpenPanels() >= n; });
}

size_t RecordingDialogs::SavePanels() const {
  std::lock_guard lock(mu_);
  return saves_.size();
}

ShownPanel RecordingDialogs::SavePanel(size_t show) const {
  std::lock_guard lock(mu_);
  return show < saves_.size() ? saves_[show].shown : ShownPanel{};
}

bool RecordingDialogs::WaitForSavePanels(size_t n) const {
  return toolkit::Driver::WaitFor([&] { return SavePanels() >= n; });
}

void RecordingDialogs::FailPanels(base::Error err) {
  std::lock_guard lock(mu_);
  failPanels_ = std::move(err);
}

}  // namespace tolvy::tests

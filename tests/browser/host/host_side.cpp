/*
 * Lets a browser test watch and drive the host side of the application: it records the files
 * dropped on each registered window, the errors reported to it and the custom events of the names
 * it listens for, and it presses message dialogs and answers open panels. All records live under
 * mu_, and each new one is announced on changed_. The Wait methods block until n records exist or
 * kWait passes, then return whatever there is.
 */
#include "tests/browser/host/host_side.hpp"

#include <chrono>

#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/application/windows/window_event.hpp"
#include "tolvy/events/events.hpp"

namespace tolvy::tests::browser {
namespace {

using namespace std::chrono_literals;

// How long a read waits for what a test expects; it returns what there is at the deadline.
constexpr auto kWait = 10s;

// Gives the name that PressDialog reports. Any value other than the four listed gives "unknown".
constexpr const char* dialogTypeName(application::DialogType type) {
  switch (type) {
    case application::DialogType::InfoDialogType: return "info";
    case application::DialogType::QuestionDialogType: return "question";
    case application::DialogType::WarningDialogType: return "warning";
    case application::DialogType::ErrorDialogType: return "error";
  }
  return "unknown";
}

}  // namespace

// A later window with the same name replaces the earlier one in windows_. Each drop is recorded as
// {window, files, target}, and files or target stays null when the event's context lacks it.
void HostSide::AddWindow(const std::shared_ptr<application::WebviewWindow>& window) {
  const std::string name = window->Name();
  window->OnWindowEvent(events::Common::WindowFilesDropped,
                        [this, name](const std::shared_ptr<application::WindowEvent>& e) {
                          base::JSON drop = {{"window", name}, {"files", nullptr}, {"target", nullptr}};
                          if (auto files = e->Context()->DroppedFiles()) drop["files"] = *files;
                          if (auto t = e->Context()->DropTargetDetails()) {
                            drop["target"] = {{"x", t->X}, {"y", t->Y}, {"id", t->ElementID},
                                              {"classList", t->ClassList}, {"attributes", t->Attributes}};
                          }
                          {
                            std::lock_guard lock(mu_);
                            drops_.push_back(std::move(drop));
                          }
                          // Notified after the lock is released, so a woken waiter can take mu_ at
                          // once.
                          changed_.notify_all();
                        });
  std::lock_guard lock(mu_);
  windows_[name] = window;
}

void HostSide::RecordError(const base::Error& err) {
  {
    std::lock_guard lock(mu_);
    errors_.push_back(err.Message());
  }
  changed_.notify_all();
}

std::shared_ptr<application::WebviewWindow> HostSide::window(const std::string& name) const {
  std::lock_guard lock(mu_);
  auto it = windows_.find(name);
  // An entry whose window is gone yields null, as an unknown name does.
  return it == windows_.end() ? nullptr : it->second.lock();
}

std::vector<std::string> HostSide::WindowCalls(const std::string& name, const std::string& op) const {
  std::vector<std::string> calls;
  auto w = window(name);
  // Without a platform or a matching recording window, the result is empty. Otherwise each call is
  // shown as op(args), for example "SetTitle(x)".
  std::shared_ptr<RecordingWindow> platform = w && platform_ ? platform_->For(w->ID()) : nullptr;
  if (!platform) return calls;
  for (const PlatformCall& call : platform->CallsOf(op)) calls.push_back(call.op + "(" + call.args + ")");
  return calls;
}

std::vector<std::string> HostSide::WaitErrors(size_t n) {
  std::unique_lock lock(mu_);
  // The wait also ends at the deadline, so the result may hold fewer than n errors.
  changed_.wait_for(lock, kWait, [&] { return errors_.size() >= n; });
  return errors_;
}

void HostSide::Listen(const std::string& name) {
  {
    std::lock_guard lock(mu_);
    // A repeated name is ignored, so each name gets only one handler. Its list starts as an empty
    // array, so WaitHeard returns [] before anything is heard.
    if (!listening_.insert(name).second) return;
    heard_[name] = base::JSON::array();
  }
  // Registered outside the lock because the handler takes mu_ itself.
  application::globalApplication()->Event.On(name, [this, name](const std::shared_ptr<const application::CustomEvent>& e) {
    {
      std::lock_guard lock(mu_);
      heard_[name].push_back({{"sender", e->Sender}, {"data", e->Data}});
    }
    changed_.notify_all();
  });
}

base::JSON HostSide::WaitHeard(const std::string& name, size_t n) {
  std::unique_lock lock(mu_);
  changed_.wait_for(lock, kWait, [&] { return heard_[name].size() >= n; });
  return heard_[name];
}

bool HostSide::DropFiles(const std::string& name, const std::vector<std::string>& files, int x, int y) {
  auto w = window(name);
  if (!w) return false;
  // Returning true means the drop was only started; the resulting record arrives through
  // WaitDrops.
  w->InitiateFrontendDropProcessing(files, x, y);
  return true;
}

bool HostSide::DragFeedback(const std::string& name, const std::string& kind, int x, int y) {
  auto w = window(name);
  if (!w) return false;
  if (kind == "enter") {
    w->HandleDragEnter();
  } else if (kind == "over") {
    w->HandleDragOver(x, y);
  } else if (kind == "leave") {
    w->HandleDragLeave();
  } else {
    // An unknown kind does nothing and reports false.
    return false;
  }
  return true;
}

base::JSON HostSide::WaitDrops(size_t n) {
  std::unique_lock lock(mu_);
  changed_.wait_for(lock, kWait, [&] { return drops_.size() >= n; });
  return drops_;
}

base::JSON HostSide::PressDialog(const std::string& label) {
  if (!dialogs_) return nullptr;
  std::optional<size_t> show;
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  // Looks for the last unanswered message dialog. For example, with show 0 answered and show 1
  // open, it picks 1. When none is open, it waits for one more show and then scans again until the
  // deadline.
  while (!show && std::chrono::steady_clock::now() < deadline) {
    for (size_t i = 0; i < dialogs_->MessageShows(); ++i) {
      if (!dialogs_->Message(i).answered) show = i;
    }
    if (!show) dialogs_->WaitForMessages(dialogs_->MessageShows() + 1);
  }
  if (!show) return nullptr;
  const ShownMessageDialog shown = dialogs_->Message(*show);
  size_t button = shown.buttons.size();
  for (size_t i = 0; i < shown.buttons.size(); ++i) {
    if (shown.buttons[i] == label) button = i;
  }
  // When no button carries the label, nothing is pressed and the result is null.
  if (button == shown.buttons.size()) return nullptr;
  dialogs_->Press(*show, button);
  return {{"type", dialogTypeName(shown.type)}, {"title", shown.title}, {"message", shown.message},
          {"buttons", shown.buttons}, {"sheet", shown.sheet}};
}

base::JSON HostSide::ChooseFiles(const std::vector<std::string>& paths) {
  if (!dialogs_) return nullptr;
  std::optional<size_t> show;
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (!show && std::chrono::steady_clock::now() < deadline) {
    for (size_t i = 0; i < dialogs_->OpenPanels(); ++i) {
      if (!dialogs_->OpenPanel(i).done) show = i;
    }
    // Waits for one more open panel, as PressDialog waits for messages.
    if (!show) dialogs_->WaitForOpenPanels(dialogs_->OpenPanels() + 1);
  }
  if (!show) return nullptr;
  const bool multiple = dialogs_->OpenPanel(*show).open.AllowsMultipleSelection;
  dialogs_->Choose(*show, paths);
  // Tells the test whether the panel that was answered allowed more than one file.
  return multiple;
}

}  // namespace tolvy::tests::browser

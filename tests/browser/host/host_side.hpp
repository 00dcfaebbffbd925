// What the browser tests read from the back end and the native parts they play, for the test service: the
// platform calls each window received, errors through the application's error path, events heard by
// back-end listeners, file drops reaching a window's listeners, the dialogs shown (answered here as the
// user would), the opener, the pasteboard and whether the application is hidden.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/recording_dialogs.hpp"
#include "tests/support/recording_window.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/base/json.hpp"

namespace tolvy::tests::browser {

class HostSide {
 public:
  // Before the application runs: its recording windows and dialogs (none: no dialogs are answered).
  void Attach(std::shared_ptr<RecordingPlatform> platform, std::shared_ptr<RecordingDialogs> dialogs) {
    platform_ = std::move(platform);
    dialogs_ = std::move(dialogs);
  }

  // The host's windows by name, and the application's error path (its ErrorHandler option).
  void AddWindow(const std::shared_ptr<application::WebviewWindow>& window);
  void RecordError(const base::Error& err);

  // The calls named op that the named window received on its platform side, each "op(arguments)".
  std::vector<std::string> WindowCalls(const std::string& window, const std::string& op) const;
  // Errors reported so far, waiting up to 10 s until there are at least n.
  std::vector<std::string> WaitErrors(size_t n);

  // A back-end listener for name (added once); the emissions it heard as {sender, data}, waiting up to 10 s
  // until there are at least n.
  void Listen(const std::string& name);
  base::JSON WaitHeard(const std::string& name, size_t n);

  // The native side hands files to the window's drop processing at a point, or plays the drag feedback
  // ("enter", "over" at x, y, "leave"); false for an unknown window or kind.
  bool DropFiles(const std::string& window, const std::vector<std::string>& files, int x, int y);
  bool DragFeedback(const std::string& window, const std::string& kind, int x, int y);
  // The drops that reached a window's WindowFilesDropped listener, waiting up to 10 s for at least n.
  base::JSON WaitDrops(size_t n);

  // Waits up to 10 s for a message dialog not yet answered, presses the button labelled label and returns
  // what it showed ({type, title, message, buttons, sheet}); null when none came or no button has the label.
  base::JSON PressDialog(const std::string& label);
  // Waits up to 10 s for an open panel not yet answered and chooses paths; returns whether it allowed
  // several, null when none came.
  base::JSON ChooseFiles(const std::vector<std::string>& paths);

 private:
  std::shared_ptr<application::WebviewWindow> window(const std::string& name) const;

  std::shared_ptr<RecordingPlatform> platform_;
  std::shared_ptr<RecordingDialogs> dialogs_;
  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::map<std::string, std::weak_ptr<application::WebviewWindow>> windows_;
  std::vector<std::string> errors_;
  std::set<std::string> listening_;
  std::map<std::string, base::JSON> heard_;
  base::JSON drops_ = base::JSON::array();
};

}  // namespace tolvy::tests::browser

#include "tolvy/internal/browser/browser.hpp"

#include <utility>
#include <vector>

#include "tolvy/base/go.hpp"
#include "tolvy/base/sprintf.hpp"

namespace tolvy::internal::browser {

CommandFactory openCmd = [](const std::string& target) {
  return std::make_unique<Command>(std::vector<std::string>{"open", target});
};

namespace {

// Starts the tool and returns once it has started; a task of its own waits for its end, so that it is
// reaped, and reports a non-zero status as a warning.
base::Error open(const std::string& target, WarningFunc warn) {
  std::shared_ptr<Command> cmd = openCmd(target);
  if (base::Error err = cmd->Start()) return err;
  base::Go([cmd, target, warn = std::move(warn)] {
    cmd->Wait();
    if (cmd->ExitCode() > 0 && warn) warn(base::Sprintf("open %q exited with status %d", target, cmd->ExitCode()));
  });
  return nullptr;
}

bool beginsWithDash(const std::string& text) { return !text.empty() && text.front() == '-'; }

}  // namespace

base::Error OpenURL(const std::string& url, WarningFunc warn) {
  if (beginsWithDash(url)) return base::Errorf("cannot open %q: it begins with \"-\"", url);
  return open(url, std::move(warn));
}

base::Error OpenFile(const std::string& path, WarningFunc warn) {
  return open(beginsWithDash(path) ? "./" + path : path, std::move(warn));
}

}  // namespace tolvy::internal::browser

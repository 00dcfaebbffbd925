// The system tool "open" run as a child process with an argument vector, never through a shell.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tolvy/base/error.hpp"

namespace tolvy::internal::browser {

namespace native {
struct process;
}

class Command {
 public:
  // args[0] is the tool's name.
  explicit Command(std::vector<std::string> args) : args_(std::move(args)) {}
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  const std::vector<std::string>& Args() const { return args_; }

  // Starts the tool; the error of a failed start. Once only.
  base::Error Start();
  // Waits until the started tool ends: no error for status 0, otherwise "exit status N" or
  // "signal: killed".
  base::Error Wait();
  // Waits until the tool ends or the deadline passes; at the deadline the tool is killed first.
  base::Error WaitUntil(std::chrono::steady_clock::time_point deadline);
  // The exit status after Wait; -1 when it was killed or has not ended.
  int ExitCode() const { return exitCode_; }

 private:
  base::Error finish(bool killed, int status);

  const std::vector<std::string> args_;
  std::shared_ptr<native::process> process_;
  int exitCode_ = -1;
};

}  // namespace tolvy::internal::browser

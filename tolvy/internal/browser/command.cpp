/*
 * Runs a Command's child through the native layer: Start keeps the started process handle, and
 * Wait or WaitUntil turn the way it ended into an error and an exit code through finish. The
 * handle is the only sign that the command has started, so Start refuses a second call and both
 * waits refuse to run before Start.
 */
#include "tolvy/internal/browser/command.hpp"

#include "tolvy/base/sprintf.hpp"
#include "tolvy/internal/browser/command_darwin_native.hpp"

namespace tolvy::internal::browser {

base::Error Command::Start() {
  if (process_) return base::NewError("exec: already started");
  auto started = native::start(args_);
  if (!started.Ok()) return started.Err();
  process_ = std::move(started).Value();
  return nullptr;
}

base::Error Command::Wait() {
  if (!process_) return base::NewError("exec: not started");
  auto exit = native::wait(*process_);
  return finish(exit.killed, exit.status);
}

base::Error Command::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  if (!process_) return base::NewError("exec: not started");
  auto exit = native::waitUntil(*process_, deadline);
  // The deadline passed with the tool still running, so it is killed and then waited for; finish
  // gets the state of its actual end.
  if (!exit) {
    native::kill(*process_);
    exit = native::wait(*process_);
  }
  return finish(exit->killed, exit->status);
}

// A kill takes precedence over any status and sets the exit code to -1. Otherwise the status is
// stored as given, so status 3 gives exit code 3 and the error "exit status 3".
base::Error Command::finish(bool killed, int status) {
  if (killed) {
    exitCode_ = -1;
    return base::NewError("signal: killed");
  }
  exitCode_ = status;
  if (status != 0) return base::Errorf("exit status %d", status);
  return nullptr;
}

}  // namespace tolvy::internal::browser

/*
 * Implements the native process calls on the toolkit's shared workspace. start hands the argument
 * vector to the workspace's Open and wraps the returned invocation in a process; wait, waitUntil
 * and kill forward to that invocation. Each exit is copied field by field into an exitState.
 */
#include "tolvy/internal/browser/command_darwin_native.hpp"

#include <utility>

#include "tolvy/toolkit/workspace.hpp"

namespace tolvy::internal::browser::native {

struct process {
  std::shared_ptr<toolkit::OpenInvocation> invocation;
};

namespace {
exitState fromToolkit(const toolkit::OpenExit& exit) { return {.status = exit.status, .killed = exit.killed}; }
}  // namespace

base::Result<std::shared_ptr<process>> start(std::vector<std::string> argv) {
  auto started = toolkit::Workspace::Shared().Open(std::move(argv));
  if (!started.Ok()) return started.Err();
  return std::make_shared<process>(process{std::move(started).Value()});
}

exitState wait(process& p) { return fromToolkit(p.invocation->Wait()); }

// An empty result means the deadline passed before the tool ended; it is passed on as nullopt so
// the caller can kill the tool.
std::optional<exitState> waitUntil(process& p, std::chrono::steady_clock::time_point deadline) {
  auto exit = p.invocation->WaitUntil(deadline);
  if (!exit) return std::nullopt;
  return fromToolkit(*exit);
}

void kill(process& p) { p.invocation->Kill(); }

}  // namespace tolvy::internal::browser::native

// The workspace plays the system tool "open", which opens URLs and files in their default applications and
// shows files in the file manager ("open -R"). Each face gives its own: the headless face's records each
// invocation with its argument vector and answers as the Driver scripted it (it ends with a status, fails
// to start, or runs until it is ended); on a display the desktop's own opener runs. Unlike the rest of the
// toolkit it may be used from any thread, as starting and waiting for a child process may.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tolvy/base/function.hpp"
#include "tolvy/base/result.hpp"

namespace tolvy::toolkit {

// How the invocations of "open" that follow answer.
struct OpenAnswer {
  enum class Kind { Ends, FailsToStart, RunsUntilEnded };
  Kind kind = Kind::Ends;
  int status = 0;          // Ends: the exit status
  std::string startError;  // FailsToStart: why it could not start
};

// How an invocation ended: its exit status, or killed.
struct OpenExit {
  int status = 0;
  bool killed = false;
};

// One invocation of "open" that started.
class OpenInvocation {
 public:
  explicit OpenInvocation(std::vector<std::string> argv) : argv_(std::move(argv)) {}
  // One whose Kill ends a real child with kill; it ends when the child is reaped.
  OpenInvocation(std::vector<std::string> argv, base::UniqueFunction<void()> kill)
      : argv_(std::move(argv)), kill_(std::move(kill)) {}
  const std::vector<std::string>& Arguments() const { return argv_; }

  // Waits until the invocation has ended.
  OpenExit Wait();
  // Waits at most until deadline; nothing when it still runs then.
  std::optional<OpenExit> WaitUntil(std::chrono::steady_clock::time_point deadline);
  // Ends it as a kill signal would; nothing when it has ended already.
  void Kill();
  // The tool finishes with status, or was killed; nothing when it has ended already.
  void End(int status);
  void EndKilled();
  bool Ended() const;
  bool Killed() const;

 private:
  void finish(OpenExit exit);

  const std::vector<std::string> argv_;
  base::UniqueFunction<void()> kill_;
  mutable std::mutex mu_;
  std::condition_variable ended_;
  std::optional<OpenExit> exit_;
};

class Workspace {
 public:
  // The chosen face's.
  static Workspace& Shared();
  virtual ~Workspace() = default;

  // Runs "open" with argv (argv[0] is "open"): the started invocation, or the error of a failed start.
  virtual base::Result<std::shared_ptr<OpenInvocation>> Open(std::vector<std::string> argv) = 0;
};

// The headless face's workspace, which the Driver scripts.
class ModelWorkspace final : public Workspace {
 public:
  static ModelWorkspace& Instance();

  base::Result<std::shared_ptr<OpenInvocation>> Open(std::vector<std::string> argv) override;

  void SetAnswer(OpenAnswer answer);
  // Every invocation asked for so far, also those that failed to start, in order.
  std::vector<std::vector<std::string>> Invocations() const;
  // The invocations that started, in order.
  std::vector<std::shared_ptr<OpenInvocation>> Started() const;
  // Forgets the invocations, killing those still running, and answers as by default (ends with status 0).
  void Reset();

 private:
  ModelWorkspace() = default;
  mutable std::mutex mu_;
  OpenAnswer answer_;
  std::vector<std::vector<std::string>> asked_;
  std::vector<std::shared_ptr<OpenInvocation>> started_;
};

}  // namespace tolvy::toolkit

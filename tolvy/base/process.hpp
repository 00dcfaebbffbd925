// Child processes (os/exec): a program started with posix_spawnp from an argument vector, never through a
// shell. Every descriptor the parent opens for it is close-on-exec, so a child inherits only its three
// standard streams. The parent waits for its own children only; a child that nobody waited for is killed
// and reaped when its handle goes away, so none is left running or as a zombie.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tolvy/base/error.hpp"
#include "tolvy/base/result.hpp"

namespace tolvy::base::process {

// Where a child's standard output or error goes.
enum class Stream {
  Inherit,  // the parent's own stream
  Null,     // /dev/null
  Capture,  // read into the handle (bounded by Spec::OutputLimit)
};

struct Spec {
  // Args[0] is the program: a name without "/" is searched on PATH; the rest are its arguments, passed as
  // they are.
  std::vector<std::string> Args;
  // "NAME=value" entries; unset inherits the parent's environment.
  std::optional<std::vector<std::string>> Env;
  // The child's working directory; empty keeps the parent's.
  std::string Dir;
  // Written to the child's standard input, which is then closed; unset gives it /dev/null.
  std::optional<std::string> Stdin;
  Stream Stdout = Stream::Inherit;
  Stream Stderr = Stream::Inherit;
  // Bytes kept per captured stream; more is read and dropped, so a chatty child never blocks or bloats us.
  size_t OutputLimit = 4 << 20;
};

// How a child ended.
struct Status {
  bool Exited = false;  // by exit: ExitCode holds its status
  int ExitCode = -1;
  int Signal = 0;       // by a signal: its number
  bool Success() const noexcept { return Exited && ExitCode == 0; }
  // "exit status 3" or "signal: killed", as a shell reader expects.
  std::string String() const;
};

// "process: deadline exceeded": a wait whose deadline passed; the child was killed and reaped.
const Error& ErrDeadline();

class Child {
 public:
  // Starts the child. Fails when the program cannot be found or run, the directory is missing, or a pipe
  // cannot be made.
  static Result<std::unique_ptr<Child>> Start(Spec spec);

  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const noexcept { return pid_; }

  // Feeds the standard input, collects captured output and waits for the child to end. With a timeout the
  // child is killed (SIGKILL) and reaped once it passes, and the result is ErrDeadline(). A second call
  // returns the first result.
  Result<Status> Wait(std::optional<std::chrono::nanoseconds> timeout = std::nullopt);
  // Sends sig to the child while it has not been reaped.
  Error Signal(int sig);

  // Captured output, complete once Wait has returned.
  const std::string& Stdout() const noexcept { return out_; }
  const std::string& Stderr() const noexcept { return err_; }

 private:
  Child() = default;
  void closeAll();

  pid_t pid_ = -1;
  bool reaped_ = false;
  std::optional<Result<Status>> result_;
  int stdinFd_ = -1, stdoutFd_ = -1, stderrFd_ = -1;
  std::string stdin_;
  size_t stdinOffset_ = 0;
  size_t limit_ = 0;
  std::string out_, err_;
};

// What Run gives back.
struct Output {
  process::Status Status;
  std::string Stdout;
  std::string Stderr;
};

// Starts the child with both output streams captured and waits for it; the timeout kills it as Wait does.
Result<Output> Run(Spec spec, std::optional<std::chrono::nanoseconds> timeout = std::nullopt);

// A child meant to outlive its parent: it runs in a session of its own (away from the parent's terminal
// and process group), with /dev/null on its standard streams and every other descriptor closed. The
// start error covers a program that cannot be run (exec failures are reported, not lost in the child).
// Only Args, Env and Dir of spec are used. The caller owns the process ID: ReapIfEnded tells whether it
// has ended (reaping it), and nothing kills it.
Result<pid_t> StartDetached(Spec spec);

// Whether the caller's own child pid has ended; an ended child is reaped. A pid that is not the caller's
// child counts as ended.
bool ReapIfEnded(pid_t pid);

}  // namespace tolvy::base::process

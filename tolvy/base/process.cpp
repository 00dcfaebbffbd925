/*
 * Runs child processes with posix_spawnp and manages their lifetime. Start builds file actions
 * that wire standard input, output and error to pipes or /dev/null, spawns, and keeps the parent's
 * pipe ends as nonblocking descriptors in the Child. Wait multiplexes those descriptors, plus a
 * pidfd where the kernel has one, with poll: it writes queued input, drains captured output under
 * a byte limit, reaps the child and caches the result for later calls. The destructor kills and
 * reaps a child not yet reaped; Run is Start plus Wait with both outputs captured, and
 * StartDetached spawns into a new session and keeps no handle.
 */
#include "tolvy/base/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tolvy/base/sprintf.hpp"

extern char** environ;

namespace tolvy::base::process {
namespace {

// The errno value is an argument so callers can save it before later calls, such as closing pipes,
// overwrite errno.
Error errnoError(std::string_view what, int code) { return Errorf("%s: %s", what, std::strerror(code)); }

// Resetting to -1 makes a repeated close harmless and lets the rest of the code test fd >= 0 for
// "still open".
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A pollable descriptor that becomes readable when the child ends; -1 where the kernel has none, and the
// wait then polls the child's state in short steps.
int openPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
  }
#endif
  (void)pid;
  return -1;
}

// A status that is neither an exit nor a signal leaves Exited false and Signal 0, which String
// reports as unknown.
Status statusOf(int raw) {
  Status s;
  if (WIFEXITED(raw)) {
    s.Exited = true;
    s.ExitCode = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    s.Signal = WTERMSIG(raw);
  }
  return s;
}

// Reads what is available into out, keeping at most limit bytes; false at end of stream or on error.
bool drain(int fd, std::string& out, size_t limit) {
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      // Once out has reached limit, room is 0 and the bytes are read and discarded so the pipe
      // keeps emptying; with limit 1000 and 900 kept, a 16384-byte read adds 100.
      size_t room = out.size() < limit ? limit - out.size() : 0;
      out.append(buf, std::min(room, static_cast<size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The descriptors are nonblocking, so EAGAIN means empty for now but still open; end of stream
    // (n == 0) and other errors return false and the caller closes the descriptor.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;
  }
}

// Owns the file actions and attributes of one spawn, so every return path of the caller destroys
// them.
class spawnAttrs {
 public:
  spawnAttrs() {
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attr);
  }
  ~spawnAttrs() {
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
};

}  // namespace

std::string Status::String() const {
  if (Exited) return Sprintf("exit status %d", ExitCode);
  if (Signal != 0) {
    // sigdescr_np gives the signal's description; a null result falls back to the number.
    const char* name = ::sigdescr_np(Signal);
    return Sprintf("signal: %s", name != nullptr ? std::string(name) : std::to_string(Signal));
  }
  return "unknown status";
}

const Error& ErrDeadline() {
  // Built once, so every deadline result carries the same error that callers compare against.
  static const Error err = NewError("process: deadline exceeded");
  return err;
}

Result<std::unique_ptr<Child>> Child::Start(Spec spec) {
  // Args[0] is what posix_spawnp searches for, so an empty name is refused before any pipe is
  // made.
  if (spec.Args.empty() || spec.Args[0].empty()) return NewError("process: no program given");
  std::unique_ptr<Child> child(new Child());
  child->limit_ = spec.OutputLimit;
  spawnAttrs sa;

  // Each pipe is made close-on-exec; the child's end is duplicated onto its standard stream, which clears
  // the flag for that one descriptor only.
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  // Unmade pipes still hold -1, which closeFd skips, so this is right at any stage of setup.
  auto closePipes = [&] {
    for (int* p : {in, out, err}) {
      closeFd(p[0]);
      closeFd(p[1]);
    }
  };
  auto makePipe = [&](int p[2]) { return ::pipe2(p, O_CLOEXEC) == 0; };

  if (spec.Stdin) {
    // No pipe exists yet at this point, so there is nothing to clean up.
    if (!makePipe(in)) return errnoError("process: pipe", errno);
    ::posix_spawn_file_actions_adddup2(&sa.actions, in[0], 0);
    // The input moves into the handle; Wait writes it as the pipe accepts it.
    child->stdin_ = std::move(*spec.Stdin);
  } else {
    ::posix_spawn_file_actions_addopen(&sa.actions, 0, "/dev/null", O_RDONLY, 0);
  }
  // Returns false only when pipe2 fails, leaving errno for the caller to report.
  auto wire = [&](Stream mode, int p[2], int target) -> bool {
    switch (mode) {
      case Stream::Inherit:
        return true;
      case Stream::Null:
        ::posix_spawn_file_actions_addopen(&sa.actions, target, "/dev/null", O_WRONLY, 0);
        return true;
      case Stream::Capture:
        if (!makePipe(p)) return false;
        ::posix_spawn_file_actions_adddup2(&sa.actions, p[1], target);
        return true;
    }
    return true;
  };
  if (!wire(spec.Stdout, out, 1) || !wire(spec.Stderr, err, 2)) {
    // errno is saved before closePipes, whose close calls could change it.
    int code = errno;
    closePipes();
    return errnoError("process: pipe", code);
  }
  // The directory change runs in the child before exec, so a missing directory makes the start
  // fail.
  if (!spec.Dir.empty()) ::posix_spawn_file_actions_addchdir_np(&sa.actions, spec.Dir.c_str());

  // The child starts with default dispositions and an empty mask, whatever the parent blocks or ignores.
  sigset_t all, none;
  ::sigfillset(&all);
  ::sigemptyset(&none);
  ::posix_spawnattr_setsigdefault(&sa.attr, &all);
  ::posix_spawnattr_setsigmask(&sa.attr, &none);
  ::posix_spawnattr_setflags(&sa.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  // The vectors point into spec's own strings, which stay alive through the spawn since spec is a
  // by-value parameter.
  std::vector<char*> argv;
  for (auto& a : spec.Args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  char** env = environ;
  if (spec.Env) {
    for (auto& e : *spec.Env) envp.push_back(e.data());
    envp.push_back(nullptr);
    env = envp.data();
  }

  pid_t pid = -1;
  // posix_spawnp returns its error number instead of setting errno, hence strerror(rc) below.
  int rc = ::posix_spawnp(&pid, argv[0], &sa.actions, &sa.attr, argv.data(), env);
  if (rc != 0) {
    closePipes();
    return Errorf("process: start %s: %s", spec.Args[0], std::strerror(rc));
  }
  child->pid_ = pid;
  // Closing the child's ends here means end of stream on an output pipe comes only from the child
  // side closing, not from a copy the parent still holds.
  closeFd(in[0]);
  closeFd(out[1]);
  closeFd(err[1]);
  child->stdinFd_ = in[1];
  child->stdoutFd_ = out[0];
  child->stderrFd_ = err[0];
  // Nonblocking parent ends let Wait's reads and writes stop on EAGAIN instead of stalling on one
  // stream while another fills.
  for (int fd : {child->stdinFd_, child->stdoutFd_, child->stderrFd_}) {
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  // With empty input the pipe is closed at once, so the child reads end of file immediately.
  if (child->stdinFd_ >= 0 && child->stdin_.empty()) closeFd(child->stdinFd_);
  return child;
}

Child::~Child() {
  // The child is killed before the wait so destruction never blocks on a program that is still
  // running.
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  closeAll();
}

void Child::closeAll() {
  closeFd(stdinFd_);
  closeFd(stdoutFd_);
  closeFd(stderrFd_);
}

Error Child::Signal(int sig) {
  if (reaped_ || pid_ <= 0) return NewError("process: already finished");
  if (::kill(pid_, sig) != 0) return errnoError("process: kill", errno);
  return nullptr;
}

Result<Status> Child::Wait(std::optional<std::chrono::nanoseconds> timeout) {
  // A cached result, including a deadline error, is returned unchanged and nothing is waited for
  // again.
  if (result_) return *result_;
  using clock = std::chrono::steady_clock;
  const auto deadline = timeout ? std::optional(clock::now() + *timeout) : std::nullopt;
  // A new pidfd per call; each exit from this function closes it.
  int pidfd = openPidFd(pid_);
  bool exited = false;
  int raw = 0;

  auto tryReap = [&] {
    pid_t r;
    do {
      r = ::waitpid(pid_, &raw, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid_) exited = true;
    return exited;
  };

  // Pipes are drained until they close and the child is reaped; a grandchild that keeps a pipe open does
  // not hold the wait once the child itself has ended and nothing more is readable.
  for (;;) {
    // With no output pipes left there is nothing to read, so a successful reap ends the loop
    // before polling.
    if (stdoutFd_ < 0 && stderrFd_ < 0 && tryReap()) break;
    std::vector<pollfd> fds;
    if (stdinFd_ >= 0) fds.push_back({stdinFd_, POLLOUT, 0});
    if (stdoutFd_ >= 0) fds.push_back({stdoutFd_, POLLIN, 0});
    if (stderrFd_ >= 0) fds.push_back({stderrFd_, POLLIN, 0});
    if (pidfd >= 0) fds.push_back({pidfd, POLLIN, 0});
    // Without a pidfd the child's end is only noticed by tryReap, so poll wakes every 10 ms to let
    // it run.
    int wait = pidfd >= 0 ? -1 : 10;
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - clock::now()).count();
      if (left <= 0) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        if (pidfd >= 0) ::close(pidfd);
        closeAll();
        result_ = Result<Status>(ErrDeadline());
        return *result_;
      }
      // The extra millisecond stops truncation from waking just short of the deadline; 0.4 ms left
      // casts to 0 and becomes a 1 ms wait.
      wait = wait < 0 ? static_cast<int>(left + 1) : std::min<int>(wait, static_cast<int>(left + 1));
    }
    int n = ::poll(fds.data(), fds.size(), wait);
    // EINTR just starts another round; any other poll failure leaves the loop for the blocking
    // reap below.
    if (n < 0 && errno != EINTR) break;
    for (const pollfd& p : fds) {
      if (p.revents == 0) continue;
      if (p.fd == stdinFd_) {
        // Writing from stdinOffset_ lets a partial write resume where the previous one stopped.
        ssize_t w = ::write(stdinFd_, stdin_.data() + stdinOffset_, stdin_.size() - stdinOffset_);
        if (w > 0) stdinOffset_ += static_cast<size_t>(w);
        // Closing after the last byte is how the child sees end of file on its input.
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || stdinOffset_ == stdin_.size()) closeFd(stdinFd_);
      } else if (p.fd == stdoutFd_) {
        if (!drain(stdoutFd_, out_, limit_)) closeFd(stdoutFd_);
      } else if (p.fd == stderrFd_) {
        if (!drain(stderrFd_, err_, limit_)) closeFd(stderrFd_);
      }
    }
    // A reap is tried after every round, since activity on the pipes says nothing about whether
    // the child has ended.
    if (!exited && tryReap()) {
      // The child is gone: take what is already in the pipes, then stop reading.
      if (stdoutFd_ >= 0) drain(stdoutFd_, out_, limit_);
      if (stderrFd_ >= 0) drain(stderrFd_, err_, limit_);
      break;
    }
  }
  if (pidfd >= 0) ::close(pidfd);
  closeAll();
  // Only the poll-failure exit reaches here with the child unreaped; this blocking wait collects
  // its status.
  if (!exited) {
    while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
  }
  reaped_ = true;
  result_ = Result<Status>(statusOf(raw));
  return *result_;
}

Result<Output> Run(Spec spec, std::optional<std::chrono::nanoseconds> timeout) {
  // Both outputs are forced to Capture whatever spec said, so Output always has them.
  spec.Stdout = Stream::Capture;
  spec.Stderr = Stream::Capture;
  Result<std::unique_ptr<Child>> child = Child::Start(std::move(spec));
  if (!child) return child.Err();
  Result<Status> status = (*child)->Wait(timeout);
  if (!status) return status.Err();
  // The strings are copied out of the Child, whose buffers go when the handle is destroyed at
  // return.
  return Output{*status, (*child)->Stdout(), (*child)->Stderr()};
}

Result<pid_t> StartDetached(Spec spec) {
  if (spec.Args.empty() || spec.Args[0].empty()) return NewError("process: no program given");
  spawnAttrs sa;
  ::posix_spawn_file_actions_addopen(&sa.actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&sa.actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&sa.actions, 2, "/dev/null", O_WRONLY, 0);
  // Descriptors opened elsewhere without close-on-exec (by libraries) must not leak into a program that
  // outlives us.
  ::posix_spawn_file_actions_addclosefrom_np(&sa.actions, 3);
  if (!spec.Dir.empty()) ::posix_spawn_file_actions_addchdir_np(&sa.actions, spec.Dir.c_str());
  sigset_t all, none;
  ::sigfillset(&all);
  ::sigemptyset(&none);
  ::posix_spawnattr_setsigdefault(&sa.attr, &all);
  ::posix_spawnattr_setsigmask(&sa.attr, &none);
  ::posix_spawnattr_setflags(&sa.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);

  std::vector<char*> argv;
  for (auto& a : spec.Args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  char** env = environ;
  if (spec.Env) {
    for (auto& e : *spec.Env) envp.push_back(e.data());
    envp.push_back(nullptr);
    env = envp.data();
  }
  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, argv[0], &sa.actions, &sa.attr, argv.data(), env);
  // No handle is kept, so from here on the process is the caller's to reap.
  if (rc != 0) return Errorf("process: start %s: %s", spec.Args[0], std::strerror(rc));
  return pid;
}

bool ReapIfEnded(pid_t pid) {
  // Non-positive pids count as ended, so waitpid is never called with 0 or -1, which would match
  // other children.
  if (pid <= 0) return true;
  pid_t r;
  do {
    r = ::waitpid(pid, nullptr, WNOHANG);
  } while (r < 0 && errno == EINTR);
  // waitpid gives 0 while the child runs; the pid itself (ended and now reaped) or -1 (for example
  // not our child) both count as ended.
  return r != 0;
}

}  // namespace tolvy::base::process

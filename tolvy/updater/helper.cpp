/*
 * Runs the update helper, which swaps a staged build into place when the environment marks the
 * process as a helper. It can wait for the parent process to end, then lock the target's parent
 * directory with flock, copy the target to ".bak" and move the new build in. The move uses one
 * renameat2 exchange, or two renames where exchange is unsupported, and is retried a bounded
 * number of times. After a swap it puts back the old permission bits and launches the target,
 * restoring the backup if the launch fails. On success it removes the pending-install record, the
 * backup and a "tolvy-update-" staging directory. Each failing step has its own exit code from 10
 * to 18; log lines go to stderr and to a log file.
 */
#include "tolvy/updater/helper.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <fstream>
#include <thread>

#include "tolvy/base/exit.hpp"
#include "tolvy/base/process.hpp"

extern char** environ;

namespace tolvy::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Up to 20 attempts with a 500 ms pause after each failure: at least 10 seconds of pauses before
// the swap is given up.
constexpr int kSwapAttempts = 20;
constexpr auto kSwapPause = 500ms;
constexpr auto kParentTimeout = 30s;
constexpr auto kLockPoll = 50ms;

// Formats as "what path: reason", for example "stat /x: No such file or directory", from the errno
// captured by the caller.
base::Error errnoError(std::string_view what, const std::string& path, int code) {
  return base::Errorf("%s %s: %s", what, path, std::strerror(code));
}

// TMPDIR is used only when it is set and non-empty; otherwise /tmp.
std::string tempDir() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

// An unset variable reads as empty, so callers cannot tell unset from empty.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

// Start launches path_ with no further arguments and with Env. Running reaps the child once it has
// ended and forgets its pid, so later calls return false without asking again.
class processCommand final : public detachedCommand {
 public:
  explicit processCommand(std::string path) : path_(std::move(path)) {}
  base::Error Start() override {
    auto pid = base::process::StartDetached({.Args = {path_}, .Env = Env});
    if (!pid) return pid.Err();
    pid_ = *pid;
    return nullptr;
  }
  bool Running() override {
    // Before Start, or after the child was reaped, pid_ is -1.
    if (pid_ <= 0) return false;
    if (base::process::ReapIfEnded(pid_)) pid_ = -1;
    return pid_ > 0;
  }

 private:
  std::string path_;
  pid_t pid_ = -1;
};

// Uses the error_code form; a path that does not exist removes nothing and is not an error.
base::Error removeAll(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) return base::Errorf("remove %s: %s", path, ec.message());
  return nullptr;
}

// stat follows links, so a target that is a link to an existing build passes.
base::Error statPath(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errnoError("stat", path, errno);
  return nullptr;
}

// The new build is examined as it is: a link there would put the link, not a build, in the target's place.
base::Error statNewPath(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errnoError("stat", path, errno);
  if (S_ISLNK(st.st_mode)) return base::Errorf("stat %s: is a symbolic link", path);
  return nullptr;
}

// Device and inode together name a file whatever path it sits at; comparing them before and after
// tells whether the target was moved.
struct fileID {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const fileID&) const = default;
};

// lstat, so a dangling link still has an identity; nullopt means nothing is at the path.
std::optional<fileID> identify(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return fileID{st.st_dev, st.st_ino};
}

// Takes an exclusive lock on fd, polling until timeout; false when another holder kept it.
bool lockWithin(int fd, std::chrono::nanoseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Non-blocking, so the wait is done by polling against the deadline rather than blocking in
    // flock.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return true;  // a lock the file system cannot give does not wait
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kLockPoll);
  }
}

}  // namespace

// Reads the running binary's path from /proc/self/exe; as a std::function it can be replaced.
std::function<base::Result<std::string>()> selfExecutable = []() -> base::Result<std::string> {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return base::NewError("cannot find executable path");
  return exe.string();
};

// Replaceable factory; by default each call makes a new processCommand for the path.
std::function<std::shared_ptr<detachedCommand>(const std::string&)> newDetachedCommand =
    [](const std::string& path) -> std::shared_ptr<detachedCommand> { return std::make_shared<processCommand>(path); };

// "/opt/App/app" gives "/opt/App/.app.tolvy-update": a hidden file beside the target.
std::string pendingInstallRecord(const std::string& target) {
  const fs::path t(target);
  return (t.parent_path() / ("." + t.filename().string() + ".tolvy-update")).string();
}

// For an absolute path, returns the prefix up to the first component ending in ".app". For
// "/Applications/A.app/Contents/MacOS/a" the parts are "", "Applications", "A.app", …, so the
// match is at i = 2 and the result is "/Applications/A.app". Without a match the path comes back
// as given, not normalized.
std::string bundleTarget(const std::string& exe) {
  const std::string clean = fs::path(exe).lexically_normal().generic_string();
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = clean.find('/', start);
    // With no slash left, slash is npos and the substr runs to the end of the string.
    parts.push_back(clean.substr(start, slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    if (p.size() >= 4 && p.compare(p.size() - 4, 4, ".app") == 0) {
      std::string out;
      // Starting at 1 skips the empty part that precedes the leading slash.
      for (std::size_t j = 1; j <= i; ++j) out += "/" + parts[j];
      return out;
    }
  }
  return exe;
}

// 250 ms gives "250ms" and 30000 ms gives "30s". For 1500 ms the text "1.500" loses its trailing
// zeros and becomes "1.5s".
std::string formatDuration(std::chrono::nanoseconds d) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  if (ms < 1000) return base::Sprintf("%dms", ms);
  if (ms % 1000 == 0) return base::Sprintf("%ds", ms / 1000);
  std::string text = base::Sprintf("%d.%03d", ms / 1000, ms % 1000);
  while (text.back() == '0') text.pop_back();
  return text + "s";
}

bool platformIsAlive(int pid) {
  // Any failure of kill, including lack of permission, counts as not alive.
  if (pid < 1 || ::kill(pid, 0) != 0) return false;
  // A process that has ended but was not yet reaped by its parent has gone for our purpose.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  // If /proc cannot be read, the process is taken as alive.
  if (!std::getline(stat, line)) return true;
  // The state letter sits two characters after the last ')', because the command name in
  // parentheses may itself contain spaces or parentheses.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return true;
  return line[close + 2] != 'Z';
}

// Polls every 100 ms. The deadline is checked before liveness, so a zero timeout returns an error
// even for a pid that has gone; a pid below 1 returns at once otherwise.
base::Error waitForPID(int pid, std::chrono::nanoseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return base::Errorf("pid %d still alive after %s", pid, formatDuration(timeout));
    }
    if (pid < 1 || !platformIsAlive(pid)) return nullptr;
    std::this_thread::sleep_for(100ms);
  }
}

// Prefixes local time with its UTC offset, such as "+02:00", or "Z" when the offset is zero. Each
// line goes to stderr and also to the file when one is open. A write that fails, other than on
// EINTR, drops the rest of the line without reporting it.
void helperLog::writeLine(const std::string& message) {
  // w false disables logging altogether.
  if (!w) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[40];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
  std::string zone = "Z";
  if (local.tm_gmtoff != 0) {
    const long off = local.tm_gmtoff < 0 ? -local.tm_gmtoff : local.tm_gmtoff;
    zone = base::Sprintf("%s%02d:%02d", local.tm_gmtoff < 0 ? "-" : "+", off / 3600, (off % 3600) / 60);
  }
  const std::string line = std::string(stamp) + zone + ": " + message + "\n";
  auto writeAll = [&line](int fd) {
    std::size_t done = 0;
    while (done < line.size()) {
      const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  };
  writeAll(2);
  if (file >= 0) writeAll(file);
}

// Safe to call twice: file is reset to -1 after closing.
void helperLog::Close() {
  if (file >= 0) ::close(file);
  file = -1;
}

// The default path is per process, "tolvy-update-<pid>.log" in the temporary directory. If the
// file cannot be used, the log still writes to stderr.
helperLog openHelperLog(std::string path) {
  if (path.empty()) path = (fs::path(tempDir()) / base::Sprintf("tolvy-update-%d.log", ::getpid())).string();
  helperLog log;
  log.w = true;
  // The log sits in a shared directory: a link planted there is not followed, and only a regular file of
  // our own is truncated and written.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return log;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return log;
  }
  log.file = fd;
  return log;
}

// Only the permission bits of mode are used, and only when dst is created; the umask still
// applies. The data is fsynced before close so a completed copy is on disk before anything is
// swapped.
base::Error copyFile(const std::string& src, const std::string& dst, unsigned mode) {
  const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errnoError("open", src, errno);
  const int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode & 0777);
  if (out < 0) {
    const int code = errno;
    ::close(in);
    return errnoError("open", dst, code);
  }
  base::Error err;
  char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errnoError("read", src, errno);
      break;
    }
    if (n == 0) break;
    ssize_t done = 0;
    while (done < n) {
      const ssize_t m = ::write(out, buf + done, static_cast<std::size_t>(n - done));
      if (m < 0 && errno == EINTR) continue;
      if (m < 0) break;
      done += m;
    }
    // A short write leaves the inner loop early, and errno from that write goes into the error.
    if (done < n) {
      err = errnoError("write", dst, errno);
      break;
    }
  }
  if (!err && ::fsync(out) != 0) err = errnoError("sync", dst, errno);
  ::close(in);
  // A close failure is reported only if nothing failed earlier.
  if (::close(out) != 0 && !err) err = errnoError("close", dst, errno);
  return err;
}

// Copies recursively in sorted name order and stops at the first error, leaving a partial copy
// behind. The root of src is followed through a link by stat, while entries beneath it are
// examined with lstat, so links inside are copied as links with the same text.
base::Error copyTree(const std::string& src, const std::string& dst) {
  struct stat st {};
  if (::stat(src.c_str(), &st) != 0) return errnoError("stat", src, errno);
  std::error_code ec;
  fs::create_directories(dst, ec);
  if (ec) return base::Errorf("mkdir %s: %s", dst, ec.message());
  // The directory gets the source's permission bits even if it already existed.
  if (::chmod(dst.c_str(), st.st_mode & 0777) != 0) return errnoError("chmod", dst, errno);
  std::vector<std::string> names;
  for (fs::directory_iterator it(src, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  if (ec) return base::Errorf("read dir %s: %s", src, ec.message());
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    const std::string from = src + "/" + name;
    const std::string to = dst + "/" + name;
    struct stat entry {};
    if (::lstat(from.c_str(), &entry) != 0) return errnoError("lstat", from, errno);
    if (S_ISLNK(entry.st_mode)) {
      std::error_code lec;
      const fs::path link = fs::read_symlink(from, lec);
      if (lec) return base::Errorf("readlink %s: %s", from, lec.message());
      if (::symlink(link.c_str(), to.c_str()) != 0) return errnoError("symlink", to, errno);
    } else if (S_ISDIR(entry.st_mode)) {
      if (auto err = copyTree(from, to)) return err;
    } else if (S_ISREG(entry.st_mode)) {
      if (auto err = copyFile(from, to, entry.st_mode)) return err;
    } else {
      // Reading a FIFO or a device could block for ever or never end.
      return base::Errorf("copy %s: not a regular file, directory or link", from);
    }
  }
  return nullptr;
}

// The top-level source is followed through a link, so a target that is a link is copied as what it
// points to.
base::Error copyAny(const std::string& src, const std::string& dst) {
  struct stat st {};
  if (::stat(src.c_str(), &st) != 0) return errnoError("stat", src, errno);
  if (S_ISDIR(st.st_mode)) return copyTree(src, dst);
  if (!S_ISREG(st.st_mode)) return base::Errorf("copy %s: not a regular file, directory or link", src);
  return copyFile(src, dst, st.st_mode);
}

base::Error replaceTarget(const std::string& target, const std::string& newPath) {
  // The new build must still be there before the target is touched at all.
  struct stat st {};
  if (::lstat(newPath.c_str(), &st) != 0) return errnoError("stat", newPath, errno);
  // One atomic exchange leaves a whole build at the target whatever happens next; the old tree, now at
  // the new path, is removed afterwards.
  if (::renameat2(AT_FDCWD, newPath.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    (void)removeAll(newPath);
    return nullptr;
  }
  const int code = errno;
  // Only errors meaning that exchange is unsupported fall back to renames; anything else, such as
  // a missing target, is returned.
  if (code != EINVAL && code != ENOSYS && code != EOPNOTSUPP) return errnoError("exchange", target, code);
  // Without an exchange the old build steps aside by rename, so that a failure can put it back untouched.
  const std::string aside = target + ".old";
  (void)removeAll(aside);
  if (::rename(target.c_str(), aside.c_str()) != 0) return errnoError("rename", target, errno);
  if (::rename(newPath.c_str(), target.c_str()) != 0) {
    const int renameCode = errno;
    (void)::rename(aside.c_str(), target.c_str());
    return errnoError("rename", newPath, renameCode);
  }
  (void)removeAll(aside);
  return nullptr;
}

// On every successful path the restored target is launched and its launch error returned; each
// failure is wrapped with a "restore: " prefix.
base::Error restoreFromBackup(const std::string& backup, const std::string& target, launcher& launch) {
  // One exchange puts the old build back whole; the build it displaces is removed only afterwards.
  if (::renameat2(AT_FDCWD, backup.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    (void)removeAll(backup);
    return launch.launch(target);
  }
  const int code = errno;
  // The exchange needs both paths. When only the backup exists, a plain rename moves it into the
  // empty target place.
  if (code == ENOENT && identify(backup) && !identify(target)) {
    if (::rename(backup.c_str(), target.c_str()) != 0) {
      return base::Errorf("restore: %w", errnoError("rename", backup, errno));
    }
    return launch.launch(target);
  }
  if (code != EINVAL && code != ENOSYS && code != EOPNOTSUPP) {
    return base::Errorf("restore: %w", errnoError("exchange", backup, code));
  }
  // Without an exchange the broken build steps aside by rename before the backup takes its place.
  const std::string aside = target + ".broken";
  (void)removeAll(aside);
  if (::rename(target.c_str(), aside.c_str()) != 0) return base::Errorf("restore: %w", errnoError("rename", target, errno));
  if (::rename(backup.c_str(), target.c_str()) != 0) {
    const int renameCode = errno;
    (void)::rename(aside.c_str(), target.c_str());
    return base::Errorf("restore: %w", errnoError("rename", backup, renameCode));
  }
  (void)removeAll(aside);
  return launch.launch(target);
}

// Returns the process exit code: 0 on success; 10 and 11 when the target or new build is missing
// or unfit; 12 for a failed backup; 13 when the old build was started again after the swap failed;
// 14 when that also failed; 15 and 16 when the new build did not start and restoring worked or
// failed; 17 when the parent outlived its timeout; 18 when the lock was held too long. The hooks
// let tests observe steps and replace sleeping.
int runHelperSwap(const std::string& target, const std::string& newPath, int pid, const std::string& logPath,
                  const processWaiter& wait, launcher& launch, const helperHooks& hooks) {
  auto step = [&hooks](std::string_view name) {
    if (hooks.step) hooks.step(name);
  };
  auto pause = [&hooks](std::chrono::milliseconds d) {
    if (hooks.sleep) {
      hooks.sleep(d);
    } else {
      std::this_thread::sleep_for(d);
    }
  };
  helperLog log = openHelperLog(logPath);
  log.logf("helper start: target=%s new=%s pid=%d", target, newPath, pid);

  // A helper killed between the two renames of a swap or restore without an exchange (NFS, FAT) left no
  // build at the target and a whole one beside it: that one goes back before anything else.
  if (!identify(target)) {
    // ".old" is tried before ".bak", and the loop stops at the first that exists, even when
    // putting it back fails.
    for (const std::string& left : {target + ".old", target + ".bak"}) {
      if (!identify(left)) continue;
      if (::rename(left.c_str(), target.c_str()) == 0) {
        log.logf("put back %s, left beside the target by an interrupted helper", left);
      } else {
        log.logf("put back %s: %v", left, errnoError("rename", left, errno));
      }
      break;
    }
  }

  if (auto err = statPath(target)) {
    log.logf("stat target failed: %v", err);
    return 10;
  }
  if (auto err = statNewPath(newPath)) {
    log.logf("stat new failed: %v", err);
    return 11;
  }
  step("wait");
  // A pid of 0 or below skips waiting altogether.
  if (pid > 0) {
    if (auto err = wait(pid, kParentTimeout)) {
      log.logf("parent did not exit within timeout: %v — aborting swap", err);
      return 17;
    }
  }

  // A second helper for the same target waits here; both paths are examined again once we hold the lock.
  step("lock");
  const std::string parent = fs::path(target).parent_path().string();
  // The lock is taken on the parent directory so that helpers for the same target meet on the same
  // file. If the directory cannot be opened, the helper goes on without a lock.
  const int lockFd = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct lockRelease {
    int fd;
    ~lockRelease() {
      if (fd >= 0) ::close(fd);
    }
  } lockGuard{lockFd};
  // The hook's timeout is used only when positive; otherwise kLockTimeout.
  const auto lockTimeout = hooks.lockTimeout.count() > 0 ? hooks.lockTimeout : kLockTimeout;
  if (lockFd >= 0 && !lockWithin(lockFd, lockTimeout)) {
    log.logf("another helper kept the lock for %s — aborting swap", formatDuration(lockTimeout));
    return 18;
  }
  // Checked again because another helper may have swapped or removed either path while this one
  // waited.
  if (auto err = statPath(target)) {
    log.logf("stat target failed: %v", err);
    return 10;
  }
  if (auto err = statNewPath(newPath)) {
    log.logf("stat new failed: %v", err);
    return 11;
  }

  step("backup");
  const std::string backup = target + ".bak";
  (void)removeAll(backup);
  log.logf("backing up %s → %s", target, backup);
  if (auto err = copyAny(target, backup)) {
    log.logf("backup failed: %v", err);
    return 12;
  }

  struct stat targetStat {};
  // The target's mode and identity are taken before the swap, so the mode can be put on the new
  // build afterwards and a failed swap can tell whether anything moved.
  const bool haveMode = ::lstat(target.c_str(), &targetStat) == 0 && !S_ISLNK(targetStat.st_mode);
  const std::optional<fileID> original = identify(target);

  bool swapped = false;
  for (int attempt = 1; attempt <= kSwapAttempts; ++attempt) {
    step("swap");
    if (auto err = replaceTarget(target, newPath)) {
      log.logf("replace (attempt %d): %v", attempt, err);
      pause(kSwapPause);
      continue;
    }
    log.logf("swap succeeded on attempt %d", attempt);
    swapped = true;
    break;
  }

  // Neither the new build nor a restored old one may start as a helper.
  for (const char* name : {kHelperEnv, kHelperTargetEnv, kHelperNewEnv, kHelperPIDEnv, kHelperLogEnv}) {
    ::unsetenv(name);
  }

  if (!swapped) {
    // Same device and inode as before the attempts: the old build is still in place, so the backup
    // is dropped and the old build started again.
    if (original && identify(target) == original) {
      // No attempt moved anything: the old build is still in place, whole.
      log.logf("all swap attempts exhausted — target untouched, starting it again");
      (void)removeAll(backup);
      step("relaunch");
      if (auto err = launch.launch(target)) {
        log.logf("launch old failed: %v", err);
        return 14;
      }
      return 13;
    }
    log.logf("all swap attempts exhausted — restoring backup");
    step("restore");
    if (auto err = restoreFromBackup(backup, target, launch)) {
      log.logf("restore failed: %v", err);
      return 14;
    }
    return 13;
  }

  step("chmod");
  // The mode goes to what is at the target itself, never through a link.
  if (haveMode && ::fchmodat(AT_FDCWD, target.c_str(), targetStat.st_mode & 0777, AT_SYMLINK_NOFOLLOW) != 0) {
    log.logf("chmod restored mode: %v (non-fatal)", errnoError("chmod", target, errno));
  }

  step("launch");
  if (auto err = launch.launch(target)) {
    log.logf("launch new failed: %v — restoring backup", err);
    step("restore");
    // After a launch failure the backup goes back and restoreFromBackup launches the old build.
    if (auto rerr = restoreFromBackup(backup, target, launch)) {
      log.logf("restore failed: %v", rerr);
      return 16;
    }
    return 15;
  }

  step("cleanup");
  // The install went through: the record of a pending install is no failure for the next start to report.
  (void)::unlink(pendingInstallRecord(target).c_str());
  if (auto err = removeAll(backup)) log.logf("backup cleanup: %v (non-fatal)", err);
  const fs::path staging = fs::path(newPath).parent_path();
  // The staging directory is removed only when its name starts with "tolvy-update-".
  if (staging.filename().string().rfind("tolvy-update-", 0) == 0) {
    if (auto err = removeAll(staging.string())) log.logf("staging cleanup: %v (non-fatal)", err);
  }
  log.logf("helper done");
  return 0;
}

// Returns at once unless the helper variable is exactly "1"; otherwise it never returns. Missing
// or relative paths exit with code 2.
void HandleHelperMode() {
  if (env(kHelperEnv) != "1") return;
  const std::string target = env(kHelperTargetEnv);
  const std::string newPath = env(kHelperNewEnv);
  // Paths are handed over absolute; a relative one would resolve against wherever the helper started.
  if (target.empty() || newPath.empty() || target.front() != '/' || newPath.front() != '/') base::Exit(2);
  int pid = 0;
  try {
    std::size_t used = 0;
    const std::string text = env(kHelperPIDEnv);
    // The pid must be the whole string, in decimal, within 1 to INT32_MAX. Any other text,
    // including the empty string that makes stoll throw, leaves pid at 0, so no wait is done.
    const long long value = std::stoll(text, &used, 10);
    if (used == text.size() && value > 0 && value <= INT32_MAX) pid = static_cast<int>(value);
  } catch (const std::exception&) {
    pid = 0;
  }
  osLauncher launch;
  base::Exit(runHelperSwap(target, newPath, pid, env(kHelperLogEnv), waitForPID, launch));
}

}  // namespace tolvy::updater

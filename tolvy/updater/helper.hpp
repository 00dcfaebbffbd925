// The update helper: a second start of the program's own executable that waits for the program to end,
// swaps the staged build into place with a backup, starts it and reports how far it got by exit code.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tolvy/base/error.hpp"
#include "tolvy/base/result.hpp"
#include "tolvy/base/sprintf.hpp"

namespace tolvy::updater {

inline constexpr const char* kHelperEnv = "TOLVY_UPDATER_HELPER";
inline constexpr const char* kHelperTargetEnv = "TOLVY_UPDATER_HELPER_TARGET";
inline constexpr const char* kHelperNewEnv = "TOLVY_UPDATER_HELPER_NEW";
inline constexpr const char* kHelperPIDEnv = "TOLVY_UPDATER_HELPER_PID";
inline constexpr const char* kHelperLogEnv = "TOLVY_UPDATER_HELPER_LOG";

// A program prepared to run detached: without arguments, without standard streams, in a session of its
// own.
class detachedCommand {
 public:
  virtual ~detachedCommand() = default;
  // "NAME=value" entries the program gets as its whole environment.
  std::vector<std::string> Env;
  // Starts it without waiting; the error of a program that could not be started.
  virtual base::Error Start() = 0;
  // Whether the started program still runs.
  virtual bool Running() = 0;
};

// Process hooks, replaceable in tests. selfExecutable: the absolute path of the running executable.
// newDetachedCommand: a command that will run the program at path.
extern std::function<base::Result<std::string>()> selfExecutable;
extern std::function<std::shared_ptr<detachedCommand>(const std::string& path)> newDetachedCommand;

// The path the helper replaces for the executable at exe: its outermost enclosing ".app" bundle, or exe.
std::string bundleTarget(const std::string& exe);

// The record of an install handed to a helper, beside the target (".<name>.tolvy-update"): the version
// and the helper's log, written by Restart. A helper that installed removes it; one that failed, or
// was killed, leaves it for the application's next start to report.
std::string pendingInstallRecord(const std::string& target);

// Returns at once unless this start of the program is an update helper; a helper ends the process here.
void HandleHelperMode();

// Starts the installed build.
class launcher {
 public:
  virtual ~launcher() = default;
  virtual base::Error launch(const std::string& path) = 0;
};

// A bundle starts as a new instance through the desktop; anything else is run as a program.
class osLauncher final : public launcher {
 public:
  base::Error launch(const std::string& path) override;
};

// Waits until the process has gone, or fails at the timeout.
using processWaiter = std::function<base::Error(int pid, std::chrono::nanoseconds timeout)>;
base::Error waitForPID(int pid, std::chrono::nanoseconds timeout);
// Whether pid names a running process (a zombie has ended).
bool platformIsAlive(int pid);

// How long a helper waits for another helper of the same target to let go of the lock (exit code 18).
inline constexpr std::chrono::seconds kLockTimeout{60};

// What runHelperSwap may have replaced: its pauses, an observer told of each step as it begins, and the
// lock's time limit (kLockTimeout when zero).
struct helperHooks {
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<void(std::string_view step)> step;
  std::chrono::nanoseconds lockTimeout{0};
};

int runHelperSwap(const std::string& target, const std::string& newPath, int pid, const std::string& logPath,
                  const processWaiter& wait, launcher& launch, const helperHooks& hooks = {});

base::Error replaceTarget(const std::string& target, const std::string& newPath);
// Exchanges the backup with the target, so that the target holds a whole build at every moment, then
// starts it.
base::Error restoreFromBackup(const std::string& backup, const std::string& target, launcher& launch);
base::Error copyAny(const std::string& src, const std::string& dst);
base::Error copyTree(const std::string& src, const std::string& dst);
base::Error copyFile(const std::string& src, const std::string& dst, unsigned mode);

// Where the helper's lines go: standard error, and the log file when it could be opened.
class helperLog {
 public:
  helperLog() = default;
  ~helperLog() { Close(); }
  helperLog(const helperLog&) = delete;
  helperLog& operator=(const helperLog&) = delete;
  helperLog(helperLog&& other) noexcept : w(other.w), file(other.file) { other.file = -1; }

  template <typename... Args>
  void logf(std::string_view format, const Args&... args) {
    writeLine(base::Sprintf(format, args...));
  }
  void Close();

  bool w = false;  // whether lines are written at all
  int file = -1;   // the log file's descriptor, or -1

 private:
  void writeLine(const std::string& message);
};

helperLog openHelperLog(std::string path);

// Go-style duration text: "30s", "300ms", "1.5s".
std::string formatDuration(std::chrono::nanoseconds d);

}  // namespace tolvy::updater

/*
 * Tests for the update helper, mostly through runHelperSwap with a fake launcher and hooks that
 * record pauses and steps instead of sleeping, and a few through the demo program started with the
 * helper environment. swapFixture lays out a 1.0 bundle at the target and a 2.0 bundle staged
 * under "tolvy-update-1", and each test checks the exit code, the files left at the target and the
 * log lines. captureStderr collects what the helper writes to standard error, and messages strips
 * the time stamps from each log line so the lines can be compared. Tests that kill a helper
 * partway check that the target always holds one whole build.
 */
#include "tolvy/updater/helper.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <signal.h>
#include <sys/wait.h>

#include "tolvy/base/process.hpp"

namespace tolvy::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A missing file reads as empty: the stream never opens, so nothing is copied. waitForRecord and
// the version checks rely on this.
std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The mode is set after writing, so the file ends with exactly mode whatever the umask is. The
// parents are created first, so a staged bundle can be written into a folder that does not exist
// yet.
void writeFile(const fs::path& p, const std::string& text, fs::perms mode = fs::perms(0644)) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
  fs::permissions(p, mode);
}

// A temporary directory removed at the end of the test.
struct tempDir {
  fs::path path;
  tempDir() {
    // mkdtemp replaces the XXXXXX in the buffer itself, which is why the template is kept in a
    // writable string.
    std::string tmpl = (fs::temp_directory_path() / "tolvy-helper-test-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~tempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// A bundle Name.app whose files say which version it is.
void makeBundle(const fs::path& app, const std::string& version) {
  // Each build's files carry its version, so wholeBuild can tell a 1.0 file from a 2.0 one. The
  // Link symlink checks that a copy keeps links as links.
  writeFile(app / "Contents" / "MacOS" / "Demo", "#!binary " + version, fs::perms(0755));
  writeFile(app / "Contents" / "Resources" / "version", version);
  fs::create_directory_symlink("MacOS", app / "Contents" / "Link");
}

class fakeLauncher final : public launcher {
 public:
  // For example, answers {bad exe} makes the first launch (the new build) fail and the second (the
  // old build, put back) succeed.
  std::vector<base::Error> answers;  // one per call; no error once used up
  std::vector<std::string> launched;
  std::vector<std::string> versions;  // the version file at the launched path when it was launched
  base::Error launch(const std::string& path) override {
    launched.push_back(path);
    // The version is read at the moment of the launch, so it records which build sat at the path
    // then, not at the end of the test.
    versions.push_back(readFile(fs::path(path) / "Contents" / "Resources" / "version"));
    // The call count picks the answer: after the second launch, answers[1] has been returned.
    if (launched.size() <= answers.size()) return answers[launched.size() - 1];
    return nullptr;
  }
};

// Runs fn with standard error sent to a file, and gives back what it wrote there.
template <typename F>
std::string captureStderr(F fn) {
  char tmpl[] = "/tmp/tolvy-stderr-XXXXXX";
  const int fd = ::mkstemp(tmpl);
  // Standard error is saved and then pointed at the temporary file. It is put back before the file
  // is read, so assertion output after fn still reaches the terminal.
  const int saved = ::dup(2);
  ::dup2(fd, 2);
  fn();
  ::dup2(saved, 2);
  ::close(saved);
  ::close(fd);
  std::string out = readFile(tmpl);
  ::unlink(tmpl);
  return out;
}

// The messages of log lines, without their time stamps, which must have the RFC 3339 local form.
std::vector<std::string> messages(const std::string& log) {
  std::vector<std::string> out;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    // The stamp ends at the first ": ", which its own time of day never contains because the
    // colons there have no space after them. For "2024-01-02T03:04:05Z: helper done" the message
    // is "helper done".
    const std::size_t sep = line.find(": ");
    const std::string stamp = line.substr(0, sep);
    EXPECT_THAT(stamp, ::testing::MatchesRegex(
                           R"([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(Z|[+-][0-9]{2}:[0-9]{2}))"))
        << line;
    out.push_back(line.substr(sep + 2));
  }
  return out;
}

// The cases cover several rules. The outermost ".app" wins over a nested one, "//" and ".." are
// resolved, a name that is only ".app" still counts as a bundle, and ".ap" does not, so the
// executable itself is the target.
TEST(HelperTest, BundleTarget) {
  struct {
    std::string exe, want;
  } cases[] = {
      {"/Applications/My App.app/Contents/MacOS/My App", "/Applications/My App.app"},
      {"/opt/tool/bin/tool", "/opt/tool/bin/tool"},
      {"/x/Outer.app/Contents/Helpers/Inner.app/Contents/MacOS/Inner", "/x/Outer.app"},
      {"/x//y/../Demo.app/Contents/MacOS/Demo", "/x/Demo.app"},
      {"/x/.app/bin/tool", "/x/.app"},
      {"/x/app/bin/tool.ap", "/x/app/bin/tool.ap"},
  };
  for (const auto& c : cases) EXPECT_EQ(bundleTarget(c.exe), c.want) << c.exe;
}

TEST(HelperTest, DurationsReadAsGoPrintsThem) {
  EXPECT_EQ(formatDuration(30s), "30s");
  EXPECT_EQ(formatDuration(300ms), "300ms");
  // 1500ms prints as "1.5s", not as "1500ms", so any duration of a second or more shows in
  // seconds.
  EXPECT_EQ(formatDuration(1500ms), "1.5s");
}

// The target's mode is set to 0750 so that tests can check the installed build keeps the old
// bundle's mode rather than the staged one's. The default waiter returns no error at once, with
// pid 0, so there is no parent to wait for.
struct swapFixture {
  tempDir dir;
  fs::path target, newPath, log;
  std::vector<std::chrono::milliseconds> sleeps;
  std::vector<std::string> steps;
  helperHooks hooks;
  swapFixture() {
    target = dir.path / "Demo.app";
    newPath = dir.path / "tolvy-update-1" / "Demo.app";
    log = dir.path / "helper.log";
    makeBundle(target, "1.0");
    makeBundle(newPath, "2.0");
    fs::permissions(target, fs::perms(0750));
    // The hooks only record what happens, so the 500ms retry pauses cost nothing in these tests.
    hooks.sleep = [this](std::chrono::milliseconds d) { sleeps.push_back(d); };
    hooks.step = [this](std::string_view s) { steps.emplace_back(s); };
  }
  int run(launcher& l, const processWaiter& wait = [](int, std::chrono::nanoseconds) -> base::Error {
    return nullptr;
  }, int pid = 0) {
    return runHelperSwap(target.string(), newPath.string(), pid, log.string(), wait, l, hooks);
  }
};

// A good run ends with code 0. The backup and the whole "tolvy-update-1" staging folder are gone,
// and exactly one launch happened, at the target, while it already held 2.0.
TEST(HelperTest, SwapInstallsStartsAndCleansUpWithTheSameLinesOnStderrAndInTheLog) {
  swapFixture f;
  fakeLauncher l;
  int code = -1;
  const std::string stderrText = captureStderr([&] { code = f.run(l); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(readFile(f.target / "Contents" / "Resources" / "version"), "2.0");
  EXPECT_TRUE(fs::is_symlink(f.target / "Contents" / "Link"));
  EXPECT_EQ(fs::status(f.target).permissions() & fs::perms::all, fs::perms(0750));
  EXPECT_FALSE(fs::exists(f.dir.path / "Demo.app.bak"));
  EXPECT_FALSE(fs::exists(f.dir.path / "tolvy-update-1"));
  EXPECT_EQ(l.launched, std::vector<std::string>{f.target.string()});
  EXPECT_EQ(l.versions, std::vector<std::string>{"2.0"});
  const std::string logText = readFile(f.log);
  // The log file and standard error must get the very same bytes, time stamps included.
  EXPECT_EQ(logText, stderrText);
  const std::string t = f.target.string();
  EXPECT_EQ(messages(logText),
            (std::vector<std::string>{
                "helper start: target=" + t + " new=" + f.newPath.string() + " pid=0",
                "backing up " + t + " → " + t + ".bak",
                "swap succeeded on attempt 1",
                "helper done",
            }));
}

// Where two names cannot be exchanged in one step (NFS, FAT), a helper killed between its two renames left
// no build at the target and a whole one beside it: the next helper puts that back before anything else,
// then installs as usual.
TEST(HelperTest, TheNextHelperPutsBackABuildLeftBesideTheTarget) {
  // Both leftover names are tried. The target is moved aside, so the helper starts with no build
  // at the target, as after a kill between two renames.
  for (const std::string left : {".old", ".bak"}) {
    SCOPED_TRACE(left);
    swapFixture f;
    const fs::path aside = f.target.string() + left;
    fs::rename(f.target, aside);
    fakeLauncher l;
    int code = -1;
    captureStderr([&] { code = f.run(l); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readFile(f.target / "Contents" / "Resources" / "version"), "2.0");
    EXPECT_FALSE(fs::exists(aside));
    const auto lines = messages(readFile(f.log));
    ASSERT_GE(lines.size(), 2u);
    // The second line, right after "helper start", shows that the put-back comes before the
    // backup.
    EXPECT_EQ(lines[1], "put back " + aside.string() + ", left beside the target by an interrupted helper");
  }
}

// The staging folder here is not named "tolvy-update-…", so it must survive, unlike the one in the
// fixture. The log path is empty, and the swap still succeeds. The installed file gets the old
// file's mode 0700, not the staged 0644.
TEST(HelperTest, StagingNotNamedAsOursIsLeftInPlace) {
  tempDir dir;
  const fs::path target = dir.path / "tool";
  const fs::path staged = dir.path / "elsewhere" / "tool";
  writeFile(target, "old", fs::perms(0700));
  writeFile(staged, "new", fs::perms(0644));
  struct : launcher {
    base::Error launch(const std::string&) override { return nullptr; }
  } l;
  helperHooks hooks;
  int code = -1;
  captureStderr([&] {
    code = runHelperSwap(target.string(), staged.string(), 0, "", [](int, auto) -> base::Error { return nullptr; },
                         l, hooks);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(readFile(target), "new");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0700)) << "the old mode is kept";
  EXPECT_TRUE(fs::exists(dir.path / "elsewhere"));
}

TEST(HelperTest, FailuresEndWithTheirCodes) {
  // A new build that vanishes after the backup fails every replace attempt.
  auto vanishAfterBackup = [](swapFixture& f) {
    // Removing the new build as the "swap" step begins lets the backup succeed while every replace
    // attempt finds nothing to move.
    f.hooks.step = [&f](std::string_view s) {
      f.steps.emplace_back(s);
      if (s == "swap" && fs::exists(f.newPath)) fs::remove_all(f.newPath);
    };
  };
  struct {
    const char* name;
    int code;
    bool vanish;
    std::vector<base::Error> launchAnswers;
    std::string lastLine;
    std::string versionAtTarget;
  } cases[] = {
      {"replace exhausted, old started again", 13, true, {},
       "all swap attempts exhausted — target untouched, starting it again", "1.0"},
      {"replace exhausted, old fails to start", 14, true, {base::NewError("boom")}, "launch old failed: boom", "1.0"},
      {"new fails to start, old restored", 15, false, {base::NewError("bad exe")},
       "launch new failed: bad exe — restoring backup", "1.0"},
      {"new and old fail to start", 16, false, {base::NewError("bad exe"), base::NewError("worse")},
       "restore failed: worse", "1.0"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    swapFixture f;
    if (c.vanish) vanishAfterBackup(f);
    std::vector<std::chrono::milliseconds> sleeps;
    // These cases record pauses in their own vector, which replaces the fixture's hook.
    f.hooks.sleep = [&](std::chrono::milliseconds d) { sleeps.push_back(d); };
    fakeLauncher l;
    l.answers = c.launchAnswers;
    int code = -1;
    captureStderr([&] { code = f.run(l); });
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(readFile(f.target / "Contents" / "Resources" / "version"), c.versionAtTarget);
    EXPECT_FALSE(fs::exists(f.dir.path / "Demo.app.bak"));
    const auto lines = messages(readFile(f.log));
    ASSERT_FALSE(lines.empty());
    if (c.vanish) {
      // Twenty attempts each end in a 500ms pause, and the last attempt's line names the failed
      // stat.
      EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>(20, 500ms));
      int attempts = 0;
      for (const auto& line : lines) attempts += line.rfind("replace (attempt ", 0) == 0;
      EXPECT_EQ(attempts, 20);
      EXPECT_THAT(lines, ::testing::Contains(::testing::StartsWith("replace (attempt 20): stat ")));
    }
    EXPECT_EQ(lines.back(), c.lastLine);
    // Nothing was moved when the new build vanished: the old one is never taken down to be put back.
    EXPECT_EQ(std::count(f.steps.begin(), f.steps.end(), "restore"), c.vanish ? 0 : 1);
  }
}

// A staged build on another device cannot be renamed into place. Every one of the 20 attempts
// fails, and the run ends like a vanished build: code 13, with the untouched old build started
// again.
TEST(HelperTest, ANewBuildOnAnotherDeviceIsNeverSwappedIn) {
  swapFixture f;
  char tmpl[] = "/dev/shm/tolvy-update-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) GTEST_SKIP() << "no /dev/shm";
  const fs::path other = tmpl;
  struct stat a {}, b {};
  ::stat(other.c_str(), &a);
  ::stat(f.dir.path.c_str(), &b);
  if (a.st_dev == b.st_dev) {
    fs::remove_all(other);
    GTEST_SKIP() << "/dev/shm shares the test directory's device";
  }
  makeBundle(other / "Demo.app", "2.0");
  f.newPath = other / "Demo.app";
  fakeLauncher l;
  int code = -1;
  captureStderr([&] { code = f.run(l); });
  EXPECT_EQ(code, 13);
  EXPECT_EQ(f.sleeps.size(), 20u);
  EXPECT_EQ(readFile(f.target / "Contents" / "Resources" / "version"), "1.0");
  EXPECT_EQ(l.versions, std::vector<std::string>{"1.0"}) << "the restored old build is started";
  EXPECT_TRUE(fs::exists(other / "Demo.app")) << "the new build is left where it was";
  fs::remove_all(other);
}

// Each block leaves the target as it was. A missing target gives code 10 and a missing new build
// gives code 11, each with its stat error as the last line. A parent still alive after the timeout
// gives code 17 with no launch. A backup that cannot copy gives code 12.
TEST(HelperTest, NothingIsTouchedWhenAPathIsMissingOrTheParentStays) {
  {
    swapFixture f;
    fs::remove_all(f.target);
    fakeLauncher l;
    int code = -1;
    captureStderr([&] { code = f.run(l); });
    EXPECT_EQ(code, 10);
    EXPECT_THAT(messages(readFile(f.log)).back(), ::testing::StartsWith("stat target failed: "));
  }
  {
    swapFixture f;
    fs::remove_all(f.newPath);
    fakeLauncher l;
    int code = -1;
    captureStderr([&] { code = f.run(l); });
    EXPECT_EQ(code, 11);
    EXPECT_THAT(messages(readFile(f.log)).back(), ::testing::StartsWith("stat new failed: "));
  }
  {
    // The parent is this test process, which stays.
    swapFixture f;
    fakeLauncher l;
    int code = -1;
    const int self = static_cast<int>(::getpid());
    captureStderr([&] {
      // The test process's own pid stays alive, so waitForPID runs into its 300ms limit, and the
      // message shows that duration in the form formatDuration gives.
      code = f.run(l, [](int pid, std::chrono::nanoseconds) { return waitForPID(pid, 300ms); }, self);
    });
    EXPECT_EQ(code, 17);
    EXPECT_EQ(messages(readFile(f.log)).back(), "parent did not exit within timeout: pid " + std::to_string(self) +
                                                     " still alive after 300ms — aborting swap");
    EXPECT_EQ(readFile(f.target / "Contents" / "Resources" / "version"), "1.0");
    EXPECT_FALSE(fs::exists(f.dir.path / "Demo.app.bak"));
    EXPECT_TRUE(l.launched.empty());
  }
  {
    // A FIFO in the bundle would block the copy for ever: the backup fails instead.
    swapFixture f;
    ASSERT_EQ(::mkfifo((f.target / "Contents" / "pipe").c_str(), 0600), 0);
    fakeLauncher l;
    int code = -1;
    captureStderr([&] { code = f.run(l); });
    EXPECT_EQ(code, 12);
    EXPECT_THAT(messages(readFile(f.log)).back(), ::testing::StartsWith("backup failed: "));
    EXPECT_EQ(readFile(f.target / "Contents" / "Resources" / "version"), "1.0");
    EXPECT_TRUE(l.launched.empty());
  }
}

// Whether dir holds a whole build of version, as makeBundle made it.
bool wholeBuild(const fs::path& dir, const std::string& version) {
  return readFile(dir / "Contents" / "Resources" / "version") == version &&
         readFile(dir / "Contents" / "MacOS" / "Demo") == "#!binary " + version &&
         fs::is_symlink(dir / "Contents" / "Link");
}

TEST(HelperTest, AHelperKilledAtAnyStepLeavesAWholeBuild) {
  // The new build fails to start, so that the run goes on into the restore.
  for (const char* at : {"wait", "lock", "backup", "swap", "chmod", "launch", "restore", "cleanup"}) {
    SCOPED_TRACE(at);
    swapFixture f;
    const std::string killAt = at;
    // Each step runs in a forked child, so SIGKILL ends only that child. The fixture was built
    // before the fork, so the parent inspects the same folder.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      f.hooks.step = [&killAt](std::string_view s) {
        if (s == killAt) ::raise(SIGKILL);
      };
      fakeLauncher l;
      if (killAt == "restore") l.answers = {base::NewError("bad exe")};
      ::_exit(f.run(l));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before " << at;
    EXPECT_TRUE(wholeBuild(f.target, "1.0") || wholeBuild(f.target, "2.0"));
  }
}

// The lock is taken on the target's parent folder. With lockTimeout at 300ms the helper gives up
// with code 18 after at least that long, before any backup or launch.
TEST(HelperTest, ASecondHelperGivesUpOnAHeldLockWithItsOwnCode) {
  swapFixture f;
  f.hooks.lockTimeout = 300ms;
  // flock locks belong to the open file: a second open of the parent in this process conflicts like
  // another helper would.
  const int held = ::open(f.dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  fakeLauncher l;
  int code = -1;
  const auto start = std::chrono::steady_clock::now();
  captureStderr([&] { code = f.run(l); });
  ::close(held);
  EXPECT_EQ(code, 18);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_EQ(messages(readFile(f.log)).back(), "another helper kept the lock for 300ms — aborting swap");
  EXPECT_TRUE(wholeBuild(f.target, "1.0"));
  EXPECT_FALSE(fs::exists(f.dir.path / "Demo.app.bak"));
  EXPECT_TRUE(l.launched.empty());
}

TEST(HelperTest, ALinkAsTheNewBuildIsRefusedAndNoModeChangeFollowsALink) {
  swapFixture f;
  // The folder's mode is set to a known 0755 before the link is planted, so any chmod that went
  // through the link would show as a change.
  fs::permissions(f.dir.path, fs::perms(0755));
  fs::remove_all(f.newPath);
  fs::create_directory_symlink(".", f.newPath);
  fakeLauncher l;
  int code = -1;
  captureStderr([&] { code = f.run(l); });
  // A staged path that is a symbolic link fails as a bad new build (code 11), and the target stays
  // a whole 1.0.
  EXPECT_EQ(code, 11);
  EXPECT_THAT(messages(readFile(f.log)).back(), ::testing::EndsWith("is a symbolic link"));
  EXPECT_TRUE(wholeBuild(f.target, "1.0"));
  EXPECT_EQ(fs::status(f.dir.path).permissions() & fs::perms::all, fs::perms(0755));
}

// With a symlink at the log path, opening the log gives no file descriptor (-1), and the line goes
// only to standard error. The file the link points to keeps its contents.
TEST(HelperTest, TheLogNeverFollowsALinkPlantedAtItsPath) {
  tempDir dir;
  const fs::path victim = dir.path / "victim";
  writeFile(victim, "precious");
  fs::create_symlink(victim, dir.path / "helper.log");
  int fileFd = 0;
  captureStderr([&] {
    helperLog log = openHelperLog((dir.path / "helper.log").string());
    fileFd = log.file;
    log.logf("line %d", 1);
  });
  EXPECT_EQ(fileFd, -1);
  EXPECT_EQ(readFile(victim), "precious");
}

TEST(HelperTest, WaitForPIDSeesAZombieAsGone) {
  auto child = base::process::Child::Start({.Args = {"true"}});
  ASSERT_TRUE(child.Ok());
  // Not reaped yet: a zombie until Wait.
  EXPECT_FALSE(waitForPID((*child)->Pid(), 10s));
  // pid 0 means no parent, and that also ends the wait at once with no error.
  EXPECT_FALSE(waitForPID(0, 1s)) << "no parent to wait for";
  (void)(*child)->Wait();
}

// The demo program built beside this test, installed as Demo.app at version in dir.
fs::path installDemo(const fs::path& app, const std::string& version) {
  // The demo executable is copied in and returned as the program to start. Info.plist names it as
  // the bundle's executable.
  fs::create_directories(app / "Contents" / "MacOS");
  fs::copy_file(TOLVY_UPDATER_DEMO, app / "Contents" / "MacOS" / "Demo");
  writeFile(app / "Contents" / "Resources" / "version", version);
  writeFile(app / "Contents" / "Info.plist",
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleExecutable</key>"
            "<string>Demo</string></dict></plist>");
  return app / "Contents" / "MacOS" / "Demo";
}

// The list is the helper's whole environment. TMPDIR is set to the target's folder, and the helper
// variable is "1", the value that turns on helper mode.
std::vector<std::string> helperEnv(const fs::path& target, const fs::path& newPath, int pid, const fs::path& log,
                                   const fs::path& record) {
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "DEMO_RECORD=" + record.string(),
                                  "TMPDIR=" + target.parent_path().string()};
  env.push_back(base::Sprintf("%s=1", kHelperEnv));
  env.push_back(base::Sprintf("%s=%s", kHelperTargetEnv, target.string()));
  env.push_back(base::Sprintf("%s=%s", kHelperNewEnv, newPath.string()));
  env.push_back(base::Sprintf("%s=%d", kHelperPIDEnv, pid));
  env.push_back(base::Sprintf("%s=%s", kHelperLogEnv, log.string()));
  return env;
}

// Waits until the record file holds a line.
std::string waitForRecord(const fs::path& record) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::string text = readFile(record);
    if (!text.empty() && text.back() == '\n') return text;
    // The relaunched program is not our child: poll its output file.
    std::this_thread::sleep_for(10ms);
  }
  return readFile(record);
}

TEST(HelperProcessTest, ARealHelperWaitsForItsParentSwapsAndStartsTheNewBuild) {
  tempDir dir;
  const fs::path target = dir.path / "Demo.app";
  const fs::path staged = dir.path / "tolvy-update-7" / "Demo.app";
  const fs::path exe = installDemo(target, "1.0");
  installDemo(staged, "2.0");
  fs::permissions(target, fs::perms(0750));
  const fs::path record = dir.path / "record";
  const fs::path log = dir.path / "helper.log";

  // The "parent" is a process that ends only when the test says so.
  auto parent = base::process::Child::Start({.Args = {"sleep", "30"}});
  ASSERT_TRUE(parent.Ok());
  auto helper = base::process::Child::Start(
      {.Args = {exe.string()}, .Env = helperEnv(target, staged, (*parent)->Pid(), log, record),
       .Stdout = base::process::Stream::Null, .Stderr = base::process::Stream::Capture});
  ASSERT_TRUE(helper.Ok());
  (*parent)->Signal(SIGKILL);
  // Left unreaped, the parent is a zombie, which counts as gone.
  auto status = (*helper)->Wait(20s);
  ASSERT_TRUE(status.Ok());
  EXPECT_EQ(status->ExitCode, 0) << (*helper)->Stderr();
  // The record gets "2.0" only from the new build, once the helper has launched it.
  EXPECT_EQ(waitForRecord(record), "2.0\n");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0750));
  EXPECT_FALSE(fs::exists(dir.path / "Demo.app.bak"));
  EXPECT_FALSE(fs::exists(dir.path / "tolvy-update-7"));
  // The helper's log and its standard error must match byte for byte, as in the unit test.
  EXPECT_EQ(readFile(log), (*helper)->Stderr());
}

TEST(HelperProcessTest, ANewBuildThatCannotStartIsRolledBack) {
  tempDir dir;
  const fs::path target = dir.path / "Demo.app";
  const fs::path staged = dir.path / "tolvy-update-8" / "Demo.app";
  const fs::path exe = installDemo(target, "1.0");
  installDemo(staged, "2.0");
  // A 0644 program cannot be executed, so launching the new build fails and the helper must put
  // 1.0 back. It then ends with code 15.
  fs::permissions(staged / "Contents" / "MacOS" / "Demo", fs::perms(0644));
  const fs::path record = dir.path / "record";
  auto helper = base::process::Child::Start({.Args = {exe.string()},
                                             .Env = helperEnv(target, staged, 0, dir.path / "log", record),
                                             .Stdout = base::process::Stream::Null,
                                             .Stderr = base::process::Stream::Capture});
  ASSERT_TRUE(helper.Ok());
  auto status = (*helper)->Wait(20s);
  ASSERT_TRUE(status.Ok());
  EXPECT_EQ(status->ExitCode, 15) << (*helper)->Stderr();
  EXPECT_EQ(waitForRecord(record), "1.0\n") << "the restored old build starts, not as a helper";
  EXPECT_EQ(readFile(target / "Contents" / "Resources" / "version"), "1.0");
}

// A real helper killed at a random moment inside the restore (after the new build failed to start) always
// leaves one whole build at the target: all its files, all of one version.
TEST(HelperProcessTest, AHelperKilledInsideTheRestoreLeavesAWholeBuild) {
  // 400 extra files per build make the restore long enough for a random kill to land inside it.
  constexpr int kFiles = 400;
  auto fill = [](const fs::path& app, const std::string& version) {
    for (int i = 0; i < kFiles; ++i) writeFile(app / "Contents" / "Resources" / ("f" + std::to_string(i)), version);
  };
  auto whole = [](const fs::path& app) -> std::string {
    const std::string version = readFile(app / "Contents" / "Resources" / "version");
    // A missing version or program makes the bundle not whole. Every extra file must hold the
    // bundle's own version, and all kFiles must be there.
    if (version.empty() || !fs::exists(app / "Contents" / "MacOS" / "Demo")) return "";
    int files = 0;
    for (const auto& e : fs::directory_iterator(app / "Contents" / "Resources")) {
      if (e.path().filename() == "version") continue;
      if (readFile(e.path()) != version) return "";
      ++files;
    }
    return files == kFiles ? version : "";
  };
  std::mt19937 random(std::random_device{}());
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE(run);
    tempDir dir;
    const fs::path target = dir.path / "Demo.app";
    const fs::path staged = dir.path / "tolvy-update-9" / "Demo.app";
    const fs::path exe = installDemo(target, "1.0");
    fill(target, "1.0");
    installDemo(staged, "2.0");
    fill(staged, "2.0");
    fs::permissions(staged / "Contents" / "MacOS" / "Demo", fs::perms(0644));
    const fs::path log = dir.path / "log";
    auto helper = base::process::Child::Start({.Args = {exe.string()},
                                               .Env = helperEnv(target, staged, 0, log, dir.path / "record"),
                                               .Stdout = base::process::Stream::Null,
                                               .Stderr = base::process::Stream::Null});
    ASSERT_TRUE(helper.Ok());
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // The log is polled every 200us until the restore begins, or for at most 20s. The following
    // check confirms the new build really failed first.
    while (readFile(log).find("restoring backup") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(200us);
    }
    ASSERT_NE(readFile(log).find("launch new failed"), std::string::npos) << readFile(log);
    // A random delay of 0 to 3000us, over 4 runs, spreads the kill across different moments of the
    // restore.
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
    (*helper)->Signal(SIGKILL);
    (void)(*helper)->Wait(20s);
    EXPECT_NE(whole(target), "") << readFile(log);
  }
}

// Codes 2, for an empty target or a relative new path, end before any log is opened: nothing goes
// to standard error and no log2 file is made. Codes 10 and 11 come from checks made after the log
// is open, so those runs do write to standard error.
TEST(HelperProcessTest, EarlyExitCodes) {
  tempDir dir;
  const fs::path exe = installDemo(dir.path / "Demo.app", "1.0");
  const fs::path record = dir.path / "record";
  struct {
    const char* name;
    std::vector<std::string> env;
    int code;
    bool logged;
  } cases[] = {
      {"empty target", helperEnv("", dir.path / "x", 0, dir.path / "log2", record), 2, false},
      {"relative new path", helperEnv(dir.path / "Demo.app", "tolvy-update-1/Demo.app", 0, dir.path / "log2", record),
       2, false},
      {"missing target", helperEnv(dir.path / "Gone.app", dir.path / "Demo.app", 0, dir.path / "log10", record), 10,
       true},
      {"missing new build", helperEnv(dir.path / "Demo.app", dir.path / "Gone.app", 0, dir.path / "log11", record), 11,
       true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = base::process::Run({.Args = {exe.string()}, .Env = c.env}, 20s);
    ASSERT_TRUE(out.Ok());
    EXPECT_EQ(out->Status.ExitCode, c.code);
    EXPECT_EQ(out->Stderr.empty(), !c.logged) << out->Stderr;
  }
  EXPECT_FALSE(fs::exists(dir.path / "log2"));
  EXPECT_FALSE(fs::exists(record)) << "no build was started";
  // "true" is not "1": an ordinary start.
  auto plain = base::process::Run(
      {.Args = {exe.string()}, .Env = std::vector<std::string>{"TOLVY_UPDATER_HELPER=true", "DEMO_RECORD=" + record.string()}},
      20s);
  ASSERT_TRUE(plain.Ok());
  EXPECT_EQ(plain->Status.ExitCode, 0);
  EXPECT_EQ(readFile(record), "1.0 helper-env\n");
}

}  // namespace
}  // namespace tolvy::updater

// Single instance between real processes of the test application: the lock, the hand-over, sealing, and
// what a running instance does with payloads it cannot open.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "tests/scenarios/real_process.hpp"
#include "tolvy/application/desktop/single_instance.hpp"
#include "tolvy/base/base64.hpp"
#include "tolvy/base/json.hpp"
#include "tolvy/toolkit/distributed_notification_center.hpp"
#include "tolvy/toolkit/driver/driver.hpp"
#include "tolvy/toolkit/runloop.hpp"
#include "tolvy/toolkit/temporary_directory.hpp"

namespace tolvy::application {
namespace {

using tests::testApp;
using toolkit::Driver;

constexpr const char* kKeyHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

std::array<uint8_t, 32> testKey() {
  std::array<uint8_t, 32> key{};
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i);
  return key;
}

class SingleInstanceScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tests::makeTestDir();
    ASSERT_FALSE(dir_.empty());
    // Each test has a folder of its own in place of the user's, and the test process shares it with the
    // children, so that its own posts reach them.
    ::setenv("TOLVY_TOOLKIT_TMPDIR", dir_.c_str(), 1);
    ::unsetenv("TOLVY_TOOLKIT_STATE");
  }

  std::unique_ptr<testApp> start(const std::string& name, std::vector<std::string> args = {},
                                 std::vector<std::string> env = {}, const std::string& cwd = "") {
    env.insert(env.begin(), "TOLVY_TOOLKIT_TMPDIR=" + dir_);
    env.push_back("TOLVY_TEST_UNIQUE_ID=" + uniqueID);
    env.push_back("TOLVY_TEST_EXIT_CODE=7");
    return testApp::Start(dir_ + "/" + name + ".out", std::move(args), env, cwd);
  }
  std::string lockFile() const { return *toolkit::TemporaryDirectory() + uniqueID + ".lock"; }
  std::string socketDir() const { return *toolkit::StateDirectory("notifications"); }
  // The notification sockets in the user's folder.
  std::vector<std::string> sockets() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(socketDir())) names.push_back(e.path().filename());
    return names;
  }

  std::string dir_;
  std::string uniqueID = "com.example.single";
};

TEST_F(SingleInstanceScenario, ASecondLaunchHandsItsArgumentsAndDirectoryOverAndExitsWithExitCode) {
  auto first = start("first");
  ASSERT_TRUE(first->WaitFor("ready"));
  auto second = start("second", {"a", "b"}, {}, "/usr");
  auto status = second->Wait();
  ASSERT_TRUE(status.Ok());
  EXPECT_TRUE(status->Exited);
  EXPECT_EQ(status->ExitCode, 7);
  EXPECT_TRUE(second->Lines().empty()) << "the second instance never ran";

  ASSERT_TRUE(first->WaitFor("second-instance "));
  auto data = decodeSecondInstanceData(first->With("second-instance ")[0]);
  ASSERT_TRUE(data.Ok());
  EXPECT_EQ(data->Args, (std::vector<std::string>{TOLVY_TEST_APP, "a", "b"}));
  EXPECT_EQ(data->WorkingDir, "/usr");
  EXPECT_EQ(first->With("second-instance ")[0].find("additionalData"), std::string::npos);

  // A launch for a URL puts the URL last; additional data travels along.
  auto third = start("third", {"c"}, {Driver::LaunchWithURLEnvironment("myapp://open?id=1"), "TOLVY_TEST_ADDITIONAL=k=v"});
  ASSERT_EQ(third->Wait()->ExitCode, 7);
  ASSERT_TRUE(first->WaitFor("second-instance ", 2));
  auto withURL = decodeSecondInstanceData(first->With("second-instance ")[1]);
  ASSERT_TRUE(withURL.Ok());
  EXPECT_EQ(withURL->Args, (std::vector<std::string>{TOLVY_TEST_APP, "c", "myapp://open?id=1"}));
  EXPECT_EQ(withURL->AdditionalData, (std::map<std::string, std::string>{{"k", "v"}}));

  // A quit releases the lock and removes its file.
  const std::string lock = lockFile();
  struct stat st {};
  ASSERT_EQ(::stat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string mine = std::to_string(first->Process().Pid()) + "-";
  auto ofFirst = [&] {
    const auto names = sockets();
    return std::count_if(names.begin(), names.end(), [&](const std::string& n) { return n.starts_with(mine); });
  };
  EXPECT_EQ(ofFirst(), 1) << "the running instance listens";
  ASSERT_FALSE(first->Process().Signal(SIGUSR1));
  auto quit = first->Wait();
  ASSERT_TRUE(quit.Ok());
  EXPECT_TRUE(quit->Success());
  EXPECT_EQ(first->With("post-shutdown").size(), 1u);
  EXPECT_NE(::stat(lock.c_str(), &st), 0);
  EXPECT_EQ(ofFirst(), 0) << "its socket went with it";
}

TEST_F(SingleInstanceScenario, TwoStartedAtOnceLeaveOneRunning) {
  auto a = start("a");
  auto b = start("b");
  ASSERT_TRUE(Driver::WaitFor([&] { return !a->With("ready").empty() || !b->With("ready").empty(); },
                              std::chrono::seconds(20)));
  testApp& running = a->With("ready").empty() ? *b : *a;
  testApp& other = &running == a.get() ? *b : *a;
  auto status = other.Wait();
  ASSERT_TRUE(status.Ok());
  EXPECT_EQ(status->ExitCode, 7);
  EXPECT_TRUE(other.With("ready").empty());
  ASSERT_FALSE(running.Process().Signal(SIGUSR1));
  EXPECT_TRUE(running.EndsWithSuccess());
}

TEST_F(SingleInstanceScenario, AfterAKillTheNextStartRuns) {
  auto crashed = start("crashed");
  ASSERT_TRUE(crashed->WaitFor("ready"));
  ASSERT_FALSE(crashed->Process().Signal(SIGKILL));
  EXPECT_EQ(crashed->Wait()->Signal, SIGKILL);
  struct stat st {};
  EXPECT_EQ(::stat(lockFile().c_str(), &st), 0) << "the file stays behind";
  auto next = start("next");
  ASSERT_TRUE(next->WaitFor("ready"));
  ASSERT_FALSE(next->Process().Signal(SIGUSR1));
  EXPECT_TRUE(next->EndsWithSuccess());
}

TEST_F(SingleInstanceScenario, UniqueIDsThatCannotNameALockFileAreFatal) {
  for (const std::string id : {"a/b", "..", ""}) {
    uniqueID = id;
    auto app = start("bad");
    auto status = app->Wait();
    ASSERT_TRUE(status.Ok());
    EXPECT_EQ(status->ExitCode, 1) << id;
    EXPECT_NE(app->Output().find("failed to initialize single instance manager"), std::string::npos) << app->Output();
  }
}

// Runs body on a worker while the main thread runs the toolkit's loop, which delivers notifications.
void withMainLoop(const std::function<void()>& body) {
  std::thread worker([&] {
    body();
    toolkit::StopMain();
  });
  toolkit::RunMain();
  worker.join();
}

// The payloads posted under an ID, as another observing process of the user sees them.
class postedPayloads {
 public:
  bool observe(const std::string& id) {
    return toolkit::DistributedNotificationCenter::Default()
        .AddObserver(id,
                     [this](const toolkit::DistributedNotification& n) {
                       std::lock_guard lock(mu_);
                       seen_.push_back(n.Object.value_or(""));
                     })
        .Ok();
  }
  // The first one, once it came; "" when none came in time.
  std::string first() {
    std::string payload;
    Driver::WaitFor([&] {
      std::lock_guard lock(mu_);
      if (seen_.empty()) return false;
      payload = seen_[0];
      return true;
    });
    return payload;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> seen_;
};

TEST_F(SingleInstanceScenario, SealedHandOversOpenOnlyWithTheKeyAndBadPayloadsCallNothing) {
  postedPayloads posted;
  ASSERT_TRUE(posted.observe(uniqueID));

  withMainLoop([&] {
    auto first = start("first", {}, {std::string("TOLVY_TEST_KEY=") + kKeyHex, "TOLVY_TEST_PANIC_ARG=boom"});
    ASSERT_TRUE(first->WaitFor("ready"));

    // A sealed hand-over: Base64 of nonce, ciphertext and tag around the JSON.
    auto sealed = start("sealed", {"x"}, {std::string("TOLVY_TEST_KEY=") + kKeyHex}, "/");
    ASSERT_EQ(sealed->Wait()->ExitCode, 7);
    ASSERT_TRUE(first->WaitFor("second-instance "));
    const std::string json = first->With("second-instance ")[0];
    const std::string payload = posted.first();
    ASSERT_FALSE(payload.empty());
    auto opened = decrypt(testKey(), payload);
    ASSERT_TRUE(opened.Ok()) << payload;
    EXPECT_EQ(*decodeSecondInstanceData(*opened), *decodeSecondInstanceData(json));
    EXPECT_EQ(decodeSecondInstanceData(json)->Args, (std::vector<std::string>{TOLVY_TEST_APP, "x"}));
    // The captured payload, posted again, is refused: a sealed hand-over counts once.
    for (int i = 0; i < 2; ++i) ASSERT_FALSE(Driver::PostDistributedNotification(uniqueID, payload));

    // Payloads that must call nothing, sent as another process would.
    SecondInstanceData data{{"/bin/forged"}, "/", {}};
    std::string good = *encrypt(testKey(), encodeSecondInstanceData(data));
    std::string decoded = *base::Base64Decode(good);
    std::vector<std::string> bad;
    for (size_t at : {size_t{0}, size_t{12}, decoded.size() - 1}) {  // nonce, ciphertext, tag
      std::string flipped = decoded;
      flipped[at] = static_cast<char>(flipped[at] ^ 0x01);
      bad.push_back(base::Base64Encode(flipped));
    }
    bad.push_back(encodeSecondInstanceData(data));     // plain JSON at a keyed instance
    bad.push_back(base::Base64Encode("short"));         // under 12 bytes
    bad.push_back("not base64 at all!");
    for (const auto& p : bad) ASSERT_FALSE(Driver::PostDistributedNotification(uniqueID, p));
    // The key on one side only: a launch without it.
    auto keyless = start("keyless", {"keyless"});
    EXPECT_EQ(keyless->Wait()->ExitCode, 7);
    // A callback that panics goes to the panic path; the reader goes on.
    auto panicking = start("panicking", {"boom"}, {std::string("TOLVY_TEST_KEY=") + kKeyHex});
    EXPECT_EQ(panicking->Wait()->ExitCode, 7);
    ASSERT_TRUE(first->WaitFor("panic-handled "));
    auto last = start("last", {"last"}, {std::string("TOLVY_TEST_KEY=") + kKeyHex});
    EXPECT_EQ(last->Wait()->ExitCode, 7);
    ASSERT_TRUE(first->WaitFor("second-instance ", 2));
    auto lines = first->With("second-instance ");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(decodeSecondInstanceData(lines[1])->Args, (std::vector<std::string>{TOLVY_TEST_APP, "last"}));
    EXPECT_EQ(first->With("panic-handled ").size(), 1u);
    ASSERT_FALSE(first->Process().Signal(SIGUSR1));
    EXPECT_TRUE(first->EndsWithSuccess());
  });
}

// Connects to the socket at path and writes bytes without ending the message.
int halfWritten(const std::string& path, std::string_view bytes) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  return fd;
}

TEST_F(SingleInstanceScenario, NeitherAStoppedApplicationNorStalledConnectionsHoldAHandOver) {
  // An unrelated application of the same user, stopped (as by Control-Z) while it listens.
  uniqueID = "com.example.stopped";
  auto stopped = start("stopped");
  ASSERT_TRUE(stopped->WaitFor("ready"));
  ASSERT_FALSE(stopped->Process().Signal(SIGSTOP));
  uniqueID = "com.example.single";
  auto first = start("first");
  ASSERT_TRUE(first->WaitFor("ready"));

  // Enough posts to fill the stopped one's backlog; each still returns.
  for (int i = 0; i < 70; ++i) ASSERT_FALSE(Driver::PostDistributedNotification("unrelated", std::string(64, 'x')));
  // Connections that never finish their message, at the running instance.
  std::string firstSocket;
  for (const auto& n : sockets()) {
    if (n.starts_with(std::to_string(first->Process().Pid()) + "-")) firstSocket = socketDir() + n;
  }
  ASSERT_FALSE(firstSocket.empty());
  std::vector<int> stalled;
  for (int i = 0; i < 15; ++i) {
    const int fd = halfWritten(firstSocket, "\x05\x00");
    ASSERT_GE(fd, 0);
    stalled.push_back(fd);
  }
  // A second launch hands over past both: read one at a time, the stalled connections alone would hold it
  // for 30 seconds, and a blocking post would wait on the stopped application for ever.
  auto second = start("second", {"past"});
  auto status = second->Wait();
  ASSERT_TRUE(status.Ok());
  EXPECT_EQ(status->ExitCode, 7);
  ASSERT_TRUE(first->WaitFor("second-instance "));
  EXPECT_EQ(decodeSecondInstanceData(first->With("second-instance ")[0])->Args,
            (std::vector<std::string>{TOLVY_TEST_APP, "past"}));
  for (int fd : stalled) ::close(fd);

  ASSERT_FALSE(stopped->Process().Signal(SIGCONT));
  ASSERT_FALSE(stopped->Process().Signal(SIGUSR1));
  EXPECT_TRUE(stopped->EndsWithSuccess());
  ASSERT_FALSE(first->Process().Signal(SIGUSR1));
  EXPECT_TRUE(first->EndsWithSuccess());
}

TEST_F(SingleInstanceScenario, ASocketWhoseProcessEndedIsRemovedAndALiveOneKept) {
  auto first = start("first");
  ASSERT_TRUE(first->WaitFor("ready"));
  // A killed process leaves its socket behind; nobody listens on it any more.
  uniqueID = "com.example.other";
  auto killed = start("killed");
  uniqueID = "com.example.single";
  ASSERT_TRUE(killed->WaitFor("ready"));
  const std::string killedPrefix = std::to_string(killed->Process().Pid()) + "-";
  ASSERT_FALSE(killed->Process().Signal(SIGKILL));
  (void)killed->Wait();
  auto count = [&](const std::string& prefix) {
    auto names = sockets();
    return std::count_if(names.begin(), names.end(), [&](const std::string& n) { return n.starts_with(prefix); });
  };
  ASSERT_EQ(count(killedPrefix), 1);
  ASSERT_FALSE(Driver::PostDistributedNotification("anything", std::nullopt));
  EXPECT_EQ(count(killedPrefix), 0);
  EXPECT_EQ(count(std::to_string(first->Process().Pid()) + "-"), 1);
  auto second = start("second", {"after"});
  EXPECT_EQ(second->Wait()->ExitCode, 7);
  EXPECT_TRUE(first->WaitFor("second-instance "));
  ASSERT_FALSE(first->Process().Signal(SIGUSR1));
  EXPECT_TRUE(first->EndsWithSuccess());
}

// The user's folder follows from the user, not from the environment: a launch from the desktop session and
// one from cron, a service or "sudo -u" (other runtime directory, home and temporary folder) meet, whatever
// another user left in the places the environment names.
TEST_F(SingleInstanceScenario, LaunchesWithDifferentEnvironmentsMeet) {
  // The user's real folder: an ID of this run's own.
  uniqueID = "com.example.environment-" + std::to_string(::getpid());
  const std::string xdg = dir_ + "/xdg";
  const std::string home = dir_ + "/home";
  ASSERT_EQ(::mkdir(xdg.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
  auto first = start("first", {}, {"TOLVY_TOOLKIT_TMPDIR=", "XDG_RUNTIME_DIR=" + xdg, "HOME=" + home});
  ASSERT_TRUE(first->WaitFor("ready")) << first->Output();
  std::vector<std::string> elsewhere{"TOLVY_TOOLKIT_TMPDIR=", "XDG_RUNTIME_DIR=", "HOME=/nonexistent",
                                     "TMPDIR=" + dir_};
  if (::geteuid() == 0) {
    // A runtime directory that belongs to another user.
    const std::string theirs = dir_ + "/theirs";
    ASSERT_EQ(::mkdir(theirs.c_str(), 0700), 0);
    ASSERT_EQ(::chown(theirs.c_str(), 5003, 5003), 0);
    elsewhere[1] = "XDG_RUNTIME_DIR=" + theirs;
  }
  auto second = start("second", {"from-cron"}, elsewhere);
  auto status = second->Wait();
  ASSERT_TRUE(status.Ok());
  EXPECT_EQ(status->ExitCode, 7) << second->Output();
  ASSERT_TRUE(first->WaitFor("second-instance "));
  EXPECT_EQ(decodeSecondInstanceData(first->With("second-instance ")[0])->Args,
            (std::vector<std::string>{TOLVY_TEST_APP, "from-cron"}));
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::is_empty(xdg, ec)) << "nothing went to the session's runtime directory";
  EXPECT_TRUE(std::filesystem::is_empty(home, ec)) << "nothing went to $HOME";
  ASSERT_FALSE(first->Process().Signal(SIGUSR1));
  EXPECT_TRUE(first->EndsWithSuccess());
}

// A user without a home to write in and without a runtime directory (as a service account, or Debian's
// nobody) still runs one instance, in a folder of its own under /tmp.
TEST_F(SingleInstanceScenario, AUserWithoutAWritableHomeRunsOneInstance) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as nobody";
  passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
  const uid_t uid = nobody->pw_uid;
  struct stat st {};
  if (::stat(nobody->pw_dir, &st) == 0 || ::stat(("/run/user/" + std::to_string(uid)).c_str(), &st) == 0) {
    GTEST_SKIP() << "nobody has a home or a runtime directory here";
  }
  // Reports go to a folder nobody may write in.
  ASSERT_EQ(::chmod(dir_.c_str(), 0711), 0);
  const std::string out = dir_ + "/nobody";
  ASSERT_EQ(::mkdir(out.c_str(), 0700), 0);
  ASSERT_EQ(::chown(out.c_str(), uid, nobody->pw_gid), 0);
  uniqueID = "com.example.nobody-" + std::to_string(::getpid());
  const std::vector<std::string> asNobody{"setpriv", "--reuid=" + std::to_string(uid),
                                          "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"};
  const std::vector<std::string> env{"TOLVY_TOOLKIT_TMPDIR=", "XDG_RUNTIME_DIR=", "HOME=" + std::string(nobody->pw_dir),
                                     "TOLVY_TOOLKIT=headless", "TOLVY_TEST_UNIQUE_ID=" + uniqueID,
                                     "TOLVY_TEST_EXIT_CODE=7"};
  auto first = testApp::StartCommand(out + "/first.out", asNobody, {}, env);
  ASSERT_TRUE(first->WaitFor("ready")) << first->Output();
  auto second = testApp::StartCommand(out + "/second.out", asNobody, {"again"}, env);
  auto status = second->Wait();
  ASSERT_TRUE(status.Ok());
  EXPECT_EQ(status->ExitCode, 7) << second->Output();
  ASSERT_TRUE(first->WaitFor("second-instance ")) << first->Output();
  EXPECT_EQ(decodeSecondInstanceData(first->With("second-instance ")[0])->Args,
            (std::vector<std::string>{TOLVY_TEST_APP, "again"}));
  const std::string folder = "/tmp/tolvy-" + std::to_string(uid);
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, uid);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_FALSE(first->Process().Signal(SIGUSR1));
  EXPECT_TRUE(first->EndsWithSuccess());
}

// A socket's address holds 107 bytes; the user's folder may be longer (a long home). The hand-over does
// not depend on it.
TEST_F(SingleInstanceScenario, ALongFolderPathStillHandsOver) {
  const std::string longDir = dir_ + "/" + std::string(100, 'h');
  ASSERT_EQ(::mkdir(longDir.c_str(), 0700), 0);
  ::setenv("TOLVY_TOOLKIT_TMPDIR", longDir.c_str(), 1);
  auto first = start("first", {}, {"TOLVY_TOOLKIT_TMPDIR=" + longDir});
  ASSERT_TRUE(first->WaitFor("ready")) << first->Output();
  EXPECT_EQ(first->Output().find("failed to listen"), std::string::npos) << first->Output();
  ASSERT_GT(socketDir().size() + 30, sizeof(sockaddr_un::sun_path));
  auto second = start("second", {"long"}, {"TOLVY_TOOLKIT_TMPDIR=" + longDir});
  auto status = second->Wait();
  ASSERT_TRUE(status.Ok());
  EXPECT_EQ(status->ExitCode, 7);
  ASSERT_TRUE(first->WaitFor("second-instance "));
  EXPECT_EQ(decodeSecondInstanceData(first->With("second-instance ")[0])->Args,
            (std::vector<std::string>{TOLVY_TEST_APP, "long"}));
  ASSERT_FALSE(first->Process().Signal(SIGUSR1));
  EXPECT_TRUE(first->EndsWithSuccess());
}

// An instance that cannot listen for hand-overs lets the lock go: the next launch runs, rather than
// handing its arguments to nobody.
TEST_F(SingleInstanceScenario, AFirstInstanceThatCannotListenDoesNotHoldTheLock) {
  // The sockets' folder is open to other users: no socket is made in it.
  const std::string notifications = *toolkit::StateDirectory("notifications");
  ASSERT_EQ(::chmod(notifications.c_str(), 0755), 0);
  auto first = start("first");
  ASSERT_TRUE(first->WaitFor("ready"));
  struct stat st {};
  EXPECT_NE(::stat(lockFile().c_str(), &st), 0) << "the lock file went";
  auto second = start("second", {"runs"});
  ASSERT_TRUE(second->WaitFor("ready")) << second->Output();
  for (auto* app : {first.get(), second.get()}) {
    ASSERT_FALSE(app->Process().Signal(SIGUSR1));
    EXPECT_TRUE(app->EndsWithSuccess());
    EXPECT_NE(app->Output().find("failed to listen for second instances"), std::string::npos) << app->Output();
  }
}

// A captured sealed hand-over is refused by an instance started again within its time: the IDs it saw are
// kept in the user's folder, not only in the process.
TEST_F(SingleInstanceScenario, ACapturedHandOverIsRefusedAfterARestart) {
  postedPayloads posted;
  ASSERT_TRUE(posted.observe(uniqueID));
  const std::string keyed = std::string("TOLVY_TEST_KEY=") + kKeyHex;
  withMainLoop([&] {
    auto first = start("first", {}, {keyed});
    ASSERT_TRUE(first->WaitFor("ready"));
    auto sealed = start("sealed", {"once"}, {keyed});
    ASSERT_EQ(sealed->Wait()->ExitCode, 7);
    ASSERT_TRUE(first->WaitFor("second-instance "));
    const std::string captured = posted.first();
    ASSERT_FALSE(captured.empty());
    ASSERT_FALSE(first->Process().Signal(SIGUSR1));
    ASSERT_TRUE(first->EndsWithSuccess());

    auto restarted = start("restarted", {}, {keyed});
    ASSERT_TRUE(restarted->WaitFor("ready"));
    ASSERT_FALSE(Driver::PostDistributedNotification(uniqueID, captured));
    // A launch after it: the reader takes payloads in order, so once this one is in, the replay was seen.
    auto later = start("later", {"later"}, {keyed});
    ASSERT_EQ(later->Wait()->ExitCode, 7);
    ASSERT_TRUE(restarted->WaitFor("second-instance "));
    const auto lines = restarted->With("second-instance ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(decodeSecondInstanceData(lines[0])->Args, (std::vector<std::string>{TOLVY_TEST_APP, "later"}));
    ASSERT_FALSE(restarted->Process().Signal(SIGUSR1));
    EXPECT_TRUE(restarted->EndsWithSuccess());
  });
}

}  // namespace
}  // namespace tolvy::application

// Single instance between real processes of the test application: the lock, the hand-over, sealing, and
// what a running instance does with payloads it cannot open.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "tests/scenarios/real_process.hpp"
#include "tolvy/application/desktop/single_instance.hpp"
#include "tolvy/base/base64.hpp"
#include "tolvy/base/json.hpp"
#include "tolvy/toolkit/distributed_notification_center.hpp"
#include "tolvy/toolkit/driver.hpp"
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
    // The test process shares the children's temporary directory, so its own posts reach them.
    ::setenv("TMPDIR", dir_.c_str(), 1);
    ::unsetenv("TOLVY_TOOLKIT_STATE");
  }

  std::unique_ptr<testApp> start(const std::string& name, std::vector<std::string> args = {},
                                 std::vector<std::string> env = {}, const std::string& cwd = "") {
    env.push_back("TMPDIR=" + dir_);
    env.push_back("TOLVY_TEST_UNIQUE_ID=" + uniqueID);
    env.push_back("TOLVY_TEST_EXIT_CODE=7");
    return testApp::Start(dir_ + "/" + name + ".out", std::move(args), env, cwd);
  }
  std::string lockFile() const { return *toolkit::TemporaryDirectory() + uniqueID + ".lock"; }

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
  ASSERT_FALSE(first->Process().Signal(SIGUSR1));
  auto quit = first->Wait();
  ASSERT_TRUE(quit.Ok());
  EXPECT_TRUE(quit->Success());
  EXPECT_EQ(first->With("post-shutdown").size(), 1u);
  EXPECT_NE(::stat(lock.c_str(), &st), 0);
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
  EXPECT_TRUE(running.Wait()->Success());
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
  EXPECT_TRUE(next->Wait()->Success());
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

TEST_F(SingleInstanceScenario, SealedHandOversOpenOnlyWithTheKeyAndBadPayloadsCallNothing) {
  std::mutex mu;
  std::vector<std::string> seen;
  auto observer = toolkit::DistributedNotificationCenter::Default().AddObserver(
      uniqueID, [&](const toolkit::DistributedNotification& n) {
        std::lock_guard lock(mu);
        seen.push_back(n.Object.value_or(""));
      });
  ASSERT_TRUE(observer.Ok());

  withMainLoop([&] {
    auto first = start("first", {}, {std::string("TOLVY_TEST_KEY=") + kKeyHex, "TOLVY_TEST_PANIC_ARG=boom"});
    ASSERT_TRUE(first->WaitFor("ready"));

    // A sealed hand-over: Base64 of nonce, ciphertext and tag around the JSON.
    auto sealed = start("sealed", {"x"}, {std::string("TOLVY_TEST_KEY=") + kKeyHex}, "/");
    ASSERT_EQ(sealed->Wait()->ExitCode, 7);
    ASSERT_TRUE(first->WaitFor("second-instance "));
    const std::string json = first->With("second-instance ")[0];
    ASSERT_TRUE(Driver::WaitFor([&] {
      std::lock_guard lock(mu);
      return !seen.empty();
    }));
    std::string payload;
    {
      std::lock_guard lock(mu);
      payload = seen[0];
    }
    auto raw = base::Base64Decode(payload);
    ASSERT_TRUE(raw.Ok()) << payload;
    EXPECT_EQ(raw->size(), 12 + json.size() + 16);
    EXPECT_EQ(decodeSecondInstanceData(json)->Args, (std::vector<std::string>{TOLVY_TEST_APP, "x"}));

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
    EXPECT_TRUE(first->Wait()->Success());
  });
}

}  // namespace
}  // namespace tolvy::application

// Start at login from an application bundle: a copy of the test application in Demo.app with a bundle
// identifier, run as a real process against the toolkit's login-item service and launchd.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "tests/scenarios/real_process.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::application {
namespace {

using toolkit::Driver;
using toolkit::LoginItemService;

// Builds a throwaway home holding a Demo.app bundle around a copy of the test application, runs
// that copy's enable, status and disable commands as a child process, and checks the results
// through the toolkit Driver and the files left on disk. SetUp points HOME and the toolkit state
// at the test directory, so launch agents, autostart entries and login-item records stay inside
// it. With the system version 14.2 set in SetUp, enable goes through the login-item service and
// status reports strategy smappservice. A test that sets 12.7.1 gets a launch agent instead. demo
// returns the child's standard output, or an empty string when the run failed.
class AutostartScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = tests::makeTestDir();
    // Stop here if no test directory was made, because HOME and every path below are built on
    // home_.
    ASSERT_FALSE(home_.empty());
    ::setenv("HOME", home_.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("TOLVY_TOOLKIT_STATE", (home_ + "/state").c_str(), 1);
    // A version at which enable registers with the login-item service; a test needing the
    // launch-agent path sets an older version before running a command.
    Driver::SetSystemVersion("14.2", "23C64");
    const std::string macos = home_ + "/Demo.app/Contents/MacOS";
    std::filesystem::create_directories(macos);
    exe_ = macos + "/demo";
    // The command runs from inside Demo.app, where the Info.plist written below gives the
    // identifier com.example.demo that names the login item, the agent and the autostart entry.
    std::filesystem::copy_file(TOLVY_TEST_APP, exe_);
    std::ofstream(home_ + "/Demo.app/Contents/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "  <key>CFBundleIdentifier</key>\n  <string>com.example.demo</string>\n"
           "  <key>CFBundleName</key>\n  <string>Demo</string>\n</dict>\n</plist>\n";
  }

  // Runs the bundled application's start-at-login command; its standard output.
  std::string demo(const std::string& command) {
    // TOLVY_TEST_MODE=autostart in the child's environment selects its start-at-login commands;
    // the child gets 30 seconds.
    auto out = base::process::Run(
        {.Args = {exe_, command}, .Env = tests::environmentWith({"TOLVY_TEST_MODE=autostart"})},
        std::chrono::seconds(30));
    EXPECT_TRUE(out.Ok());
    // A run that could not complete has already failed the expectation above and yields an empty
    // string, so the output comparisons fail instead of crashing.
    return out ? out->Stdout : "";
  }
  std::string agent() const { return home_ + "/Library/LaunchAgents/com.example.demo.plist"; }
  // Built directly under home_/.config; XDG_CONFIG_HOME is unset in SetUp so an inherited value
  // cannot move the entry elsewhere.
  std::string entry() const { return home_ + "/.config/autostart/com.example.demo.desktop"; }
  std::string readEntry() const {
    std::ifstream in(entry());
    // A missing file reads as an empty string, so the find checks on it fail rather than throw.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  std::string home_, exe_;
};

// With the service, enable registers the identifier, status reports it as the path, no launch
// agent is written, and the autostart entry runs the canonical executable; disable unregisters it
// and removes the entry.
TEST_F(AutostartScenario, ABundleOnARecentSystemRegistersAtTheLoginItemService) {
  EXPECT_EQ(demo("enable"), "ok\n");
  EXPECT_EQ(Driver::LoginItemStatus("com.example.demo"), LoginItemService::Status::Enabled);
  EXPECT_EQ(demo("status"), "{\"enabled\":true,\"path\":\"com.example.demo\",\"strategy\":\"smappservice\"}\n");
  EXPECT_FALSE(std::filesystem::exists(agent()));
  // The session starts the bundle's program at login.
  EXPECT_NE(readEntry().find("\nExec=" + std::filesystem::canonical(exe_).string() + "\n"), std::string::npos);
  EXPECT_EQ(demo("disable"), "ok\n");
  EXPECT_EQ(Driver::LoginItemStatus("com.example.demo"), LoginItemService::Status::NotRegistered);
  EXPECT_FALSE(std::filesystem::exists(entry()));

  // Waiting for the user's approval counts as not enabled.
  Driver::SetLoginItemApproval(Driver::LoginItemApproval::Pending);
  EXPECT_EQ(demo("enable"), "ok\n");
  EXPECT_EQ(Driver::LoginItemStatus("com.example.demo"), LoginItemService::Status::RequiresApproval);
  // A registration still waiting for approval reports enabled false, with an empty path and
  // strategy.
  EXPECT_EQ(demo("status"), "{\"enabled\":false,\"path\":\"\",\"strategy\":\"\"}\n");
}

TEST_F(AutostartScenario, WithoutTheServiceALaunchAgentNamedByTheBundleIdentifierIsWritten) {
  Driver::SetSystemVersion("12.7.1", "21H1015");
  EXPECT_EQ(demo("enable"), "ok\n");
  EXPECT_EQ(Driver::LoginItemStatus("com.example.demo"), LoginItemService::Status::NotRegistered);
  // Asserted because the status line below embeds this path.
  ASSERT_TRUE(std::filesystem::exists(agent()));
  EXPECT_EQ(demo("status"), "{\"enabled\":true,\"path\":\"" + agent() + "\",\"strategy\":\"launchagent\"}\n");
  auto loaded = Driver::LoadedLaunchAgents();
  ASSERT_EQ(loaded.size(), 1u);
  // The agent runs the executable by its canonical path and with no other arguments.
  EXPECT_EQ(loaded[0].ProgramArguments, std::vector<std::string>{std::filesystem::canonical(exe_).string()});
  EXPECT_NE(readEntry().find("\nExec=" + std::filesystem::canonical(exe_).string() + "\n"), std::string::npos);
  EXPECT_EQ(demo("disable"), "ok\n");
  EXPECT_FALSE(std::filesystem::exists(entry()));
}

// Both disable paths fail: the service refuses to unregister, and LaunchAgents is a regular file,
// so listing it fails; the output holds the service error first and the directory error on the
// next line.
TEST_F(AutostartScenario, DisableReportsBothFailuresOnePerLine) {
  EXPECT_EQ(demo("enable"), "ok\n");
  Driver::SetLoginItemFailure("denied by policy");
  std::filesystem::create_directories(home_ + "/Library");
  std::ofstream(home_ + "/Library/LaunchAgents") << "not a folder";
  const std::string out = demo("disable");
  EXPECT_TRUE(out.starts_with("error: SMAppService unregister: denied by policy\nautostart: read LaunchAgents dir: "))
      << out;
}

}  // namespace
}  // namespace tolvy::application

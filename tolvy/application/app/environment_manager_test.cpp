/*
 * Tests the environment manager, the start-up version text and the standard directory lists.
 * Driver hooks set the reported system version, or make sysctl fail, before an application is
 * created. Each test then checks the OS record and the start-up messages that follow from that
 * setup.
 */
#include "tolvy/application/app/environment_manager.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/log_recorder.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/environment_build.hpp"
#include "tolvy/application/app/environment_paths.hpp"
#include "tolvy/internal/debug/debug.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::application {
namespace {

TEST(EnvironmentManagerTest, BeforeThePlatformApplicationTheDefaultsAndTheSystemsRecord) {
  // Set before New, because creating the application reads the system record and logs it.
  toolkit::Driver::SetSystemVersion("26.0", "25A354");
  auto log = std::make_shared<logRecorder>();
  App* app = New({.Logger = log->Logger()});
  EXPECT_FALSE(app->Env.IsDarkMode());
  EXPECT_EQ(app->Env.GetAccentColor(), "rgb(0,122,255)");
  EXPECT_FALSE(app->Env.HasFocusFollowsMouse());
  const EnvironmentInfo info = app->Env.Info();
  ASSERT_NE(info.OSInfo, nullptr);
  EXPECT_EQ(info.OSInfo->Branding, "MacOS 26.0");
  // The whole JSON text is compared, so this also fixes the key order that to_json writes.
  const base::JSON json(info);
  EXPECT_EQ(json.dump(), base::Sprintf(R"({"OS":"darwin","Arch":"%s","Debug":%t,"OSInfo":{"ID":"25A354",)"
                                       R"("Name":"MacOS","Version":"26.0","Branding":"MacOS 26.0"},"PlatformInfo":{}})",
                                       info.Arch, app->isDebugMode()));
  EXPECT_TRUE(info.Arch == "amd64" || info.Arch == "arm64") << info.Arch;
  // The start-up record: this runtime is built from its own tree, which holds ".git".
  ASSERT_TRUE(toolkit::Driver::WaitFor([&] { return log->Saw("Platform Info: ID=25A354 Name=MacOS Version=26.0 Branding=MacOS 26.0"); }));
  bool sawBuild = false;
  // Only the prefix is checked, because the compiler text after it varies.
  for (const auto& line : log->Lines()) sawBuild |= line.starts_with("Build Info: Tolvy=v" TOLVY_PROJECT_VERSION "-dev Compiler=");
  EXPECT_TRUE(sawBuild);
}

TEST(EnvironmentManagerTest, AFailingSysctlLeavesNoRecordAndTheStartUpSaysSo) {
  toolkit::Driver::SetSysctlFailure(true);
  std::vector<std::string> errors;
  App* app = New({.ErrorHandler = [&](const base::Error& err) { errors.push_back(err.Message()); }});
  // The error arrives during New through the ErrorHandler, before the test asks for anything.
  EXPECT_EQ(errors, std::vector<std::string>{"error getting OS info: exit status 1"});
  EXPECT_EQ(app->Env.Info().OSInfo, nullptr);
  EXPECT_EQ(base::JSON(app->Env.Info())["OSInfo"], nullptr);
  // The failure flag is process-wide driver state, so it is cleared for the tests that follow.
  toolkit::Driver::SetSysctlFailure(false);
}

TEST(EnvironmentManagerTest, TheStartUpVersionNamesALocalTree) {
  internal::debug::BuildInfo build;
  // One version: the package's.
  EXPECT_EQ(startupRuntimeVersion(build, ""), "v" TOLVY_PROJECT_VERSION);
  EXPECT_EQ(startupRuntimeVersion(build, "/src/tolvy"), "v" TOLVY_PROJECT_VERSION "-dev");
  // A tree that is no repository: git fails and only the path is given.
  build.Replacement = "/nonexistent/tolvy";
  EXPECT_EQ(startupRuntimeVersion(build, ""), "(local) => /nonexistent/tolvy");
  // This source tree is one.
  build.Replacement = internal::debug::LocalModulePath();
  ASSERT_FALSE(build.Replacement.empty());
  const std::string version = startupRuntimeVersion(build, build.Replacement);
  EXPECT_TRUE(version.starts_with("(local) => " + build.Replacement + " (")) << version;
  // Only the length is checked, since the commit changes: it allows eight hash characters inside
  // the parentheses.
  EXPECT_EQ(version.size(), ("(local) => " + build.Replacement + " (12345678)").size()) << version;
}

TEST(EnvironmentManagerTest, RelativePathsAndTheStandardDirectories) {
  // Beside this source file, wherever the compiler was told it is.
  const std::string here = internal::debug::RelativePath("..", {"app", "environment_manager_test.cpp"});
  EXPECT_TRUE(here.starts_with("/")) << here;
  EXPECT_TRUE(here.ends_with("/tolvy/application/app/environment_manager_test.cpp")) << here;
  EXPECT_TRUE(std::ifstream(here).good()) << here;
  ::setenv("XDG_DATA_DIRS", "/d1::/d2", 1);
  const auto dirs = lookupPathDirs();
  EXPECT_EQ(dirs.at(PathTypes::PathsDataDirs).size(), 3u);
  EXPECT_EQ(dirs.at(PathTypes::PathsDataDirs)[1], "/d1");
  EXPECT_EQ(dirs.at(PathTypes::PathsApplicationDirs).back(), "/Applications");
  // pathdirs was filled at program start, before setenv, yet it still holds one list for each
  // PathTypes value.
  EXPECT_EQ(pathdirs().size(), 4u);
}

}  // namespace
}  // namespace tolvy::application

/*
 * Tests OpenFileManager and ExpandEnv with the toolkit driver standing in for "open". Each test
 * gets a fresh temporary folder holding notes.txt. TearDown resets the driver and restores the
 * 10-second limit, because both are process-wide. The assertions compare the recorded argument
 * vectors, which show the resolved path and whether "-R" was passed.
 */
#include "tolvy/internal/fileexplorer/fileexplorer.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tolvy/base/defer.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::internal::fileexplorer {
namespace {

using namespace std::chrono_literals;
using toolkit::Driver;
using toolkit::OpenAnswer;
using Args = std::vector<std::string>;

class FileExplorerTest : public testing::Test {
 protected:
  void SetUp() override {
    Driver::ResetOpen();
    char tmpl[] = "/tmp/fileexplorer-XXXXXX";
    // mkdtemp replaces the X's in tmpl in place and returns null on failure; the assertion then
    // stops the test.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    file_ = dir_ + "/notes.txt";
    std::ofstream(file_) << "x";
  }
  void TearDown() override {
    Driver::ResetOpen();
    SetTimeLimit(10s);
    std::remove(file_.c_str());
    ::rmdir(dir_.c_str());
  }
  std::string dir_, file_;
};

TEST_F(FileExplorerTest, ShowsAFolderAndRevealsAFile) {
  EXPECT_FALSE(OpenFileManager(dir_, true));
  EXPECT_FALSE(OpenFileManager(file_, true));
  EXPECT_FALSE(OpenFileManager(file_, false));
  // The extra slashes, "." and trailing "/" clean away to file_, and without selectFile no "-R" is
  // added.
  EXPECT_FALSE(OpenFileManager(dir_ + "//./notes.txt/", false));
  EXPECT_EQ(Driver::OpenInvocations(),
            (std::vector<Args>{{"open", dir_}, {"open", "-R", file_}, {"open", file_}, {"open", file_}}));
}

// HOME is pointed at the temporary folder for these calls only, and it is restored before any
// result is checked.
TEST_F(FileExplorerTest, ResolvesEnvironmentReferencesBeforeTheStatusCheck) {
  const char* oldHome = std::getenv("HOME");
  std::string savedHome = oldHome ? oldHome : "";
  ::setenv("HOME", dir_.c_str(), 1);
  // "missing" does not exist: only a lexically cleaned path passes the status check.
  base::Error err = OpenFileManager("$HOME/missing/../notes.txt", true);
  // "${HOME}/missing/.." cleans to the folder itself, so the tool opens dir_ with no "-R".
  base::Error braced = OpenFileManager("${HOME}/missing/..", false);
  ::setenv("HOME", savedHome.c_str(), 1);
  EXPECT_FALSE(err) << err.Message();
  EXPECT_FALSE(braced) << braced.Message();

  // A relative path is made absolute against the current directory.
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(dir_.c_str()), 0);
  // The working directory is changed only around this call, so "notes.txt" resolves to file_.
  base::Error relative = OpenFileManager("notes.txt", false);
  ASSERT_EQ(::chdir(cwd), 0);
  EXPECT_FALSE(relative);
  EXPECT_EQ(Driver::OpenInvocations(),
            (std::vector<Args>{{"open", "-R", file_}, {"open", dir_}, {"open", file_}}));
}

TEST_F(FileExplorerTest, FailuresNameTheirStep) {
  // A failing stat stops the call before the tool runs, so no invocation is recorded.
  base::Error missing = OpenFileManager(dir_ + "/nothing", false);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing.Message(), "failed to access the specified path: stat " + dir_ + "/nothing: no such file or directory");
  EXPECT_TRUE(Driver::OpenInvocations().empty());

  // The scripted status 3 becomes "exit status 3" and is wrapped with the file-explorer step.
  Driver::ScriptOpen({.kind = OpenAnswer::Kind::Ends, .status = 3});
  base::Error status = OpenFileManager(dir_, false);
  ASSERT_TRUE(status);
  EXPECT_EQ(status.Message(), "failed to open the file explorer: exit status 3");

  Driver::ScriptOpen({.kind = OpenAnswer::Kind::FailsToStart, .startError = "cannot start"});
  base::Error start = OpenFileManager(dir_, false);
  ASSERT_TRUE(start);
  EXPECT_EQ(start.Message(), "failed to open the file explorer: cannot start");
}

// With a 50 ms limit and a tool that runs until ended, WaitUntil reaches the deadline and kills
// the invocation, and the driver records the kill.
TEST_F(FileExplorerTest, AToolOutlivingTheLimitIsEnded) {
  SetTimeLimit(50ms);
  Driver::ScriptOpen({.kind = OpenAnswer::Kind::RunsUntilEnded});
  base::Error err = OpenFileManager(dir_, false);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "failed to open the file explorer: signal: killed");
  auto invocation = Driver::StartedOpen(0);
  ASSERT_NE(invocation, nullptr);
  EXPECT_TRUE(invocation->Killed());
}

TEST(ExpandEnvTest, ReplacesReferencesLikeAShell) {
  ::setenv("TOLVY_FX", "v", 1);
  ::unsetenv("TOLVY_UNSET");
  // In "$/x" the "$" stays because "/" starts no name; "${}x" drops the empty braces; "${TOLVY_FX"
  // loses only "${"; in "$TOLVY_FX$TOLVY_FX" the first name ends at the second "$".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"$TOLVY_FX/a", "v/a"},     {"${TOLVY_FX}x", "vx"},   {"$TOLVY_UNSET/a", "/a"},
      {"a$", "a$"},               {"$/x", "$/x"},           {"${}x", "x"},
      {"${TOLVY_FX", "TOLVY_FX"}, {"plain", "plain"},       {"$TOLVY_FX$TOLVY_FX", "vv"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(ExpandEnv(in), want) << in;
}

}  // namespace
}  // namespace tolvy::internal::fileexplorer

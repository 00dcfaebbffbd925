/*
 * Tests HeadHash against a stub git script that the fixture puts alone on PATH, so each case sets
 * what git prints and its exit status. The cases run in order inside one test: no git at all, a
 * full hash, output of an unexpected form, then a failing status.
 */
#include "tolvy/internal/git/git.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tolvy::internal::git {
namespace {

// A stub git alone on PATH, printing what the test asks and ending with the status it asks.
class HeadHashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run at the same time from sharing one
    // stub.
    dir_ = std::filesystem::temp_directory_path() / ("git_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    const char* path = std::getenv("PATH");
    // An unset PATH is kept as empty text, so TearDown always has something to restore.
    path_ = path != nullptr ? path : "";
    ::setenv("PATH", dir_.c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", path_.c_str(), 1);
    std::filesystem::remove_all(dir_);
  }
  void stub(const std::string& output, int status) {
    const auto file = dir_ / "git";
    // The output goes through printf, so a newline is passed as the escaped \\n and printf turns
    // it into a real one.
    std::ofstream(file) << "#!/bin/sh\nprintf '" << output << "'\nexit " << status << "\n";
    ::chmod(file.c_str(), 0755);
  }
  std::filesystem::path dir_;
  std::string path_;
};

TEST_F(HeadHashTest, AnswersTheFirstEightCharactersOrSaysWhy) {
  // No stub has been written yet, so the only directory on PATH is empty and git is not found.
  EXPECT_EQ(HeadHash("/src").Err(), ErrNotInstalled());
  EXPECT_EQ(ErrNotInstalled().Message(),
            "git is not installed; please install git from https://git-scm.com/downloads");

  stub("0123456789abcdef0123456789abcdef01234567\\n", 0);
  EXPECT_EQ(HeadHash("/src").Value(), "01234567");

  // Output that does not have the form of a hash is reported in quotes, with its inner quote
  // escaped.
  stub("ab\"c\\n", 0);
  EXPECT_EQ(HeadHash("/src").Err().Message(), R"(git rev-parse returned unexpected output "ab\"c")");

  // The message names the command, with the password in the directory masked, then the exit status
  // and git's output without its trailing newline.
  stub("fatal: not a git repository\\n", 128);
  EXPECT_EQ(HeadHash("https://u:pw@h/x").Err().Message(),
            "git -C https://u:***@h/x rev-parse HEAD: exit status 128\nfatal: not a git repository");
}

}  // namespace
}  // namespace tolvy::internal::git

/*
 * Tests of DirFS against a fresh temporary directory that teardown removes: refusing a pipe, a
 * file's bytes outliving both the tree and later writes, and listing a dangling link.
 */
#include "tolvy/base/dirfs.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace tolvy::base {
namespace {

class DirFSTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvy-dirfs-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the new directory's name.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  std::string dir;
};

TEST_F(DirFSTest, RefusesAPipeWithoutWaitingForAWriter) {
  ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0600), 0);
  const DirFS fs(dir);
  // Open uses a non-blocking open, so the pipe is refused without waiting for a writer; the
  // message gives the operation, the name, then the cause.
  EXPECT_EQ(fs.Open("pipe").Err().Message(), "open pipe: not a regular file");
}

TEST_F(DirFSTest, FileKeepsItsBytesAfterTheTreeAndTheDiskMoveOn) {
  { std::ofstream(dir + "/a.txt") << "first"; }
  auto file = std::make_unique<DirFS>(dir)->Open("a.txt");
  ASSERT_TRUE(file.Ok()) << file.Err().Message();
  { std::ofstream(dir + "/a.txt") << "second, longer"; }
  const File copy = *file;
  file = NewError("gone");
  EXPECT_EQ(copy.Data(), "first");
  // Five is the size of what was read, not of the longer text written afterwards.
  EXPECT_EQ(copy.Stat().size, 5);
  EXPECT_GT(copy.Stat().modTime.time_since_epoch().count(), 0);
}

TEST_F(DirFSTest, ADanglingLinkIsListedAndMissingWhenOpened) {
  ASSERT_EQ(::symlink("nowhere", (dir + "/link").c_str()), 0);
  const DirFS fs(dir);
  auto entries = fs.ReadDir(".");
  ASSERT_TRUE(entries.Ok());
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "link");
  EXPECT_TRUE(Is(fs.Open("link").Err(), ErrNotExist()));
}

}  // namespace
}  // namespace tolvy::base

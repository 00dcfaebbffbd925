#include "tolvy/toolkit/temporary_directory.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace tolvy::toolkit {
namespace {

namespace fs = std::filesystem;

class TemporaryDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = "/tmp/tolvy-tmpdir-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    base_ = tmpl;
    home_ = base_ + "/home";
    fs::create_directory(home_);
    ::setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    fs::remove_all(base_, ec);
  }
  // A directory under the test's folder with mode.
  std::string dir(const std::string& name, fs::perms mode) const {
    const std::string path = base_ + "/" + name;
    fs::create_directory(path);
    fs::permissions(path, mode);
    return path;
  }
  std::string base_, home_;
};

TEST_F(TemporaryDirectoryTest, TheRuntimeDirectoryIsUsedOnlyWhenItIsPrivateToTheUser) {
  const std::string fallback = home_ + "/.tolvy/tmp/";
  const std::string open = dir("open", fs::perms(0755));
  const std::string private_ = dir("private", fs::perms(0700));
  fs::create_directory_symlink(private_, base_ + "/link");
  struct {
    const char* name;
    std::string runtime;
    std::string want;
  } cases[] = {
      {"private", private_, private_ + "/tolvy/"},
      {"private, with a slash", private_ + "/", private_ + "/tolvy/"},
      {"open to others", open, fallback},
      {"a link to a private one", base_ + "/link", fallback},
      {"missing", base_ + "/missing", fallback},
      {"relative", "private", fallback},
      {"empty", "", fallback},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::setenv("XDG_RUNTIME_DIR", c.runtime.c_str(), 1);
    base::Result<std::string> got = TemporaryDirectory();
    ASSERT_TRUE(got.Ok()) << got.Err().Message();
    EXPECT_EQ(*got, c.want);
    struct stat st {};
    ASSERT_EQ(::lstat(got->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  if (::geteuid() == 0) {
    const std::string theirs = dir("theirs", fs::perms(0700));
    ASSERT_EQ(::chown(theirs.c_str(), 5003, 5003), 0);
    ::setenv("XDG_RUNTIME_DIR", theirs.c_str(), 1);
    EXPECT_EQ(*TemporaryDirectory(), fallback) << "another user's runtime directory";
  }
}

TEST_F(TemporaryDirectoryTest, AFolderUnderTheHomeThatIsNotPrivateFailsClearly) {
  ::unsetenv("XDG_RUNTIME_DIR");
  const std::string made = home_ + "/.tolvy";
  fs::create_directory(made);
  fs::permissions(made, fs::perms(0755));
  auto open = TemporaryDirectory();
  ASSERT_FALSE(open.Ok());
  EXPECT_EQ(open.Err().Message(), "temporary directory: " + made + " is open to other users");
  fs::remove(made);
  fs::create_directory_symlink(base_, made);
  auto link = TemporaryDirectory();
  ASSERT_FALSE(link.Ok());
  EXPECT_EQ(link.Err().Message(), "temporary directory: " + made + " is not a directory");
}

}  // namespace
}  // namespace tolvy::toolkit

/*
 * Tests the choice of the temporary directory against a throwaway tree made fresh for each test
 * under /tmp, with its own runtime root, home and shared root, so the cases never touch the user's
 * real folders. The fixture's places() points TemporaryDirectoryIn at that tree for the effective
 * user, and runtime() and shared() give the paths it should pick. One table walks the fallback
 * order case by case, one test checks that HOME and XDG_RUNTIME_DIR leave the real choice alone
 * while TOLVY_TOOLKIT_TMPDIR replaces it, and one checks the error texts for folders that are not
 * private.
 */
#include "tolvy/toolkit/temporary_directory.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tolvy::toolkit {
namespace {

namespace fs = std::filesystem;

class TemporaryDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = "/tmp/tolvy-tmpdir-test-XXXXXX";
    // mkdtemp fills in the XXXXXX in place and makes the folder; a null return means there is
    // none, so the test stops before anything uses base_.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    base_ = tmpl;
    home_ = base_ + "/home";
    fs::create_directory(home_);
    fs::create_directory(base_ + "/run");
    fs::create_directory(base_ + "/shared");
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps teardown from throwing, even when a case left a link or a
    // folder with unusual modes behind.
    fs::remove_all(base_, ec);
  }
  // A directory under the test's folder with mode.
  std::string dir(const std::string& name, fs::perms mode) const {
    const std::string path = base_ + "/" + name;
    fs::create_directory(path);
    fs::permissions(path, mode);
    return path;
  }
  TemporaryDirectoryPlaces places(std::string home) const {
    // The uid is the effective one, the same the test's files are made with, so the ownership
    // checks see every folder here as the user's own.
    return {.uid = ::geteuid(), .runtimeRoot = base_ + "/run", .home = std::move(home), .sharedRoot = base_ + "/shared"};
  }
  std::string runtime() const { return base_ + "/run/" + std::to_string(::geteuid()); }
  // Ends in "/" as a returned path does; runtime() has none because the cases make that folder or
  // link from it themselves.
  std::string shared() const { return base_ + "/shared/tolvy-" + std::to_string(::geteuid()) + "/"; }
  std::string base_, home_;
};

TEST_F(TemporaryDirectoryTest, ThePrivateRuntimeDirectoryFirstThenTheHomeThenTheSharedFolder) {
  const std::string inHome = home_ + "/.tolvy/tmp/";
  // A plain file for the case of a home that is a file.
  std::ofstream(base_ + "/file") << "x";
  struct {
    const char* name;
    fs::perms runtimeMode;  // none: no runtime directory
    bool runtimeLink;
    std::string home;
    std::string want;
  } cases[] = {
      {"private runtime directory", fs::perms(0700), false, home_, runtime() + "/tolvy/"},
      {"runtime directory open to others", fs::perms(0755), false, home_, inHome},
      {"runtime directory a link", fs::perms(0700), true, home_, inHome},
      {"no runtime directory", fs::perms::none, false, home_, inHome},
      {"a home that is not there", fs::perms::none, false, base_ + "/missing", shared()},
      {"a home that is a file", fs::perms::none, false, base_ + "/file", shared()},
      {"no home in the password entry", fs::perms::none, false, "", shared()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The run root is rebuilt each round so a runtime folder or link of the previous case cannot
    // decide the next; the home and shared folders stay as earlier cases left them.
    fs::remove_all(base_ + "/run");
    fs::create_directory(base_ + "/run");
    if (c.runtimeLink) {
      fs::create_directory(base_ + "/elsewhere");
      fs::permissions(base_ + "/elsewhere", c.runtimeMode);
      // The target is a private folder of the user, so only the link itself should make the
      // runtime place refused and the home chosen.
      fs::create_directory_symlink(base_ + "/elsewhere", runtime());
    } else if (c.runtimeMode != fs::perms::none) {
      fs::create_directory(runtime());
      fs::permissions(runtime(), c.runtimeMode);
    }
    base::Result<std::string> got = TemporaryDirectoryIn(places(c.home));
    ASSERT_TRUE(got.Ok()) << got.Err().Message();
    EXPECT_EQ(*got, c.want);
    struct stat st {};
    ASSERT_EQ(::lstat(got->c_str(), &st), 0);
    // The 0777 mask keeps the permission bits and drops the file type bits that st_mode also
    // holds.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
}

TEST_F(TemporaryDirectoryTest, TheEnvironmentDoesNotMoveIt) {
  ::unsetenv("TOLVY_TOOLKIT_TMPDIR");
  const char* oldHome = std::getenv("HOME");
  // A copy is taken because the pointer getenv returned need not stay valid once setenv changes
  // the environment.
  const std::string savedHome = oldHome != nullptr ? oldHome : "";
  // The choice under the real environment is the reference that the changed environment must
  // match.
  base::Result<std::string> plain = TemporaryDirectory();
  ASSERT_TRUE(plain.Ok()) << plain.Err().Message();
  ::setenv("HOME", home_.c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", dir("xdg", fs::perms(0700)).c_str(), 1);
  base::Result<std::string> moved = TemporaryDirectory();
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("HOME", savedHome.c_str(), 1);
  ASSERT_TRUE(moved.Ok()) << moved.Err().Message();
  EXPECT_EQ(*moved, *plain);
  // Besides matching, the result must not lie under the test folder that HOME and XDG_RUNTIME_DIR
  // were pointed into.
  EXPECT_FALSE(moved->starts_with(base_));

  // The toolkit's own variable stands in for the whole choice.
  ::setenv("TOLVY_TOOLKIT_TMPDIR", (base_ + "/chosen").c_str(), 1);
  base::Result<std::string> chosen = TemporaryDirectory();
  ::unsetenv("TOLVY_TOOLKIT_TMPDIR");
  ASSERT_TRUE(chosen.Ok()) << chosen.Err().Message();
  // The chosen folder did not exist before the call and comes back with a trailing "/".
  EXPECT_EQ(*chosen, base_ + "/chosen/");
}

TEST_F(TemporaryDirectoryTest, AFolderThatIsNotPrivateFailsClearly) {
  const std::string made = home_ + "/.tolvy";
  fs::create_directory(made);
  fs::permissions(made, fs::perms(0755));
  auto open = TemporaryDirectoryIn(places(home_));
  ASSERT_FALSE(open.Ok());
  // The error names the first folder on the way that fails, .tolvy, not the tmp folder that would
  // sit below it.
  EXPECT_EQ(open.Err().Message(), "temporary directory: " + made + " is open to other users");
  fs::remove(made);
  // The link points at a private folder of the user, yet the link itself is what is judged.
  fs::create_directory_symlink(base_, made);
  auto link = TemporaryDirectoryIn(places(home_));
  ASSERT_FALSE(link.Ok());
  EXPECT_EQ(link.Err().Message(), "temporary directory: " + made + " is not a directory");

  // Without a home, a shared folder taken first leaves none, and the error says why.
  const std::string taken = shared().substr(0, shared().size() - 1);
  fs::create_directory(taken);
  fs::permissions(taken, fs::perms(0777));
  // With the home missing, mkdir of missing/.tolvy fails with ENOENT, and the error joins that
  // reason in parentheses before the shared folder's own.
  auto none = TemporaryDirectoryIn(places(base_ + "/missing"));
  ASSERT_FALSE(none.Ok());
  EXPECT_EQ(none.Err().Message(), "temporary directory: no private folder for user " + std::to_string(::geteuid()) +
                                      " (mkdir " + base_ + "/missing/.tolvy: No such file or directory): " + taken +
                                      " is open to other users");
}

}  // namespace
}  // namespace tolvy::toolkit

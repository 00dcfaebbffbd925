/*
 * Tests platformInfo against the toolkit driver's sysctl, which reports whatever version and build
 * a test sets and can be made to fail. After every test the fixture restores the saved PATH and
 * turns the forced failure off, because tests change both.
 */
#include "tolvy/internal/operatingsystem/operatingsystem.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::internal::operatingsystem {
namespace {

// The toolkit's sysctl stands for the system's; the product finds it whatever the search path holds.
class PlatformInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    // An unset PATH is saved as empty text so TearDown can still restore it.
    path_ = path != nullptr ? path : "";
  }
  void TearDown() override {
    toolkit::Driver::SetSysctlFailure(false);
    ::setenv("PATH", path_.c_str(), 1);
  }
  std::string path_;
};

TEST_F(PlatformInfoTest, ReadsTheSettingsAndNamesTheRelease) {
  struct versionCase {
    std::string version, branding;
  };
  // The cases cover a named major, an unnamed later major, a ten release keyed by two numbers, an
  // unnamed early ten, and a version with no dot.
  for (const versionCase& c : {versionCase{"15.1", "Sequoia"}, versionCase{"26.0", "MacOS 26.0"},
                               versionCase{"10.15.7", "Catalina"}, versionCase{"10.9.5", "MacOS 10.9.5"},
                               versionCase{"11", "Big Sur"}}) {
    toolkit::Driver::SetSystemVersion(c.version, "24B83");
    base::Result<OS> os = platformInfo();
    ASSERT_TRUE(os) << os.Err().Message();
    EXPECT_EQ(os->Version, c.version);
    EXPECT_EQ(os->Branding, c.branding) << c.version;
    EXPECT_EQ(os->ID, "24B83");
    EXPECT_EQ(os->Name, "MacOS");
  }
  // The JSON keys come out in the order of the fields, not sorted.
  EXPECT_EQ(base::json::Write(base::JSON(*platformInfo())),
            R"({"ID":"24B83","Name":"MacOS","Version":"11","Branding":"Big Sur"})");
  EXPECT_EQ(platformInfo()->AsLogSlice(),
            (std::vector<std::string>{"ID", "24B83", "Name", "MacOS", "Version", "11", "Branding", "Big Sur"}));
}

// A sysctl of another system first on the search path (one that knows none of the names) is not the one run.
TEST_F(PlatformInfoTest, TheToolkitsSysctlIsFoundWhateverTheSearchPath) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "other-sysctl";
  std::filesystem::create_directories(dir);
  {
    std::ofstream script(dir / "sysctl");
    // This script fails for every name it is given, writing to standard error and exiting with 1,
    // so a record read through it would fail.
    script << "#!/bin/sh\necho \"sysctl: cannot stat /proc/sys/$1\" >&2\nexit 1\n";
  }
  std::filesystem::permissions(dir / "sysctl", std::filesystem::perms::owner_all);
  toolkit::Driver::SetSystemVersion("15.1", "24B83");
  // The first search path puts the other sysctl ahead of the saved path; the second names a
  // directory that does not exist.
  for (const std::string& path : {dir.string() + ":" + path_, std::string("/nonexistent")}) {
    SCOPED_TRACE(path);
    ::setenv("PATH", path.c_str(), 1);
    base::Result<OS> os = platformInfo();
    ASSERT_TRUE(os) << os.Err().Message();
    EXPECT_EQ(os->Version, "15.1");
  }
}

TEST_F(PlatformInfoTest, AFailingSysctlFailsTheRecord) {
  toolkit::Driver::SetSysctlFailure(true);
  base::Result<OS> os = platformInfo();
  ASSERT_FALSE(os);
  // The error text is only the exit status, as sysctlValue makes it.
  EXPECT_EQ(os.Err().Message(), "exit status 1");
  ::setenv("PATH", "/nonexistent", 1);
  // The forced failure is still on, so the record fails whatever the search path.
  EXPECT_FALSE(platformInfo());
}

}  // namespace
}  // namespace tolvy::internal::operatingsystem

/*
 * Tests the macOS autostart helpers against pinned output: property-list text, XML escaping,
 * identifier checks and slug rules, plus a full enable, status and disable cycle on real files.
 * The launch-agent fixture points HOME and TOLVY_TOOLKIT_STATE at a fresh temporary directory
 * before each test, so every file lands there. toolkit::Driver supplies the loaded launch agents
 * and the system version that the checks compare against.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/desktop/autostart_darwin.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::application {
namespace {

// Reads the whole file as bytes; a missing file gives an empty string, because the failed stream
// yields an empty range.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Pins the exact bytes, so any change to layout or escaping shows up; "&" in the path and "<y>" in
// an argument must come out escaped.
TEST(AutostartTest, TheLaunchAgentPropertyListIsPinned) {
  auto [plist, err] = launchAgentPlist("com.example.app", "/Apps/A & B/a", {"--x", "<y>"});
  EXPECT_FALSE(err);
  EXPECT_EQ(plist,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n"
            "  <dict>\n"
            "    <key>Label</key>\n"
            "    <string>com.example.app</string>\n"
            "    <key>ProgramArguments</key>\n"
            "    <array>\n"
            "      <string>/Apps/A &amp; B/a</string>\n"
            "      <string>--x</string>\n"
            "      <string>&lt;y&gt;</string>\n"
            "    </array>\n"
            "    <key>RunAtLoad</key>\n"
            "    <true/>\n"
            "    <key>KeepAlive</key>\n"
            "    <false/>\n"
            "  </dict>\n"
            "</plist>\n");
  EXPECT_EQ(plistFirstProgramArg(plist), "/Apps/A & B/a");
  // An empty array has no first argument, so the result is empty.
  EXPECT_EQ(plistFirstProgramArg("<plist><dict><key>ProgramArguments</key><array></array></dict></plist>"), "");
  EXPECT_EQ(plistFirstProgramArg("<plist><key>ProgramArguments</key><array><string>x</string></array></plist>"), "")
      << "keys count only inside a dict";
  // Parsing stops once the first argument is found, so garbage after it does not matter.
  EXPECT_EQ(plistFirstProgramArg("<plist><dict><key>ProgramArguments</key><array><string>ok</string></array><oops"), "ok");
  EXPECT_EQ(plistFirstProgramArg("not xml"), "");
}

TEST(AutostartTest, EscapingIdentifiersAndSlugs) {
  EXPECT_EQ(xmlEscape("a&b<c>d\"e'f\tg\nh\ri"), "a&amp;b&lt;c&gt;d&#34;e&#39;f&#x9;g&#xA;h&#xD;i");
  // Valid é passes through unchanged, while the control byte and the invalid byte each become the
  // same three-byte sequence.
  EXPECT_EQ(xmlEscape("é\x01\xff"), "é\xEF\xBF\xBD\xEF\xBF\xBD");

  // An empty identifier is accepted; per AutostartOptions, an empty identifier means a label is
  // chosen.
  EXPECT_FALSE(validateAutostartIdentifier(""));
  // The 200-character limit is inclusive: 200 passes and 201 fails.
  EXPECT_FALSE(validateAutostartIdentifier(std::string(200, 'a')));
  EXPECT_EQ(validateAutostartIdentifier(std::string(201, 'a')).Message(),
            "autostart identifier too long (max 200): \"" + std::string(201, 'a') + "\"");
  EXPECT_EQ(validateAutostartIdentifier("com.example app").Message(),
            "autostart identifier contains invalid character ' ' (allowed: A-Za-z0-9._-)");
  EXPECT_EQ(validateAutostartIdentifier("a/b").Message(),
            "autostart identifier contains invalid character '/' (allowed: A-Za-z0-9._-)");
  // The offending character is reported as the whole UTF-8 character, not as a single byte.
  EXPECT_EQ(validateAutostartIdentifier("aé").Message(),
            "autostart identifier contains invalid character 'é' (allowed: A-Za-z0-9._-)");

  struct {
    const char* name;
    const char* slug;
  } slugs[] = {{"My Tolvy Application", "my-tolvy-application"}, {"a\t b", "a--b"}, {"--.x_", "x"},
               {"Ünïcödé!", "ncd"}, {"!!!", "tolvy-app"}, {"", "tolvy-app"}};
  for (const auto& s : slugs) EXPECT_EQ(autostartSlug(s.name), s.slug) << s.name;
}

class AutostartLaunchAgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = "/tmp/tolvy-autostart-XXXXXX";
    // mkdtemp rewrites the template in place, which is why it is given the string's writable
    // buffer.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    home_ = tmpl;
    ::setenv("HOME", home_.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");  // entries go to the test home too
    ::setenv("TOLVY_TOOLKIT_STATE", (home_ + "/state").c_str(), 1);
  }
  std::string agents() const { return home_ + "/Library/LaunchAgents"; }
  std::string home_;
};

TEST_F(AutostartLaunchAgentTest, EnableStatusAndDisableWithRealFiles) {
  // The name "My Test App" slugs to my-test-app, which gives the label and file name used below.
  App* app = New({.Name = "My Test App"});
  const std::string exe = *resolvedExecutable();
  const std::string plist = agents() + "/tolvy.autostart.my-test-app.plist";

  ASSERT_FALSE(app->Autostart.EnableWithOptions({.Arguments = {"&", "<"}}));
  // Enabling twice must also succeed, with the second call replacing the first file.
  ASSERT_FALSE(app->Autostart.EnableWithOptions({.Arguments = {"&", "<"}}));
  EXPECT_EQ(readFile(plist), launchAgentPlist("tolvy.autostart.my-test-app", exe, {"&", "<"}).first);
  struct stat st {};
  ASSERT_EQ(::stat(plist.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(agents())) names.push_back(e.path().filename());
  // Only the final file remains, so the atomic write leaves no temporary file behind.
  EXPECT_EQ(names, std::vector<std::string>{"tolvy.autostart.my-test-app.plist"}) << "one file, nothing temporary";

  // Enabling also loads the agent; the driver reports it with the executable path first, then the
  // arguments.
  auto loaded = toolkit::Driver::LoadedLaunchAgents();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].Label, "tolvy.autostart.my-test-app");
  EXPECT_EQ(loaded[0].ProgramArguments, (std::vector<std::string>{exe, "&", "<"}));

  // Another executable's agent sits beside it and is left alone.
  const std::string other = agents() + "/a.other.plist";
  std::ofstream(other) << launchAgentPlist("a.other", "/usr/bin/other", {}).first;
  // Status still reports this app's own property list even though another agent file sits in the
  // same directory.
  EXPECT_EQ(app->Autostart.Status(), (std::pair<AutostartStatus, base::Error>{{true, plist, "launchagent"}, nullptr}));
  EXPECT_EQ(app->Autostart.IsEnabled().first, true);

  ASSERT_FALSE(app->Autostart.Disable());
  EXPECT_FALSE(std::filesystem::exists(plist));
  EXPECT_TRUE(std::filesystem::exists(other));
  EXPECT_TRUE(toolkit::Driver::LoadedLaunchAgents().empty());
  // After disabling, the status equals a default AutostartStatus: not enabled, with an empty path
  // and strategy.
  EXPECT_EQ(app->Autostart.Status().first, AutostartStatus{});
  EXPECT_FALSE(app->Autostart.Disable()) << "nothing enabled is no failure";

  // An explicit label; a bad one fails before anything is written.
  ASSERT_FALSE(app->Autostart.EnableWithOptions({.Identifier = "com.example.custom"}));
  EXPECT_TRUE(std::filesystem::exists(agents() + "/com.example.custom.plist"));
  // A non-empty error is expected here: '/' is outside the allowed set, so "../x" is rejected.
  EXPECT_TRUE(app->Autostart.EnableWithOptions({.Identifier = "../x"}));
  EXPECT_FALSE(std::filesystem::exists(home_ + "/Library/x.plist"));
}

TEST_F(AutostartLaunchAgentTest, TheSystemVersionComesFromSwVers) {
  // With no version set, the test driver's system version gives major 14.
  EXPECT_EQ(darwinMajorVersion(), (std::pair<int, base::Error>{14, nullptr}));
  toolkit::Driver::SetSystemVersion("12.6.1", "21G217");
  // The major number is the first dotted component, so 12.6.1 gives 12.
  EXPECT_EQ(darwinMajorVersion().first, 12);
  // The system's tools are run by their path: a program of the same name first on PATH is not run.
  const std::string planted = home_ + "/bin";
  std::filesystem::create_directories(planted);
  // A fake sw_vers printing 99.0 sits first on PATH; the result must stay 12.
  std::ofstream(planted + "/sw_vers") << "#!/bin/sh\necho 99.0\n";
  std::filesystem::permissions(planted + "/sw_vers", std::filesystem::perms(0755));
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", (planted + ":" + path).c_str(), 1);
  const auto [major, err] = darwinMajorVersion();
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(major, 12);
  EXPECT_FALSE(err);
  App* app = New({});
  // Version 12 is below 13, so the launch-agent strategy is chosen.
  EXPECT_EQ(darwinAutostart(*app).strategy(), AutostartStrategyLaunchAgent);
}

}  // namespace
}  // namespace tolvy::application

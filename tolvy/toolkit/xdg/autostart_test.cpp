#include "tolvy/toolkit/xdg/autostart.hpp"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tolvy/base/process.hpp"
#include "tolvy/toolkit/launchd.hpp"

namespace tolvy::toolkit {
namespace {

namespace fs = std::filesystem;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class Autostart : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tolvy-autostart-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    ::setenv("HOME", (dir_ + "/home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    ::setenv("TOLVY_TOOLKIT_STATE", (dir_ + "/state").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string entry(const std::string& label) const { return dir_ + "/config/autostart/" + label + ".desktop"; }

  // desktop-file-validate's complaints about the entry; empty when it accepts it.
  static std::string validate(const std::string& path) {
    auto out = base::process::Run({.Args = {"desktop-file-validate", path},
                                   .Stdout = base::process::Stream::Capture,
                                   .Stderr = base::process::Stream::Capture},
                                  std::chrono::seconds(30));
    if (!out) return out.Err().Message();
    if (!out->Status.Success()) return "exit " + std::to_string(out->Status.ExitCode) + ": " + out->Stdout + out->Stderr;
    return "";
  }

  // Starts the entry as the desktop's launcher does and waits for the program to end.
  static bool launch(const std::string& path) {
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.c_str());
    if (info == nullptr) {
      ADD_FAILURE() << "GIO does not take the entry";
      return false;
    }
    GPid pid = 0;
    GError* error = nullptr;
    const gboolean ok = g_desktop_app_info_launch_uris_as_manager(
        info, nullptr, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
        [](GDesktopAppInfo*, GPid p, gpointer data) { *static_cast<GPid*>(data) = p; }, &pid, &error);
    g_object_unref(info);
    if (!ok) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return false;
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  std::string dir_;
};

// Each argument reaches the started program as it was given, and every entry is one the desktop accepts.
TEST_F(Autostart, HostileArgumentsSurviveTheEntryAndTheLauncher) {
  // The program's path needs quoting too. (No "%" in it: GIO looks the program up before it undoes "%%".)
  const std::string programDir = dir_ + "/odd \"dir\" $HOME `x`";
  fs::create_directories(programDir);
  const std::string program = programDir + "/sh";
  fs::create_symlink("/bin/sh", program);

  const std::vector<std::string> cases = {
      "plain", "two words", "", "say \"hi\"", "it's", "back\\slash", "trailing\\", "\\\\double", "$HOME",
      "${PATH}", "`id`", "$(id)", "100%", "%f", "%%u", "%", "a;b|c&d>e<f", "~user", "*?#()", "tab\there",
      "line\nfeed", "cr\rhere", " leading space", "=equals=", "--flag=value with space", "ünïcödé ✓", "\\n",
  };
  const std::string out = dir_ + "/argv";
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "case " << i << ": [" << cases[i] << "]");
    const std::string label = "org.example.case-" + std::to_string(i);
    // The program writes its arguments to $0, one after another, each ended by a NUL.
    ASSERT_FALSE(WriteAutostartEntry(label, {program, "-c", "printf '%s\\0' \"$@\" > \"$0\"", out, cases[i], "end"}));
    EXPECT_EQ(validate(entry(label)), "");
    fs::remove(out);
    ASSERT_TRUE(launch(entry(label))) << readFile(entry(label));
    EXPECT_EQ(readFile(out), cases[i] + std::string(1, '\0') + "end" + std::string(1, '\0')) << readFile(entry(label));
  }
}

TEST_F(Autostart, WhatNoEntryCanCarryIsRefusedAndNothingIsWritten) {
  struct Case {
    std::string label;
    std::vector<std::string> argv;
  };
  const std::vector<Case> cases = {
      {"org.example.a", {}},
      {"org.example.a", {""}},
      {"org.example.a", {"/bin/true", std::string("nul\0here", 8)}},
      {"org.example.a", {"/bin/true", "bell\a"}},
      {"org.example.a", {"/bin/true", "\xff\xfe not utf-8"}},
      {"../escape", {"/bin/true"}},
      {"", {"/bin/true"}},
      {".hidden", {"/bin/true"}},
  };
  for (const auto& c : cases) {
    base::Error err = WriteAutostartEntry(c.label, c.argv);
    EXPECT_TRUE(err) << c.label;
  }
  EXPECT_FALSE(fs::exists(dir_ + "/config"));
  EXPECT_FALSE(fs::exists(dir_ + "/escape.desktop"));
}

TEST_F(Autostart, TheFolderFollowsTheConfigurationHome) {
  EXPECT_EQ(*AutostartDirectory(), dir_ + "/config/autostart");
  ::setenv("XDG_CONFIG_HOME", "relative/config", 1);  // ignored, as the base directory rules say
  EXPECT_EQ(*AutostartDirectory(), dir_ + "/home/.config/autostart");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(*AutostartDirectory(), dir_ + "/home/.config/autostart");
}

// Loading a launch agent writes its entry, loading it again rewrites it with the new arguments, and
// unloading it removes it.
TEST_F(Autostart, ALaunchAgentIsStartedAtLoginUntilItIsUnloaded) {
  auto plist = [&](const std::string& arg) {
    const std::string path = dir_ + "/agent.plist";
    std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                           "<key>Label</key><string>org.example.agent</string>\n"
                           "<key>ProgramArguments</key><array><string>/opt/My App/app</string><string>"
                        << arg << "</string></array>\n</dict>\n</plist>\n";
    return path;
  };
  const std::string path = entry("org.example.agent");
  ASSERT_FALSE(LaunchdBootstrap(LaunchdUserDomain(), plist("--hidden")));
  EXPECT_EQ(readFile(path),
            "[Desktop Entry]\nType=Application\nName=org.example.agent\nExec=\"/opt/My App/app\" --hidden\n");
  EXPECT_EQ(validate(path), "");

  // Loaded already: the call fails as before, but what starts at the next login is the new list.
  EXPECT_TRUE(LaunchdBootstrap(LaunchdUserDomain(), plist("--tray &amp; quiet")));
  EXPECT_NE(readFile(path).find("Exec=\"/opt/My App/app\" \"--tray & quiet\"\n"), std::string::npos);

  ASSERT_FALSE(LaunchdBootout(LaunchdUserDomain(), plist("x")));
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace tolvy::toolkit

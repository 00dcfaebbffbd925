/*
 * Tests the updater's window and restart behaviour through a RecordingHost that records the
 * windows it creates, the events emitted, the listener counts and the quits. Each test builds a
 * fixture whose Updater offers release 2.0 over current version 1.0 from one scripted provider. It
 * then runs CheckAndInstall or stage, emits user action events on the host, and checks the
 * windows, the events and the state. Restart tests swap the global selfExecutable and
 * newDetachedCommand hooks through hookedProcess, so nothing is spawned. hookedProcess is declared
 * before the fixture, so C++ destroys it afterwards and the hooks stay in place until the updater
 * is gone.
 */
#include "tolvy/updater/window.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "tolvy/base/go.hpp"
#include "tolvy/updater/helper.hpp"
#include "tolvy/updater/testing/recording_host.hpp"
#include "tolvy/updater/testing/signing.hpp"
#include "tolvy/updater/updater.hpp"

namespace tolvy::updater {
namespace {

using namespace std::chrono_literals;
using testing::Offer;
using testing::RecordingHost;
using testing::RecordingWindow;
using testing::ScriptedProvider;
using testing::WriteBody;

// Builds a release in which only the version varies; the notes and the artifact filename are the
// same for every test.
Release release(std::string version) {
  Release r;
  r.Version = std::move(version);
  r.Notes = "# Changes";
  r.Artifact.Filename = "app.bin";
  return r;
}

struct fixture {
  std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
  std::unique_ptr<Updater> u = std::make_unique<Updater>(host);
  // Waits for background tasks before destroying the updater, so none of them still runs against
  // it. The updater is reset before the staging directory is removed, so it no longer refers to
  // the files being deleted.
  ~fixture() {
    base::WaitTasksIdle(10s);
    u.reset();
    if (auto dir = staged(); !dir.empty()) std::filesystem::remove_all(dir);
  }
  // Stays empty until a test records where the download was staged; the destructor removes nothing
  // while it is empty.
  std::string stagingDir;
  std::string staged() { return stagingDir; }
  // Init returns an error value, and a falsy one means success. The provider's download writes
  // body as the artifact's bytes.
  void init(WindowOption window, std::string body = "bytes") {
    Config cfg{.CurrentVersion = "1.0",
               .Providers = {std::make_shared<ScriptedProvider>("p", Offer(release("2.0")), WriteBody(std::move(body)))}};
    cfg.Window = std::move(window);
    ASSERT_FALSE(u->Init(std::move(cfg)));
  }
  // Reaches "ready" without a window and keeps the staging directory for removal.
  void stage() {
    ASSERT_TRUE(u->Check(base::Background()).Ok());
    ASSERT_FALSE(u->DownloadAndInstall(base::Background()));
    // The staging directory is taken as the parent of the downloaded file's path.
    stagingDir = std::filesystem::path(u->DownloadedPath()).parent_path().string();
  }
};

// The six events the updater is expected to subscribe to exactly once while a window session is
// open, and to drop when that session closes.
const char* const kActions[] = {"tolvy:updater:user:install", "tolvy:updater:user:cancel",
                                "tolvy:updater:user:skip",    "tolvy:updater:user:remind",
                                "tolvy:updater:user:restart", "tolvy:updater:window:ready"};

// Fallbacks: no option gives the title "Software Update" at 348x161. Width 0 falls back to 348
// while height 600 is kept. A caller's InitialHTML is replaced by the default page.
TEST(UpdaterWindowTest, BuiltinWindowOptions) {
  struct {
    const char* name;
    WindowOption option;
    std::string title;
    int width, height;
    bool frameless;
  } cases[] = {
      {"no option", {}, "Software Update", 348, 161, false},
      {"width 0, height 600, no title",
       std::make_shared<BuiltinWindow>(BuiltinWindow{.Options = {.Width = 0, .Height = 600, .Frameless = true}}),
       "Software Update", 348, 600, true},
      {"own title and size",
       std::make_shared<BuiltinWindow>(BuiltinWindow{.Options = {.Title = "Update", .Width = 500, .Height = 400,
                                                                 .InitialHTML = "<p>ignored</p>"}}),
       "Update", 500, 400, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixture f;
    f.init(c.option);
    ASSERT_FALSE(f.u->CheckAndInstall(base::Background()));
    auto windows = f.host->Windows();
    ASSERT_EQ(windows.size(), 1u);
    const auto& o = windows[0]->Options();
    EXPECT_EQ(o.Title, c.title);
    EXPECT_EQ(o.Width, c.width);
    EXPECT_EQ(o.Height, c.height);
    EXPECT_EQ(o.Frameless, c.frameless);
    EXPECT_EQ(o.InitialHTML, defaultWindowHTML());
    for (const char* action : kActions) EXPECT_EQ(f.host->Listeners(action), 1u) << action;
    // Recorded only for the fixture's cleanup.
    f.stagingDir = std::filesystem::path(f.u->DownloadedPath()).parent_path().string();
  }
}

TEST(UpdaterWindowTest, ComposeHTML) {
  const std::string& page = defaultWindowHTML();
  ASSERT_NE(page.find("</head>"), std::string::npos);
  // With no BuiltinWindow the default page comes back unchanged, and a full HTML wins, so its CSS
  // is not added.
  EXPECT_EQ(composeHTML(nullptr), page);
  BuiltinWindow both{.HTML = "<html>mine</html>", .CSS = "body{color:red}"};
  EXPECT_EQ(composeHTML(&both), "<html>mine</html>");
  BuiltinWindow css{.CSS = ".u__title{color:red}"};
  std::string want = page;
  // 7 is the length of "</head>". With CSS alone, the rules are wrapped in a style tag and
  // inserted just before the closing head tag.
  want.replace(want.find("</head>"), 7, "<style>.u__title{color:red}</style>\n</head>");
  EXPECT_EQ(composeHTML(&css), want);
  // Checks that the added style block comes after the last built-in style closing tag in the head,
  // so equally specific rules from the caller override the built-in ones.
  EXPECT_GT(composeHTML(&css).find("<style>.u__title"), page.rfind("</style>", page.find("</head>")))
      << "the added rules come after the built-in style block";
}

// With NoWindow no window is created, yet the install action is still subscribed and handled, so
// the updater reaches EventUpdateReady again.
TEST(UpdaterWindowTest, NoWindowStillFollowsTheActions) {
  fixture f;
  f.init(NoWindow(), "bytes");
  ASSERT_FALSE(f.u->CheckAndInstall(base::Background()));
  f.stagingDir = std::filesystem::path(f.u->DownloadedPath()).parent_path().string();
  EXPECT_TRUE(f.host->Windows().empty());
  f.host->Clear();
  f.host->Emit("tolvy:updater:user:install", {});
  ASSERT_TRUE(f.host->WaitFor(EventUpdateReady));
  base::WaitTasksIdle(10s);
  // Read again because the second install may stage into a different directory.
  f.stagingDir = std::filesystem::path(f.u->DownloadedPath()).parent_path().string();
}

// With an application-supplied window the host creates none. The updater sizes the window to
// 348x161 and 520x540 but never shows it. Each of cancel, skip and remind ends with close and
// unsubscribes every action.
TEST(UpdaterWindowTest, OwnWindowIsResizedAndClosedButNeverShown) {
  for (const char* action : {"tolvy:updater:user:cancel", "tolvy:updater:user:skip", "tolvy:updater:user:remind"}) {
    SCOPED_TRACE(action);
    fixture f;
    auto own = std::make_shared<RecordingWindow>(WindowOptions{});
    f.init(OwnWindow(own), "bytes");
    ASSERT_FALSE(f.u->CheckAndInstall(base::Background()));
    f.stagingDir = std::filesystem::path(f.u->DownloadedPath()).parent_path().string();
    EXPECT_TRUE(f.host->Windows().empty());
    f.host->Emit(action, {});
    const auto calls = own->Calls();
    EXPECT_THAT(calls, ::testing::Contains("size 348x161"));
    EXPECT_THAT(calls, ::testing::Contains("size 520x540"));
    EXPECT_THAT(calls, ::testing::Not(::testing::Contains("show")));
    EXPECT_EQ(calls.back(), "close");
    for (const char* a : kActions) EXPECT_EQ(f.host->Listeners(a), 0u) << "closed session, no subscriptions";
  }
}

// A Check made while the window is open returns the state to available. Skip then stores 2.0, so
// the next Check emits no-update, while remind leaves the skipped version empty and the release is
// offered again.
TEST(UpdaterWindowTest, RemindKeepsAndSkipRemembersTheRelease) {
  for (const bool skip : {false, true}) {
    SCOPED_TRACE(skip ? "skip" : "remind");
    fixture f;
    // The application's own Check, with the window still open, offers the release again.
    f.init({});
    ASSERT_FALSE(f.u->CheckAndInstall(base::Background()));
    f.stagingDir = std::filesystem::path(f.u->DownloadedPath()).parent_path().string();
    ASSERT_TRUE(f.u->Check(base::Background()).Ok());
    EXPECT_EQ(f.u->State(), StateAvailable);
    f.host->Emit(skip ? "tolvy:updater:user:skip" : "tolvy:updater:user:remind", {});
    EXPECT_TRUE(f.host->Windows()[0]->Closed());
    EXPECT_EQ(f.u->SkippedVersion(), skip ? "2.0" : "");
    f.host->Clear();
    ASSERT_TRUE(f.u->Check(base::Background()).Ok());
    EXPECT_EQ(f.host->Names().back(), skip ? "tolvy:updater:no-update" : "tolvy:updater:update-available");
  }
}

// The ready event acts as a replay request from a freshly loaded page.
TEST(UpdaterWindowTest, ReplayBringsAFreshPageToTheCurrentState) {
  fixture f;
  f.init({}, "bytes");
  ASSERT_FALSE(f.u->CheckAndInstall(base::Background()));
  f.stagingDir = std::filesystem::path(f.u->DownloadedPath()).parent_path().string();
  ASSERT_EQ(f.u->State(), StateReady);
  f.u->SkipVersion("1.5");
  const auto sizesBefore = f.host->Windows()[0]->Calls().size();
  f.host->Clear();
  f.host->Emit("tolvy:updater:window:ready", {});
  auto events = f.host->Events();
  // The first event is the emitted ready itself, followed by meta carrying the current and skipped
  // versions, then update-ready for the staged 2.0.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].name, "tolvy:updater:meta");
  EXPECT_EQ(events[1].data, (base::JSON{{"currentVersion", "1.0"}, {"skippedVersion", "1.5"}}));
  EXPECT_EQ(events[2].name, "tolvy:updater:update-ready");
  EXPECT_EQ(events[2].data["version"], "2.0");
  EXPECT_EQ(f.host->Windows()[0]->Calls().size(), sizesBefore) << "a replay does not resize";
}

// A second CheckAndInstall closes the first window, and the listeners stay at one each rather than
// doubling.
TEST(UpdaterWindowTest, EachCheckAndInstallClosesThePreviousWindowFirst) {
  fixture f;
  f.init({});
  ASSERT_FALSE(f.u->CheckAndInstall(base::Background()));
  ASSERT_FALSE(f.u->CheckAndInstall(base::Background()));
  f.stagingDir = std::filesystem::path(f.u->DownloadedPath()).parent_path().string();
  auto windows = f.host->Windows();
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_TRUE(windows[0]->Closed());
  EXPECT_FALSE(windows[1]->Closed());
  for (const char* a : kActions) EXPECT_EQ(f.host->Listeners(a), 1u);
  // After Close, actions are ignored.
  f.host->Emit("tolvy:updater:user:cancel", {});
  EXPECT_TRUE(windows[1]->Closed());
  f.host->Clear();
  f.host->Emit("tolvy:updater:user:install", {});
  f.host->Emit("tolvy:updater:window:ready", {});
  base::WaitTasksIdle(10s);
  // Only the emitted events themselves are recorded, so the closed session answered neither of
  // them.
  EXPECT_EQ(f.host->Names(), (std::vector<std::string>{"tolvy:updater:user:install", "tolvy:updater:window:ready"}));
}

// A detached command that records and never spawns.
class recordingCommand final : public detachedCommand {
 public:
  // Only stores the path; Start and Running report whatever the test has set.
  explicit recordingCommand(std::string path) : path(std::move(path)) {}
  base::Error Start() override { return startError; }
  bool Running() override { return running; }
  std::string path;
  base::Error startError;
  // Defaults to true, so the updater sees a helper that is still waiting for the program to quit.
  bool running = true;
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as bytes; a file that cannot be opened yields an empty string.
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The running program is apps/Demo.app in a folder of the test's own, where updates are staged beside it.
struct hookedProcess {
  std::vector<std::shared_ptr<recordingCommand>> commands;
  base::Error startError;
  // The original hooks are kept here and put back by the destructor.
  decltype(selfExecutable) savedSelf = selfExecutable;
  decltype(newDetachedCommand) savedNew = newDetachedCommand;
  std::string apps;
  hookedProcess() {
    std::string tmpl = "/tmp/tolvy-restart-XXXXXX";
    // If the temporary directory cannot be created, apps stays empty.
    if (::mkdtemp(tmpl.data()) != nullptr) apps = tmpl;
    selfExecutable = [this]() -> base::Result<std::string> { return apps + "/Demo.app/Contents/MacOS/Demo"; };
    // Each command copies startError when it is created, so changing startError affects only
    // commands created later.
    newDetachedCommand = [this](const std::string& path) {
      auto cmd = std::make_shared<recordingCommand>(path);
      cmd->startError = startError;
      commands.push_back(cmd);
      return cmd;
    };
  }
  ~hookedProcess() {
    selfExecutable = savedSelf;
    newDetachedCommand = savedNew;
    std::error_code ec;
    std::filesystem::remove_all(apps, ec);
  }
};

TEST(UpdaterRestartTest, HandsTheStagedBuildToOneHelperAndQuits) {
  hookedProcess hooks;
  fixture f;
  f.init(NoWindow(), "bytes");
  // Before anything is staged, Restart returns ErrNotReady and creates no command.
  EXPECT_EQ(f.u->Restart(base::Background()), ErrNotReady());
  EXPECT_TRUE(hooks.commands.empty());
  f.stage();

  ::setenv("TOLVY_UPDATER_HELPER_TARGET", "/stale", 1);
  ::setenv("TMPDIR", "/var/tmp/x", 1);
  // The stale helper target and TMPDIR are set only around this call, to check that the first is
  // replaced and the second is used for the log path.
  ASSERT_FALSE(f.u->Restart(base::Background()));
  ::unsetenv("TOLVY_UPDATER_HELPER_TARGET");
  ::unsetenv("TMPDIR");
  ASSERT_EQ(hooks.commands.size(), 1u);
  EXPECT_EQ(f.host->Quits(), 1);
  const auto& cmd = *hooks.commands[0];
  EXPECT_EQ(cmd.path, hooks.apps + "/Demo.app/Contents/MacOS/Demo");
  // Staged beside the application, so that the helper's exchange is one rename.
  EXPECT_EQ(std::filesystem::path(f.stagingDir).parent_path().string(), hooks.apps);
  // What the next start reads should the helper not install it.
  EXPECT_EQ(readFile(hooks.apps + "/.Demo.app.tolvy-update"),
            R"({"log":"/var/tmp/x/tolvy-update-)" + std::to_string(::getpid()) + R"(.log","version":"2.0"})");
  ASSERT_GE(cmd.Env.size(), 5u);
  // The helper's settings are the last five entries, appended after the inherited environment.
  const std::vector<std::string> tail(cmd.Env.end() - 5, cmd.Env.end());
  const std::string pid = std::to_string(::getpid());
  EXPECT_EQ(tail, (std::vector<std::string>{"TOLVY_UPDATER_HELPER=1", "TOLVY_UPDATER_HELPER_TARGET=" + hooks.apps + "/Demo.app",
                                            "TOLVY_UPDATER_HELPER_NEW=" + f.u->DownloadedPath(),
                                            "TOLVY_UPDATER_HELPER_PID=" + pid,
                                            "TOLVY_UPDATER_HELPER_LOG=/var/tmp/x/tolvy-update-" + pid + ".log"}));
  int helperEntries = 0;
  // rfind with position 0 tests for the prefix, so the stale inherited target would make this
  // count six.
  for (const auto& e : cmd.Env) helperEntries += e.rfind("TOLVY_UPDATER_HELPER", 0) == 0;
  EXPECT_EQ(helperEntries, 5) << "the stale entry is dropped";
  // The rest of the environment, such as PATH, is passed on unchanged.
  EXPECT_THAT(cmd.Env, ::testing::Contains("PATH=" + std::string(std::getenv("PATH"))));

  // A second click while the helper waits for us: nothing.
  ASSERT_FALSE(f.u->Restart(base::Background()));
  EXPECT_EQ(hooks.commands.size(), 1u);
  EXPECT_EQ(f.host->Quits(), 1);
  // Once it has ended, a new one may start; one that cannot start is an error and no quit.
  hooks.commands[0]->running = false;
  hooks.startError = base::NewError("no such program");
  EXPECT_EQ(f.u->Restart(base::Background()).Message(), "updater: spawn helper: no such program");
  EXPECT_EQ(f.host->Quits(), 1);
}

// The restart user action runs Restart in a background task, hence the wait before counting
// commands and quits.
TEST(UpdaterRestartTest, RestartActionStartsTheHelper) {
  hookedProcess hooks;
  fixture f;
  f.init({}, "bytes");
  ASSERT_FALSE(f.u->CheckAndInstall(base::Background()));
  f.stagingDir = std::filesystem::path(f.u->DownloadedPath()).parent_path().string();
  f.host->Emit("tolvy:updater:user:restart", {});
  ASSERT_TRUE(base::WaitTasksIdle(10s));
  EXPECT_EQ(hooks.commands.size(), 1u);
  EXPECT_EQ(f.host->Quits(), 1);
}

}  // namespace
}  // namespace tolvy::updater

// The macOS application through a running App, driven only as the system and the user would: its
// notifications become application events, opened files and URLs arrive, the launch sets the policy and
// reads the screens, and the last window may end the process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "tests/support/recording_window.hpp"
#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/application_darwin_native.hpp"
#include "tolvy/application/app/platform_app.hpp"
#include "tolvy/application/dialogs/dialog_records.hpp"
#include "tolvy/application/tray/system_tray.hpp"
#include "tolvy/application/app/window_delegate_darwin_native.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::application {
namespace {

using namespace std::chrono_literals;
using tests::RecordingPlatform;
using tests::RunAppWith;
using toolkit::Driver;

// How long a check for absence waits: each negative expectation passes only if its WaitFor stays
// false for this whole span.
constexpr auto kQuiet = 300ms;

// The contexts of the events of chosen IDs, in arrival order.
// The listeners share the log's state, so an event that arrives after a test ended finds it alive.
class EventLog {
 public:
  // Each call adds one more listener, so listening twice to one ID logs every event of it twice.
  // The closure copies the shared State pointer rather than capturing this, so it keeps the state
  // alive on its own.
  void Listen(App& app, events::ApplicationEventType id) {
    app.Event.OnApplicationEvent(id, [state = state_, id](const std::shared_ptr<const ApplicationEvent>& e) {
      std::lock_guard lock(state->mu);
      // Entries are keyed by the event ID as unsigned and hold the context's Data(), so the tests
      // compare plain JSON.
      state->seen[static_cast<unsigned>(id)].push_back(e->Context().Data());
    });
  }
  // Returns a copy taken under the lock, so a test can inspect it while listeners keep appending.
  // An ID never heard gives an empty vector without adding a key.
  std::vector<base::JSON> Of(events::ApplicationEventType id) const {
    std::lock_guard lock(state_->mu);
    auto it = state_->seen.find(static_cast<unsigned>(id));
    return it == state_->seen.end() ? std::vector<base::JSON>{} : it->second;
  }
  // Drops the entries of every ID, not only one.
  void Clear() {
    std::lock_guard lock(state_->mu);
    state_->seen.clear();
  }

 private:
  // Listeners run on threads other than the test's, so every read and write of seen holds mu.
  struct State {
    std::mutex mu;
    std::map<unsigned, std::vector<base::JSON>> seen;
  };
  // Made with the log. Each listener's closure holds a further reference to it.
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

TEST(MacosAppScenario, SystemNotificationsReachListenersWithTheirContext) {
  // what names the case in the trace, act triggers it through the Driver, id is the event
  // expected, and context is the expected Data() of the first such event.
  struct Case {
    const char* what;
    std::function<void()> act;
    events::ApplicationEventType id;
    base::JSON context;
  };
  // The dock case expects hasVisibleWindows false because this app opens no window. The file path
  // keeps its space to show the name arrives unaltered. The url and activity cases both expect
  // ApplicationLaunchedWithUrl.
  const std::vector<Case> cases{
      {"occlusion", [] { Driver::PostApplicationNotification("NSApplicationDidChangeOcclusionStateNotification"); },
       events::Mac::ApplicationDidChangeOcclusionState, base::JSON::object()},
      {"status bar", [] { Driver::PostApplicationNotification("NSApplicationDidChangeStatusBarFrameNotification"); },
       events::Mac::ApplicationDidChangeStatusBarFrame, base::JSON::object()},
      {"resign", [] { Driver::Deactivate(); }, events::Mac::ApplicationDidResignActive, base::JSON::object()},
      {"become", [] { Driver::Activate(); }, events::Mac::ApplicationWillBecomeActive, base::JSON::object()},
      {"sleep", [] { Driver::WorkspaceWillSleep(); }, events::Mac::ApplicationWillSleep, base::JSON::object()},
      {"wake", [] { Driver::WorkspaceDidWake(); }, events::Mac::ApplicationDidWake, base::JSON::object()},
      {"screens sleep", [] { Driver::ScreensDidSleep(); }, events::Mac::ApplicationScreensDidSleep,
       base::JSON::object()},
      {"screens wake", [] { Driver::ScreensDidWake(); }, events::Mac::ApplicationScreensDidWake, base::JSON::object()},
      {"input", [] { Driver::MouseDown({1, 1}); }, events::Mac::ApplicationDidUpdate, base::JSON::object()},
      {"dock", [] { EXPECT_TRUE(Driver::ClickDockIcon()); }, events::Mac::ApplicationShouldHandleReopen,
       base::JSON{{"hasVisibleWindows", false}}},
      {"file", [] { EXPECT_TRUE(Driver::OpenFile("/tmp/a b.txt")); }, events::Common::ApplicationOpenedWithFile,
       base::JSON{{"filename", "/tmp/a b.txt"}}},
      {"url", [] { Driver::DeliverGetURLEvent("x-app://a?b=1"); }, events::Common::ApplicationLaunchedWithUrl,
       base::JSON{{"url", "x-app://a?b=1"}}},
      {"activity",
       [] {
         // A browsing-web activity that carries a URL is accepted, so the call returns true.
         EXPECT_TRUE(Driver::ContinueUserActivity(
             {std::string(toolkit::kUserActivityTypeBrowsingWeb), "https://example.com/p?q=1"}));
       },
       events::Common::ApplicationLaunchedWithUrl, base::JSON{{"url", "https://example.com/p?q=1"}}},
  };
  App* app = New({});
  EventLog log;
  // One listener per event: two cases share one, and a second listener's task could log the earlier case's
  // event after the log was cleared for the next.
  std::set<unsigned> listened;
  for (const auto& c : cases) {
    // insert().second is true only the first time an ID is seen, so ApplicationLaunchedWithUrl,
    // shared by two cases, gets a single listener.
    if (listened.insert(static_cast<unsigned>(c.id)).second) log.Listen(*app, c.id);
  }
  RunAppWith(app, [&] {
    // Launching ends active; the first case resigns.
    ASSERT_TRUE(Driver::WaitFor([] { return Driver::AppState().active; }));
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      // Clearing first keeps an earlier case's late event from satisfying this case's wait. Only
      // front() is compared, so extra copies of the same event do not fail the case.
      log.Clear();
      c.act();
      // An ASSERT here returns from the run lambda, so the remaining cases are skipped.
      ASSERT_TRUE(Driver::WaitFor([&] { return !log.Of(c.id).empty(); }));
      EXPECT_EQ(log.Of(c.id).front(), c.context);
    }
  });
}

TEST(MacosAppScenario, URLsWithoutAParameterOrFromOtherActivitiesRaiseNothing) {
  App* app = New({});
  EventLog log;
  log.Listen(*app, events::Common::ApplicationLaunchedWithUrl);
  RunAppWith(app, [&] {
    // A URL event that carries no URL parameter at all.
    Driver::DeliverGetURLEventWithoutParameter();
    // An activity of another type is not handled, so the call returns false.
    EXPECT_FALSE(Driver::ContinueUserActivity({"com.example.editing", "https://example.com/"}));
    // The browsing-web type with no URL is also refused.
    EXPECT_FALSE(Driver::ContinueUserActivity({std::string(toolkit::kUserActivityTypeBrowsingWeb), std::nullopt}));
    // Neither refused input may raise a URL event within kQuiet.
    EXPECT_FALSE(Driver::WaitFor([&] { return !log.Of(events::Common::ApplicationLaunchedWithUrl).empty(); }, kQuiet));
  });
}

TEST(MacosAppScenario, ListenersRegisteredBeforeTheRunAreMarkedNativelyAndHearTheirNotification) {
  const auto id = events::Mac::ApplicationDidChangeStatusBarOrientation;
  // An ID with no listener, to show that registration is marked per ID and not for every event.
  const auto unheard = static_cast<uint32_t>(events::Mac::ApplicationDidChangeIcon);
  App* app = New({});
  EventLog log;
  log.Listen(*app, id);
  // Before the run there is no native side to tell.
  ASSERT_FALSE(native::hasRegisteredListener(static_cast<uint32_t>(id)));
  RunAppWith(app, [&] {
    ASSERT_TRUE(Driver::WaitFor([] { return Driver::AppState().active; }));
    // Once the app is active, the listener added before the run has been passed on to the native
    // side.
    EXPECT_TRUE(native::hasRegisteredListener(static_cast<uint32_t>(id)));
    EXPECT_FALSE(native::hasRegisteredListener(unheard));
    Driver::PostApplicationNotification("NSApplicationDidChangeStatusBarOrientationNotification");
    ASSERT_TRUE(Driver::WaitFor([&] { return !log.Of(id).empty(); }));
    EXPECT_EQ(log.Of(id).front(), base::JSON::object());
  });
}

TEST(MacosAppScenario, DarkModeGivesTheThemeEventThenThemeChangedWithTheSameContext) {
  App* app = New({});
  EventLog log;
  log.Listen(*app, events::Mac::ApplicationDidChangeTheme);
  log.Listen(*app, events::Common::ThemeChanged);
  RunAppWith(app, [&] {
    // The Driver starts in light mode, so the first switch is a real change.
    EXPECT_FALSE(app->platform()->isDarkMode());
    Driver::SetDarkMode(true);
    ASSERT_TRUE(Driver::WaitFor([&] {
      return !log.Of(events::Common::ThemeChanged).empty() && !log.Of(events::Mac::ApplicationDidChangeTheme).empty();
    }));
    const auto mac = log.Of(events::Mac::ApplicationDidChangeTheme);
    // One switch must give exactly one Mac theme event.
    ASSERT_EQ(mac.size(), 1u);
    EXPECT_EQ(mac[0], (base::JSON{{"isDarkMode", true}}));
    // ThemeChanged carries the same context as the Mac event.
    EXPECT_EQ(log.Of(events::Common::ThemeChanged)[0], mac[0]);
    EXPECT_TRUE(app->platform()->isDarkMode());
    Driver::SetDarkMode(false);
    // A second ThemeChanged shows that switching back is reported too.
    ASSERT_TRUE(Driver::WaitFor([&] { return log.Of(events::Common::ThemeChanged).size() == 2; }));
    EXPECT_EQ(log.Of(events::Common::ThemeChanged)[1], (base::JSON{{"isDarkMode", false}}));
  });
}

TEST(MacosAppScenario, LaunchingStartsTheApplicationWithTheDefaultPolicyAndReadsTheScreens) {
  // Set before New so the launch reads it. Display number 3 becomes ID "3", Frame becomes Bounds
  // and DeviceSize becomes PhysicalBounds: 2880x1800 for a 1440x900 frame at scale 2.
  Driver::SetScreens({{.DisplayNumber = 3, .LocalizedName = "Studio", .Frame = {0, 0, 1440, 900},
                       .VisibleFrame = {0, 0, 1440, 875}, .DeviceSize = {2880, 1800}, .BackingScaleFactor = 2}});
  App* app = New({});
  std::atomic<bool> started{false};
  app->Event.OnApplicationEvent(events::Common::ApplicationStarted, [&](const auto&) { started = true; });
  RunAppWith(app, [&] {
    ASSERT_TRUE(Driver::WaitFor([&] { return started.load(); }));
    ASSERT_TRUE(Driver::WaitFor([&] { return app->Screen.GetAll().size() == 1; }));
    auto s = app->Screen.GetAll()[0];
    EXPECT_EQ(s->ID, "3");
    EXPECT_EQ(s->Bounds, (Rect{0, 0, 1440, 900}));
    EXPECT_EQ(s->PhysicalBounds, (Rect{0, 0, 2880, 1800}));
    const auto state = Driver::AppState();
    // 0 is the policy a launch with default options leaves.
    EXPECT_EQ(state.activationPolicy, 0);
    EXPECT_TRUE(state.active);
  });
}

TEST(MacosAppScenario, TheAccessoryPolicyIsSetOnceLaunched) {
  App* app = New({.Mac = {.ActivationPolicy = ActivationPolicyAccessory}});
  std::atomic<bool> started{false};
  app->Event.OnApplicationEvent(events::Common::ApplicationStarted, [&](const auto&) { started = true; });
  RunAppWith(app, [&] {
    ASSERT_TRUE(Driver::WaitFor([&] { return started.load(); }));
    // With ActivationPolicyAccessory requested, the policy reads 1 some time after
    // ApplicationStarted.
    EXPECT_TRUE(Driver::WaitFor([] { return Driver::AppState().activationPolicy == 1; }));
  });
}

TEST(MacosAppScenario, NewScreensReplaceTheListAndAnEmptyOneIsReported) {
  // Collects the errors that the app reports through the handler passed in below.
  auto* errors = tests::TextLog::Make();
  App* app = New({.ErrorHandler = errors->ErrorHandler()});
  RunAppWith(app, [&] {
    // The Driver's initial configuration has one screen.
    ASSERT_TRUE(Driver::WaitFor([&] { return app->Screen.GetAll().size() == 1; }));
    Driver::SetScreens({{.DisplayNumber = 1, .Frame = {0, 0, 1440, 900}, .DeviceSize = {1440, 900}},
                        {.DisplayNumber = 2, .Frame = {-1000, 0, 1000, 900}, .DeviceSize = {1000, 900}}});
    ASSERT_TRUE(Driver::WaitFor([&] { return app->Screen.GetAll().size() == 2; }));
    // Order is kept: the second description, placed left of the first, is at index 1 with X -1000.
    EXPECT_EQ(app->Screen.GetAll()[1]->Bounds.X, -1000);

    // An empty list is reported as an error and the previous two-screen list stays in place.
    Driver::SetScreens({});
    ASSERT_TRUE(Driver::WaitFor([&] { return errors->Has("screens parameter is nil or empty"); }));
    EXPECT_EQ(app->Screen.GetAll().size(), 2u);
  });
}

// Two screen changes in quick succession, with a reader of the list at work: each change's listener reads
// the native list and lays it out on its own task, and the latest configuration is the one that stays.
TEST(MacosAppScenario, TheLatestOfQuickScreenChangesWins) {
  App* app = New({});
  RunAppWith(app, [&] {
    ASSERT_TRUE(Driver::WaitFor([&] { return app->Screen.GetAll().size() == 1; }));
    std::atomic<bool> stop{false};
    // Reads the list without pause on another thread so that reads overlap the layout tasks of
    // each change.
    std::thread reader([&] {
      while (!stop) (void)app->Screen.GetAll();
    });
    // Builds a one-screen list whose display number becomes the screen's ID.
    const auto screenNumbered = [](uint32_t number) {
      return std::vector<toolkit::Screen::Description>{
          {.DisplayNumber = number, .Frame = {0, 0, 1440, 900}, .DeviceSize = {1440, 900}}};
    };
    // Gives "" unless exactly one screen is listed, so no intermediate list can match an expected
    // ID.
    const auto current = [&] {
      auto all = app->Screen.GetAll();
      return all.size() == 1 ? all[0]->ID : std::string();
    };
    int stale = 0;
    for (uint32_t round = 0; round < 150; ++round) {
      // For example, round 0 uses 100 then 101 and round 149 uses 398 then 399. No number repeats,
      // so a list left over from an earlier round never matches.
      const uint32_t older = 100 + 2 * round, latest = older + 1;
      Driver::SetScreens(screenNumbered(older));
      Driver::SetScreens(screenNumbered(latest));
      ASSERT_TRUE(Driver::WaitFor([&] { return current() == std::to_string(latest); }));
      // The older change's layout, finishing last, must not bring its list back.
      std::this_thread::sleep_for(2ms);
      // Counts rounds in which the older list replaced the latest one after the latest had shown.
      if (current() != std::to_string(latest)) ++stale;
    }
    // The reader must stop before join, or join would wait forever.
    stop = true;
    reader.join();
    EXPECT_EQ(stale, 0);
  });
}

TEST(MacosAppScenario, TheDockIconShowsHiddenWindowsOnlyWhenNoneIsVisible) {
  App* app = New({});
  // Replaces the windows' platform side with recording ones, so calls such as "show" can be
  // counted and the window state read.
  auto platform = RecordingPlatform::Install(*app);
  // Created hidden before the run, so its platform window appears only once the app runs.
  auto hidden = app->Window.NewWithOptions({.Hidden = true});
  EventLog log;
  log.Listen(*app, events::Mac::ApplicationShouldHandleReopen);
  RunAppWith(app, [&] {
    ASSERT_TRUE(Driver::WaitFor([&] { return platform->For(hidden->ID()) != nullptr; }));
    auto h = platform->For(hidden->ID());
    // A foreign window on screen: the system's windows count as visible ones.
    const int panel = Driver::OpenForeignWindow({10, 10, 100, 100});
    // With the foreign window visible, the reopen reports hasVisibleWindows true and the hidden
    // window must not be shown within kQuiet.
    EXPECT_TRUE(Driver::ClickDockIcon());
    ASSERT_TRUE(Driver::WaitFor([&] { return log.Of(events::Mac::ApplicationShouldHandleReopen).size() == 1; }));
    EXPECT_EQ(log.Of(events::Mac::ApplicationShouldHandleReopen)[0], (base::JSON{{"hasVisibleWindows", true}}));
    EXPECT_FALSE(Driver::WaitFor([&] { return h->Count("show") > 0; }, kQuiet));

    Driver::CloseWindow(panel);
    // With no visible window left, the reopen reports false and the hidden window becomes visible.
    EXPECT_TRUE(Driver::ClickDockIcon());
    ASSERT_TRUE(Driver::WaitFor([&] { return log.Of(events::Mac::ApplicationShouldHandleReopen).size() == 2; }));
    EXPECT_EQ(log.Of(events::Mac::ApplicationShouldHandleReopen)[1], (base::JSON{{"hasVisibleWindows", false}}));
    EXPECT_TRUE(Driver::WaitFor([&] { return h->State().visible; }));
  });
}

TEST(MacosAppScenario, TheCurrentWindowIsOursOrNone) {
  App* app = New({});
  RunAppWith(app, [&] {
    platformApp* impl = app->platform();
    // Asks once on the main thread and once on this worker, expecting the same answer from both.
    auto fromBoth = [impl] {
      uint32_t onMain = Driver::OnMain([impl] { return impl->getCurrentWindowID(); });
      uint32_t onWorker = impl->getCurrentWindowID();
      EXPECT_EQ(onMain, onWorker);
      return onWorker;
    };
    // With no window open there is no current window, which reads as 0.
    EXPECT_EQ(fromBoth(), 0u);
    Driver::OnMain([] {
      auto w = toolkit::Window::Make({0, 0, 200, 200});
      // The delegate carries 42, so the key window counts as ours with ID 42.
      w->SetDelegate(std::make_shared<native::systemWindowDelegate>(42));
      w->MakeKeyAndOrderFront();
    });
    EXPECT_EQ(fromBoth(), 42u);
    // A panel takes the keyboard: the key window is not ours.
    const int panel = Driver::OpenForeignWindow({0, 0, 50, 50});
    EXPECT_EQ(fromBoth(), 0u);
    // Without a key window the main window answers.
    Driver::CloseWindow(panel);
    // Confirms there is no key window, so the next check exercises the main-window fallback.
    EXPECT_EQ(Driver::AppState().keyWindow, 0);
    EXPECT_EQ(fromBoth(), 42u);
  });
}

TEST(MacosAppScenario, AccentColourAndIcon) {
  App* app = New({});
  RunAppWith(app, [&] {
    platformApp* impl = app->platform();
    Driver::SetAccentColor({1.0, 0.5, 0.0});
    // Each component is scaled by 255 and truncated: 0.5 × 255 = 127.5 gives 127.
    EXPECT_EQ(impl->getAccentColor(), "rgb(255,127,0)");
    // A colour with no sRGB form is taken as it is.
    Driver::SetAccentColor({0.2, 0.4, 0.6, 1, false});
    // 0.2, 0.4 and 0.6 × 255 give 51, 102 and 153.
    EXPECT_EQ(impl->getAccentColor(), "rgb(51,102,153)");
    // Before 10.14 there is no accent colour: system blue.
    Driver::SetSystemVersion("10.13.6", "17G66");
    EXPECT_EQ(impl->getAccentColor(), "rgb(0,122,255)");
    // Restores a later version so that the icon steps run under it.
    Driver::SetSystemVersion("14.2", "23C64");

    // These three bytes are not taken as an image, so no icon format appears within kQuiet.
    app->SetIcon({1, 2, 3});
    EXPECT_FALSE(Driver::WaitFor([] { return Driver::AppState().iconFormat.has_value(); }, kQuiet));
    // These bytes are accepted, and the app's icon format becomes "icns".
    app->SetIcon({'i', 'c', 'n', 's', 0, 0, 0, 8});
    EXPECT_TRUE(Driver::WaitFor([] { return Driver::AppState().iconFormat == "icns"; }));
  });
}

TEST(MacosAppScenarioDeathTest, ClosingTheLastWindowEndsTheProcessWhenAsked) {
  // Exit code 0 with "cleaned up" on stderr shows the process ended through PostShutdown. If Run
  // returned instead, _Exit(3) would give a code the expectation rejects.
  EXPECT_EXIT(
      {
        App* app = New({.Mac = {.ApplicationShouldTerminateAfterLastWindowClosed = true},
                        .PostShutdown = [] { std::fprintf(stderr, "cleaned up\n"); }});
        std::thread([] {
          // Activation comes after the last-window property is passed on.
          EXPECT_TRUE(Driver::WaitFor([] { return Driver::AppState().active; }));
          // A standard window, the app's only one, whose close is what may end the process.
          const int w = Driver::OpenForeignWindow({0, 0, 100, 100}, toolkit::Window::Kind::Standard);
          Driver::CloseWindow(w);
          // Reached only if the process survives the close.
          ADD_FAILURE() << "the process went on";
        }).detach();
        app->Run();
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "cleaned up");
}

// Only the application's standard windows count: a running tray item (its status item has a window) and an
// open alert do not keep the last one's close from ending the process.
TEST(MacosAppScenarioDeathTest, ATrayItemAndAnOpenAlertDoNotKeepTheLastWindowFromEndingTheProcess) {
  EXPECT_EXIT(
      {
        App* app = New({.Mac = {.ApplicationShouldTerminateAfterLastWindowClosed = true},
                        .PostShutdown = [] { std::fprintf(stderr, "cleaned up\n"); }});
        std::thread([app] {
          EXPECT_TRUE(Driver::WaitFor([] { return Driver::AppState().active; }));
          const int w = Driver::OpenForeignWindow({0, 0, 100, 100}, toolkit::Window::Kind::Standard);
          // A labelled tray item, whose status item adds a window. The wait below sees at least
          // two windows before going on.
          app->SystemTray.New()->SetLabel("Tray");
          EXPECT_TRUE(Driver::WaitFor([] { return Driver::AppState().windows.size() >= 2; }));
          // An application-modal alert holds its caller until it is answered.
          auto dialog = app->Dialog.Info()->SetMessage("Still here?");
          // Show blocks until the alert is answered, so it runs on its own detached thread.
          std::thread([dialog] { dialog->Show(); }).detach();
          EXPECT_TRUE(Driver::WaitForAlert());
          Driver::CloseWindow(w);
          ADD_FAILURE() << "the process went on";
          // A distinct exit code in case the process goes on after the failure is recorded.
          std::_Exit(4);
        }).detach();
        app->Run();
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "cleaned up");
}

TEST(MacosAppScenario, ClosingTheLastWindowLeavesTheApplicationRunningByDefault) {
  App* app = New({});
  std::atomic<bool> started{false};
  app->Event.OnApplicationEvent(events::Common::ApplicationStarted, [&](const auto&) { started = true; });
  RunAppWith(app, [&] {
    ASSERT_TRUE(Driver::WaitFor([&] { return started.load(); }));
    const int w = Driver::OpenForeignWindow({0, 0, 100, 100}, toolkit::Window::Kind::Standard);
    Driver::CloseWindow(w);
    // After the close the app has no window left.
    EXPECT_TRUE(Driver::AppState().windows.empty());
    // IsRunning is read on the main thread.
    EXPECT_TRUE(Driver::OnMain([] { return toolkit::Application::Shared().IsRunning(); }));
    // The app's context is not done, so no shutdown has started.
    EXPECT_FALSE(app->Context().Done());
  });
}

}  // namespace
}  // namespace tolvy::application

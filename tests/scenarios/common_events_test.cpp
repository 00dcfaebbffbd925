// Application events through a running application: hooks and listeners, the common events raised from
// their macOS counterparts, and the reopen that shows hidden windows.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/recording_window.hpp"
#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/events/common_events_darwin.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::application {
namespace {

using namespace std::chrono_literals;
using tests::RecordingPlatform;
using tests::RunAppWith;
using toolkit::Driver;

// How long a test waits before concluding that something that should not happen did not.
constexpr auto kQuiet = 300ms;

// The tests' own events carry this key, so that events the platform raises by itself are told apart.
constexpr const char* kProbe = "probe";

// Drives application events through a running App: hooks registered per identifier, listeners
// added and removed, the common events raised for macOS ones through commonApplicationEventMap,
// and the reopen event that shows hidden windows. raiseEvent sends an event straight into
// applicationEvents(), as the platform would. probed tells these events apart from the ones the
// platform sends by itself, so only test events are counted. Handlers run on other threads, so
// each test polls with Driver::WaitFor, and kQuiet bounds the waits that expect nothing to happen.
bool probed(const ApplicationEvent& e) { return e.Context().Data().contains(kProbe); }

// The event goes out as a shared pointer because listeners receive and may keep it; the default
// context is an empty object, which probed reports as not a test event.
void raiseEvent(events::ApplicationEventType id, base::JSON context = base::JSON::object()) {
  applicationEvents().Send(std::make_shared<ApplicationEvent>(id, ApplicationEventContext(std::move(context))));
}

// A hook on an identifier that has never had a listener is skipped; the listener on ResignActive
// gives the test an event it can wait for to know dispatch is running.
TEST(CommonEventsScenario, HooksRunOnlyOnceTheIdentifierEverHadAListener) {
  App* app = New({});
  std::atomic<int> hooked{0}, marker{0};
  app->Event.RegisterApplicationEventHook(events::Mac::ApplicationDidBecomeActive, [&](ApplicationEvent& e) {
    if (probed(e)) ++hooked;
  });
  app->Event.OnApplicationEvent(events::Mac::ApplicationDidResignActive, [&](const auto&) { ++marker; });
  RunAppWith(app, [&] {
    raiseEvent(events::Mac::ApplicationDidBecomeActive, {{kProbe, 1}});
    raiseEvent(events::Mac::ApplicationDidResignActive);
    // Hearing the marker gives the earlier probed event time to be handled before the negative
    // check below.
    ASSERT_TRUE(Driver::WaitFor([&] { return marker == 1; }));
    // Expected to time out after kQuiet: the hook must not have seen the first probed event.
    EXPECT_FALSE(Driver::WaitFor([&] { return hooked > 0; }, kQuiet));

    // A listener that came and went leaves the identifier known: its hooks run from now on.
    EventRemover remove = app->Event.OnApplicationEvent(events::Mac::ApplicationDidBecomeActive, [](const auto&) {});
    // Removing the listener at once still leaves the identifier as one that has had a listener.
    remove();
    raiseEvent(events::Mac::ApplicationDidBecomeActive, {{kProbe, 2}});
    EXPECT_TRUE(Driver::WaitFor([&] { return hooked == 1; }));
  });
}

// Hooks run in registration order before listeners. Round one cancels in the first hook, so the
// seen list gets one entry. Round two does not cancel, which adds first hook, second hook and
// listener, four entries in all.
TEST(CommonEventsScenario, ACancellingHookSkipsLaterHooksAndEveryListener) {
  App* app = New({});
  std::mutex mu;
  std::vector<std::string> seen;
  auto note = [&](std::string what) {
    std::lock_guard lock(mu);
    seen.push_back(std::move(what));
  };
  const auto id = events::Mac::ApplicationWillHide;
  app->Event.RegisterApplicationEventHook(id, [&](ApplicationEvent& e) {
    if (!probed(e)) return;
    note("first hook");
    // Cancels only when the context asks for it, so one hook serves both rounds.
    if (e.Context().Data().value("cancel", false)) e.Cancel();
  });
  app->Event.RegisterApplicationEventHook(id, [&](ApplicationEvent& e) {
    if (probed(e)) note("second hook");
  });
  app->Event.OnApplicationEvent(id, [&](const std::shared_ptr<const ApplicationEvent>& e) {
    if (probed(*e)) note("listener");
  });
  RunAppWith(app, [&] {
    raiseEvent(id, {{kProbe, 1}, {"cancel", true}});
    ASSERT_TRUE(Driver::WaitFor([&] {
      std::lock_guard lock(mu);
      return !seen.empty();
    }));
    // Expected to time out: after the first hook cancelled, neither the second hook nor the
    // listener may add an entry.
    EXPECT_FALSE(Driver::WaitFor([&] {
      std::lock_guard lock(mu);
      return seen.size() > 1;
    }, kQuiet));
    raiseEvent(id, {{kProbe, 2}, {"cancel", false}});
    ASSERT_TRUE(Driver::WaitFor([&] {
      std::lock_guard lock(mu);
      return seen.size() == 4;
    }));
    std::lock_guard lock(mu);
    EXPECT_EQ(seen, (std::vector<std::string>{"first hook", "first hook", "second hook", "listener"}));
  });
}

// For every Mac-to-common row, listeners on both identifiers collect probed events. The theme
// change is checked in detail: its common event is another object, with another context object,
// that still carries isDarkMode. Then each row is raised once and its common event must carry that
// row's probe value.
TEST(CommonEventsScenario, EachMacEventRaisesItsCommonEventAsASeparateEventWithACopyOfItsContext) {
  App* app = New({});
  std::mutex mu;
  std::vector<std::shared_ptr<const ApplicationEvent>> macEvents, commonEvents;
  for (const auto& row : commonApplicationEventMap) {
    app->Event.OnApplicationEvent(row.first, [&](const std::shared_ptr<const ApplicationEvent>& e) {
      std::lock_guard lock(mu);
      if (probed(*e)) macEvents.push_back(e);
    });
    app->Event.OnApplicationEvent(row.second, [&](const std::shared_ptr<const ApplicationEvent>& e) {
      std::lock_guard lock(mu);
      if (probed(*e)) commonEvents.push_back(e);
    });
  }
  RunAppWith(app, [&] {
    raiseEvent(events::Mac::ApplicationDidChangeTheme, {{kProbe, 0}, {"isDarkMode", true}});
    ASSERT_TRUE(Driver::WaitFor([&] {
      std::lock_guard lock(mu);
      return commonEvents.size() == 1 && macEvents.size() == 1;
    }));
    {
      std::lock_guard lock(mu);
      EXPECT_EQ(macEvents[0]->Id, static_cast<unsigned>(events::Mac::ApplicationDidChangeTheme));
      EXPECT_EQ(commonEvents[0]->Id, static_cast<unsigned>(events::Common::ThemeChanged));
      // Different shared pointers: a separate event, not the Mac one under a second identifier.
      EXPECT_NE(commonEvents[0], macEvents[0]);
      EXPECT_TRUE(commonEvents[0]->Context().IsDarkMode());
      // Different context objects, so the common event holds a copy of the Mac event's context.
      EXPECT_NE(&commonEvents[0]->Context(), &macEvents[0]->Context());
      commonEvents.clear();
      macEvents.clear();
    }
    for (const auto& row : commonApplicationEventMap) {
      // The probe value is the Mac identifier itself, which ties the common event checked below to
      // the row that raised it.
      raiseEvent(row.first, {{kProbe, static_cast<unsigned>(row.first)}});
      // Both listeners are waited for: one still to come when the run ends would reach these lists after them.
      ASSERT_TRUE(Driver::WaitFor([&] {
        std::lock_guard lock(mu);
        return !commonEvents.empty() && !macEvents.empty();
      }));
      std::lock_guard lock(mu);
      EXPECT_EQ(commonEvents[0]->Id, static_cast<unsigned>(row.second));
      EXPECT_EQ(commonEvents[0]->Context().Data().value(kProbe, 0u), static_cast<unsigned>(row.first));
      commonEvents.clear();
      macEvents.clear();
    }
  });
}

// One window starts hidden and one visible. A reopen that says there are visible windows shows
// nothing; one that says there are none shows the hidden window once, clears its Hidden option and
// leaves the visible window alone.
TEST(CommonEventsScenario, ReopenWithoutVisibleWindowsShowsTheHiddenOnes) {
  App* app = New({});
  // Records each window's platform calls and state, so show calls can be counted per window.
  auto platform = RecordingPlatform::Install(*app);
  auto hidden = app->Window.NewWithOptions({.Hidden = true});
  auto visible = app->Window.NewWithOptions({});
  RunAppWith(app, [&] {
    // Both windows must have run on the platform first, or For would have no recorder to inspect.
    ASSERT_TRUE(Driver::WaitFor([&] {
      return platform->For(hidden->ID()) && platform->For(hidden->ID())->Count("run") == 1 &&
             platform->For(visible->ID()) && platform->For(visible->ID())->Count("run") == 1;
    }));
    auto h = platform->For(hidden->ID());
    auto v = platform->For(visible->ID());
    ASSERT_FALSE(h->State().visible);
    ASSERT_TRUE(v->State().visible);

    raiseEvent(events::Mac::ApplicationShouldHandleReopen, {{"hasVisibleWindows", true}});
    // Expected to time out: with hasVisibleWindows true, hidden windows stay hidden.
    EXPECT_FALSE(Driver::WaitFor([&] { return h->Count("show") > 0; }, kQuiet));

    raiseEvent(events::Mac::ApplicationShouldHandleReopen, {{"hasVisibleWindows", false}});
    ASSERT_TRUE(Driver::WaitFor([&] { return h->State().visible; }));
    EXPECT_EQ(h->Count("show"), 1u);
    // Showing updates the window's own options as well as the platform state.
    EXPECT_FALSE(hidden->options().Hidden);
    EXPECT_EQ(v->Count("show"), 0u);
  });
}

}  // namespace
}  // namespace tolvy::application

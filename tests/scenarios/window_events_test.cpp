// Window events: hooks, listeners, the page, and the mapping of platform events onto common ones.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "tests/support/recording_window.hpp"
#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::application {
namespace {

using tests::RecordingPlatform;
using tests::RecordingWindow;
using tests::RunAppWith;
using toolkit::Driver;

// The script a window sends its page for an event with null data. For "common:WindowFocus" the
// name goes, unescaped, into {"name":"common:WindowFocus","data":null}.
std::string pageScriptFor(std::string_view pageName) {
  return "if(window._tolvy&&window._tolvy.dispatchTolvyEvent){window._tolvy.dispatchTolvyEvent({\"name\":\"" +
         std::string(pageName) + "\",\"data\":null});}";
}

size_t scriptsFor(const RecordingWindow& recorder, std::string_view pageName) {
  size_t n = 0;
  // Counts exact matches only, so scripts carrying data or another name are not counted.
  for (const auto& script : recorder.Scripts()) n += script == pageScriptFor(pageName) ? 1 : 0;
  return n;
}

// A running window whose page is ready, so scripts for it run at once.
std::shared_ptr<WebviewWindow> readyWindow(App* app, RecordingPlatform& platform, WebviewWindowOptions options = {}) {
  auto window = app->Window.NewWithOptions(std::move(options));
  auto recorder = platform.For(window->ID());
  // PageReady marks the runtime ready. Waiting for its ready-event script ensures later scripts
  // run at once rather than being queued.
  recorder->PageReady();
  // EXPECT rather than ASSERT, because ASSERT cannot return from a function that returns a value;
  // the window is returned either way.
  EXPECT_TRUE(Driver::WaitFor([&] { return scriptsFor(*recorder, "common:WindowRuntimeReady") == 1; }));
  return window;
}

TEST(WindowEventsScenario, HooksRunInOrderAndACancelStopsLaterHooksListenersAndThePage) {
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    auto window = readyWindow(app, *platform);
    auto recorder = platform->For(window->ID());
    std::mutex mu;
    std::vector<std::string> order;
    std::atomic<bool> cancel{true};
    std::atomic<int> listened{0};
    auto note = [&](std::string name) {
      std::lock_guard lock(mu);
      order.push_back(std::move(name));
    };
    window->RegisterHook(events::Common::WindowFocus, [&](auto) { note("first"); });
    window->RegisterHook(events::Common::WindowFocus, [&](std::shared_ptr<WindowEvent> e) {
      note("second");
      // An event raised through HandleWindowEvent carries no context.
      EXPECT_EQ(e->Context(), nullptr);
      if (cancel) e->Cancel();
    });
    window->RegisterHook(events::Common::WindowFocus, [&](auto) { note("third"); });
    window->OnWindowEvent(events::Common::WindowFocus, [&](auto) { ++listened; });

    window->HandleWindowEvent(static_cast<unsigned>(events::Common::WindowFocus));
    // The cancel from the second hook stops the third hook, the listener and the page script.
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(scriptsFor(*recorder, "common:WindowFocus"), 0u);

    cancel = false;
    window->HandleWindowEvent(static_cast<unsigned>(events::Common::WindowFocus));
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "first", "second", "third"}));
    EXPECT_EQ(scriptsFor(*recorder, "common:WindowFocus"), 1u);
    // Listeners run on tasks, so their count is waited for, unlike the page script.
    ASSERT_TRUE(Driver::WaitFor([&] { return listened == 1; }));

    // Events nobody listens to still reach the page; one without a page name goes with an empty name.
    window->HandleWindowEvent(static_cast<unsigned>(events::Common::WindowDidMove));
    EXPECT_EQ(scriptsFor(*recorder, "common:WindowDidMove"), 1u);
    // 99999 has no page name, so the page gets the script with an empty name.
    window->HandleWindowEvent(99999);
    EXPECT_EQ(scriptsFor(*recorder, ""), 1u);
  });
}

TEST(WindowEventsScenario, EachRegistrationIsCalledAndRemovedOnItsOwn) {
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    auto window = readyWindow(app, *platform);
    auto recorder = platform->For(window->ID());
    std::atomic<int> calls{0};
    // Registering the same callable twice makes two independent registrations.
    WindowEventCallback count = [&](auto) { ++calls; };
    auto removeFirst = window->OnWindowEvent(events::Common::WindowShow, count);
    auto removeSecond = window->OnWindowEvent(events::Common::WindowShow, count);
    // 1044 is the source ID of WindowShow, so the platform window is told which event now has
    // listeners.
    EXPECT_EQ(recorder->CallsOf("on").back().args, "1044");  // the platform window hears of new listeners

    // Each delivery is followed by a page script, which marks the point where listener tasks were started.
    auto deliver = [&](size_t nth) {
      window->HandleWindowEvent(static_cast<unsigned>(events::Common::WindowShow));
      EXPECT_EQ(scriptsFor(*recorder, "common:WindowShow"), nth);
    };
    deliver(1);
    // Both registrations of the same callable are called for one delivery.
    ASSERT_TRUE(Driver::WaitFor([&] { return calls == 2; }));
    removeFirst();
    // A second call of the same removal does nothing more: the other registration stays, as calls
    // reaching exactly 3 shows.
    removeFirst();
    deliver(2);
    ASSERT_TRUE(Driver::WaitFor([&] { return calls == 3; }));
    removeSecond();
    // A listener registered now is called alone; the removed ones are not.
    std::atomic<bool> lastCalled{false};
    window->OnWindowEvent(events::Common::WindowShow, [&](auto) { lastCalled = true; });
    deliver(3);
    ASSERT_TRUE(Driver::WaitFor([&] { return lastCalled.load(); }));
    // Neither removed registration added a call in the third delivery.
    EXPECT_EQ(calls, 3);
  });
}

TEST(WindowEventsScenario, PlatformEventsAreRaisedAgainAsCommonOnes) {
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    auto window = readyWindow(app, *platform);
    auto recorder = platform->For(window->ID());
    std::atomic<int> focus{0};
    window->OnWindowEvent(events::Common::WindowFocus, [&](auto) { ++focus; });
    // The Mac key event is raised again as the common focus event, and the listener hears it
    // through that mapping.
    recorder->RaiseWindowEvent(events::Mac::WindowDidBecomeKey);
    ASSERT_TRUE(Driver::WaitFor([&] { return focus == 1; }));
    // Both reach the page, each from a task of its own, in either order.
    ASSERT_TRUE(Driver::WaitFor([&] { return scriptsFor(*recorder, "common:WindowFocus") == 1; }));
    ASSERT_TRUE(Driver::WaitFor([&] { return scriptsFor(*recorder, "mac:WindowDidBecomeKey") == 1; }));
    // Re-checks after both waits that the raw Mac event reached the page exactly once.
    EXPECT_EQ(scriptsFor(*recorder, "mac:WindowDidBecomeKey"), 1u);
  });
}

TEST(WindowEventsScenario, AMappingThatWouldRaiseAnEventForeverIsSkippedWithAWarning) {
  auto* warnings = tests::TextLog::Make();
  App* app = New({.WarningHandler = warnings->WarningHandler()});
  auto platform = RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    using events::Common;
    // The name appears in each warning.
    WebviewWindowOptions options{.Name = "looping"};
    // Entries are taken in the order of their source IDs: Focus 1035, Hide 1037, Minimise 1040, Show 1044.
    options.Mac.EventMapping = events::WindowEventMapping{
        {Common::WindowFocus, Common::WindowFocus},    // to itself: skipped
        {Common::WindowHide, Common::WindowShow},      // kept
        {Common::WindowMinimise, Common::WindowHide},  // kept: joins the chain without closing it
        {Common::WindowShow, Common::WindowHide},      // closes the cycle Hide -> Show -> Hide: skipped
    };
    // Traced in source ID order: Focus to Focus is a self-loop and is skipped. Hide to Show is
    // kept. Minimise to Hide is kept and only extends the chain to Minimise, Hide, Show. Show to
    // Hide would make Hide, Show, Hide a cycle, so it is skipped and reported as 1044 -> 1037.
    auto window = readyWindow(app, *platform, options);
    auto recorder = platform->For(window->ID());
    // One warning per skipped entry, in the order the entries were taken.
    EXPECT_EQ(warnings->Texts(),
              (std::vector<std::string>{
                  "in window 'looping': event mapping 1035 -> 1035 skipped: it would raise event 1035 again forever",
                  "in window 'looping': event mapping 1044 -> 1037 skipped: it would raise event 1044 again forever",
              }));
    // Through the kept entries the page gets one Minimise, one Hide and one Show.
    recorder->RaiseWindowEvent(Common::WindowMinimise);  // raises Hide, which raises Show
    // The skipped self-mapping leaves Focus reaching the page exactly once.
    recorder->RaiseWindowEvent(Common::WindowFocus);
    ASSERT_TRUE(Driver::WaitFor([&] { return scriptsFor(*recorder, "common:WindowShow") == 1; }));
    ASSERT_TRUE(Driver::WaitFor([&] { return scriptsFor(*recorder, "common:WindowFocus") == 1; }));
    // Nothing keeps circulating: a later event is the next one the page sees of its kind.
    recorder->RaiseWindowEvent(Common::WindowShow);
    ASSERT_TRUE(Driver::WaitFor([&] { return scriptsFor(*recorder, "common:WindowShow") == 2; }));
    // Each event reaches the page from a task of its own: wait for the raw one too before counting.
    ASSERT_TRUE(Driver::WaitFor([&] {
      return scriptsFor(*recorder, "common:WindowMinimise") >= 1 && scriptsFor(*recorder, "common:WindowHide") >= 1;
    }));
    // Two Show scripts (one mapped from Hide, one raised directly) and one of each other kind mean
    // no event was raised again in a loop.
    EXPECT_EQ(scriptsFor(*recorder, "common:WindowShow"), 2u);
    EXPECT_EQ(scriptsFor(*recorder, "common:WindowHide"), 1u);
    EXPECT_EQ(scriptsFor(*recorder, "common:WindowMinimise"), 1u);
    EXPECT_EQ(scriptsFor(*recorder, "common:WindowFocus"), 1u);
  });
}

TEST(WindowEventsScenario, AnEmptyMappingLeavesTheCloseButtonWithoutEffect) {
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    WebviewWindowOptions options;
    // An empty mapping replaces the defaults, so WindowShouldClose is not raised again as
    // WindowClosing.
    options.Mac.EventMapping = events::WindowEventMapping{};
    auto window = readyWindow(app, *platform, options);
    auto recorder = platform->For(window->ID());
    recorder->PressCloseButton();
    ASSERT_TRUE(Driver::WaitFor([&] { return scriptsFor(*recorder, "mac:WindowShouldClose") == 1; }));
    EXPECT_EQ(scriptsFor(*recorder, "common:WindowClosing"), 0u);
    // The window stays in the table and is not destroyed after the close button is pressed.
    EXPECT_EQ(app->Window.GetByID(window->ID()), window);
    EXPECT_FALSE(window->isDestroyed());
  });
}

TEST(WindowEventsScenario, AnEventForAWindowNotInTheTableIsDroppedWithAWarning) {
  auto* warnings = tests::TextLog::Make();
  App* app = New({.WarningHandler = warnings->WarningHandler()});
  auto platform = RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    auto window = readyWindow(app, *platform);
    std::atomic<int> calls{0};
    window->OnWindowEvent(events::Common::WindowFocus, [&](auto) { ++calls; });
    // The window leaves the table, but its platform recorder can still raise events.
    app->Window.Remove(window->ID());
    platform->For(window->ID())->RaiseWindowEvent(events::Common::WindowFocus);
    ASSERT_TRUE(Driver::WaitFor([&] { return warnings->Size() == 1; }));
    // The warning names the ID of this app's first window.
    EXPECT_EQ(warnings->Texts()[0], "Window #1 not found");
    // The event is dropped before any listener runs.
    EXPECT_EQ(calls, 0);
  });
}

TEST(WindowEventsScenario, ContextAccessorsAnswerOnlyForTheRightTypes) {
  auto details = std::make_shared<DropTargetDetails>(DropTargetDetails{.X = 3, .ElementID = "drop"});
  // Each accessor answers only when its key holds the type it expects: a vector of strings for
  // droppedFiles, a shared pointer for dropTargetDetails.
  WindowEventContext good({{"droppedFiles", std::vector<std::string>{"/a", "/b"}}, {"dropTargetDetails", details}});
  EXPECT_EQ(good.DroppedFiles(), (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(good.DropTargetDetails(), details);
  // A plain string and a DropTargetDetails value held directly are the wrong types, so the
  // accessors give nullopt and nullptr.
  WindowEventContext wrong({{"droppedFiles", std::string("/a")}, {"dropTargetDetails", DropTargetDetails{}}});
  EXPECT_EQ(wrong.DroppedFiles(), std::nullopt);
  EXPECT_EQ(wrong.DropTargetDetails(), nullptr);
  // A context with no entries also gives nullopt.
  EXPECT_EQ(WindowEventContext().DroppedFiles(), std::nullopt);
}

}  // namespace
}  // namespace tolvy::application

// A window and its page: "tolvy:" messages, scripts held until the page is ready, custom events.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "tests/support/recording_window.hpp"
#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/windows/webview_intake.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::application {
namespace {

using tests::RecordingPlatform;
using tests::RunAppWith;
using tests::TextLog;
using toolkit::Driver;

// The page script for the WindowRuntimeReady event; the tests use it to filter that script out of
// the recorded calls.
constexpr std::string_view kReadyScript =
    "if(window._tolvy&&window._tolvy.dispatchTolvyEvent){window._tolvy.dispatchTolvyEvent("
    "{\"name\":\"common:WindowRuntimeReady\",\"data\":null});}";

TEST(WindowMessagesScenario, ScriptsSentBeforeTheRuntimeIsReadyRunInOrderOnceItIs) {
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    // DisableResize makes the resizable state show up in the call log when it is applied again on
    // ready.
    auto window = app->Window.NewWithOptions({.DisableResize = true});
    auto recorder = platform->For(window->ID());
    std::atomic<int> ready{0};
    window->OnWindowEvent(events::Common::WindowRuntimeReady, [&](auto) { ++ready; });
    window->ExecJS("one();");
    window->ExecJS("two();");
    window->ExecJS("three();");
    // Before the ready message, all three scripts are held and none reaches the platform window.
    EXPECT_EQ(recorder->Count("execJS"), 0u);

    recorder->PageReady();
    // Three held scripts plus the ready-event script gives 4.
    ASSERT_TRUE(Driver::WaitFor([&] { return recorder->Count("execJS") == 4; }));
    ASSERT_TRUE(Driver::WaitFor([&] { return ready == 1; }));
    std::vector<std::string> sequence;
    for (const auto& call : recorder->Calls()) {
      // Keeps only setResizable calls and execJS calls other than the ready script, in recorded
      // order.
      if (call.op == "setResizable" || (call.op == "execJS" && call.args != kReadyScript)) {
        sequence.push_back(call.op + " " + call.args);
      }
    }
    // The resizable state is applied again, then the queued scripts run in order. The page hears of
    // WindowRuntimeReady through the event delivery, which runs alongside and may come first.
    EXPECT_EQ(sequence, (std::vector<std::string>{"setResizable false", "execJS one();", "execJS two();",
                                                  "execJS three();"}));
    // Every script, held or not, ran on the main thread.
    for (const auto& call : recorder->CallsOf("execJS")) EXPECT_TRUE(call.onMainThread);

    // Once ready, scripts run at once; a second ready message only raises the event again.
    window->ExecJS("four();");
    // Index 4 is read without waiting: once the page is ready, a script runs before ExecJS
    // returns. Indices 0 to 3 hold the three held scripts and the ready script.
    EXPECT_EQ(recorder->Scripts()[4], "four();");
    recorder->PageReady();
    ASSERT_TRUE(Driver::WaitFor([&] { return recorder->Count("execJS") == 6; }));
    // The second ready message adds only the ready-event script; nothing held is replayed.
    EXPECT_EQ(recorder->Scripts()[5], kReadyScript);
    ASSERT_TRUE(Driver::WaitFor([&] { return ready == 2; }));
  });
}

TEST(WindowMessagesScenario, APageThatIsNotReadyKeepsOnlyTheNewestScriptsWithinTheBound) {
  auto* warnings = TextLog::Make();
  App* app = New({.WarningHandler = warnings->WarningHandler()});
  auto platform = RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    auto window = app->Window.NewWithOptions({.Name = "external"});
    auto recorder = platform->For(window->ID());
    const size_t extra = 7;
    // kMaxPendingScripts + 7 scripts are sent, named s0() up to one below that sum.
    for (size_t i = 0; i < kMaxPendingScripts + extra; ++i) window->ExecJS("s" + std::to_string(i) + "();");
    // One warning when dropping starts, naming the window; not one per dropped script.
    ASSERT_EQ(warnings->Size(), 1u);
    const std::string name = "Window 'external' (ID " + std::to_string(window->ID()) + ")";
    EXPECT_TRUE(warnings->Texts()[0].starts_with(name)) << warnings->Texts()[0];
    EXPECT_EQ(recorder->Count("execJS"), 0u);

    recorder->PageReady();
    // The bound's worth of kept scripts plus the ready-event script.
    ASSERT_TRUE(Driver::WaitFor([&] { return recorder->Count("execJS") == kMaxPendingScripts + 1; }));
    std::vector<std::string> scripts;
    for (const std::string& script : recorder->Scripts()) {
      if (script != kReadyScript) scripts.push_back(script);
    }
    ASSERT_EQ(scripts.size(), kMaxPendingScripts);
    // The oldest are dropped: with extra 7, s0 to s6 are gone and s7 is the first kept.
    EXPECT_EQ(scripts.front(), "s" + std::to_string(extra) + "();");
    EXPECT_EQ(scripts.back(), "s" + std::to_string(kMaxPendingScripts + extra - 1) + "();");
    // A second warning, given when the page becomes ready, reports how many scripts were dropped.
    ASSERT_EQ(warnings->Size(), 2u);
    EXPECT_EQ(warnings->Texts()[1],
              name + ": " + std::to_string(extra) + " scripts for its page were dropped before the page became ready");
  });
}

TEST(WindowMessagesScenario, AFileDropReachesThePageAsAnEncodedScriptHeldUntilTheRuntimeIsReady) {
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    auto window = app->Window.New();
    auto recorder = platform->For(window->ID());
    // The paths hold quotes and a closing script tag, and the coordinates include a negative one;
    // the script is held until the page is ready.
    window->InitiateFrontendDropProcessing({"/tmp/a \"b\".txt", "</script>"}, 10, -2);
    EXPECT_EQ(recorder->Count("execJS"), 0u);
    recorder->PageReady();
    const std::string want =
        "window._tolvy.handlePlatformFileDrop([\"/tmp/a \\\"b\\\".txt\",\"\\u003c/script\\u003e\"], 10, -2);";
    ASSERT_TRUE(Driver::WaitFor([&] {
      auto scripts = recorder->Scripts();
      return std::find(scripts.begin(), scripts.end(), want) != scripts.end();
    }));
    window->Close();
    // Waits until the platform window is closed before trying a late drop.
    ASSERT_TRUE(Driver::WaitFor([&] { return recorder->State().closed; }));
    const size_t before = recorder->Count("execJS");
    window->InitiateFrontendDropProcessing({"/tmp/late"}, 0, 0);
    // A drop after the close sends no script.
    EXPECT_EQ(recorder->Count("execJS"), before);
  });
}

TEST(WindowMessagesScenario, ACustomEventReachesEveryLiveWindowsPageAsOneScript) {
  auto* errors = TextLog::Make();
  App* app = New({.ErrorHandler = errors->ErrorHandler()});
  // The application's event IPC transport carries the event to every window.
  auto platform = RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    auto ready = app->Window.New();
    auto loading = app->Window.New();
    // Three cases: ready stays open with a ready page, loading is never marked ready until later,
    // and closed was ready and is then closed.
    auto closed = app->Window.New();
    platform->For(ready->ID())->PageReady();
    platform->For(closed->ID())->PageReady();
    ASSERT_TRUE(Driver::WaitFor([&] { return platform->For(ready->ID())->Count("execJS") == 1; }));
    ASSERT_TRUE(Driver::WaitFor([&] { return platform->For(closed->ID())->Count("execJS") == 1; }));
    closed->Close();
    ASSERT_TRUE(Driver::WaitFor([&] { return closed->isDestroyed(); }));
    // NewWindow is called directly rather than through app->Window, and this window is never run,
    // so it has no platform window.
    auto neverRun = NewWindow({});

    // The data holds "</script>&", the number 1.0 and the character U+2028, which test the
    // encoding.
    app->Event.Emit("server-tick", base::JSON{{"time", "</script>&"}, {"n", 1.0}, {"line", "\u2028"}});
    // Dispatching straight to the never-run window must neither send anything nor report an error,
    // as the last two checks show.
    neverRun->DispatchTolvyEvent(std::make_shared<const CustomEvent>("server-tick", nullptr));

    const std::string script =
        "if(window._tolvy&&window._tolvy.dispatchTolvyEvent){window._tolvy.dispatchTolvyEvent("
        R"({"name":"server-tick","data":{"time":"\u003c/script\u003e\u0026","n":1,"line":"\u2028"}})"
        ");}";
    // The ready page gets the ready-event script and then the event, as one script.
    ASSERT_TRUE(Driver::WaitFor([&] { return platform->For(ready->ID())->Count("execJS") == 2; }));
    auto readyScripts = platform->For(ready->ID())->Scripts();
    ASSERT_EQ(readyScripts.size(), 2u);
    EXPECT_EQ(readyScripts[1], script);
    // The loading page gets it once its runtime is ready; the closed one never.
    EXPECT_EQ(platform->For(loading->ID())->Count("execJS"), 0u);
    platform->For(loading->ID())->PageReady();
    ASSERT_TRUE(Driver::WaitFor([&] { return platform->For(loading->ID())->Count("execJS") == 2; }));
    auto loadingScripts = platform->For(loading->ID())->Scripts();
    // After PageReady, the held event runs exactly once alongside the ready-event script.
    EXPECT_EQ(std::count(loadingScripts.begin(), loadingScripts.end(), script), 1);
    // The closed window's scripts never mention the event.
    for (const auto& s : platform->For(closed->ID())->Scripts()) EXPECT_EQ(s.find("server-tick"), std::string::npos);
    EXPECT_EQ(neverRun->platformWindow(), nullptr);
    EXPECT_EQ(errors->Size(), 0u);
  });
}

TEST(WindowMessagesScenario, AnEventWhoseDataCannotBeEncodedIsReportedAndNotDispatched) {
  auto* errors = TextLog::Make();
  App* app = New({.ErrorHandler = errors->ErrorHandler()});
  auto platform = RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    auto window = app->Window.New();
    auto recorder = platform->For(window->ID());
    recorder->PageReady();
    ASSERT_TRUE(Driver::WaitFor([&] { return recorder->Count("execJS") == 1; }));

    base::JSON deep = base::JSON::array();
    // Wrapping an empty array kMaxDepth times gives kMaxDepth + 1 levels, one more than the
    // encoder allows.
    for (int i = 0; i < base::json::kMaxDepth; ++i) deep = base::JSON::array({std::move(deep)});
    window->DispatchTolvyEvent(std::make_shared<const CustomEvent>("deep", std::move(deep)));
    // Nothing is sent to the page; the only script is still the ready one.
    EXPECT_EQ(recorder->Count("execJS"), 1u);
    // window-1 is the name this unnamed window was given.
    EXPECT_EQ(errors->Texts(), (std::vector<std::string>{"in window 'window-1': unable to dispatch event 'deep' "
                                                         "to the page: data nested deeper than 1000 levels"}));
  });
}

// From the page, through the intake, nothing waits for the main thread: a drag or a resize still starts
// there, and a failure is still reported in the window's name.
TEST(WindowMessagesScenario, APageMessageStartsItsDragOrResizeOnTheMainThreadAndReportsItsFailure) {
  auto* errors = TextLog::Make();
  App* app = New({.ErrorHandler = errors->ErrorHandler()});
  auto platform = RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    auto window = app->Window.NewWithOptions({.Name = "main"});
    auto recorder = platform->For(window->ID());
    // The drag fails, resize:left succeeds and resize:left:top is unknown, which is why exactly
    // two errors are expected.
    recorder->SetStartDragError(base::NewError("no mouse-down"));
    for (const char* message : {"tolvy:drag", "tolvy:resize:left", "tolvy:resize:left:top"}) {
      // Messages go through the intake, which returns without waiting for the main thread, so the
      // results below are waited for.
      processMessage(window->ID(), message, "tolvy://localhost/", true);
    }
    ASSERT_TRUE(Driver::WaitFor([&] { return errors->Size() == 2; }));
    ASSERT_TRUE(
        Driver::WaitFor([&] { return recorder->Count("startDrag") == 1 && recorder->Count("startResize") == 1; }));
    for (const auto& call : recorder->Calls()) {
      if (call.op.starts_with("start")) {
        EXPECT_TRUE(call.onMainThread) << call.op;
      }
    }
    auto texts = errors->Texts();
    // Sorted so the check does not depend on the order in which the two reports arrive.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "in window 'main': failed to start drag: no mouse-down",
                         "in window 'main': unknown message returned from dispatcher: tolvy:resize:left:top"}));
  });
}

// Each message is handled as the intake hands it over; reports go to the error path with the window's name.
TEST(WindowMessagesScenario, PageMessagesAreHandledOrReported) {
  auto* errors = TextLog::Make();
  App* app = New({.ErrorHandler = errors->ErrorHandler()});
  auto platform = RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    auto window = app->Window.NewWithOptions({.Name = "main"});
    auto strict = app->Window.NewWithOptions({.Name = "strict"});
    auto recorder = platform->For(window->ID());
    const std::string prefix = "in window 'main': ";
    struct Case {
      std::string message;
      std::string platformCall;  // "op args" expected as the last call, or empty
      std::string report;        // expected error after the prefix, or empty
    };
    // Every resize fails with "no edge", so each resize that starts shows both a platform call and
    // a report.
    recorder->SetStartResizeError(base::NewError("no edge"));
    // "tolvy:resize:" with an empty edge still starts a resize with empty args. "tolvy:resize" and
    // "tolvy:dragX" are unknown at the invoke level. "tolvy:resize:left:top" comes back unknown
    // from the dispatcher. The emit messages are refused because this window lacks
    // AllowSimpleEventEmit.
    const std::vector<Case> cases = {
        {"tolvy:drag", "startDrag ", ""},
        {"tolvy:dragX", "", "unknown message sent via 'invoke' on frontend: tolvy:dragX"},
        {"tolvy:resize:", "startResize ", "no edge"},
        {"tolvy:resize:left", "startResize left", "no edge"},
        {"tolvy:resize:left:top", "", "unknown message returned from dispatcher: tolvy:resize:left:top"},
        {"tolvy:resize", "", "unknown message sent via 'invoke' on frontend: tolvy:resize"},
        {"tolvy:runtime:ready!", "", "unknown message sent via 'invoke' on frontend: tolvy:runtime:ready!"},
        {"tolvy:event:emit:", "", "tolvy:event:emit received but AllowSimpleEventEmit is not set on this "
                                  "window: tolvy:event:emit:"},
        {"tolvy:event:emit:saved", "", "tolvy:event:emit received but AllowSimpleEventEmit is not set on this "
                                       "window: tolvy:event:emit:saved"},
        {"tolvy:", "", "unknown message sent via 'invoke' on frontend: tolvy:"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.message);
      size_t callsBefore = recorder->Calls().size();
      size_t errorsBefore = errors->Size();
      // HandleMessage works synchronously here: calls and reports are checked as soon as it
      // returns, unlike with the intake above.
      window->HandleMessage(c.message);
      auto calls = recorder->Calls();
      if (c.platformCall.empty()) {
        // rfind with position 0 tests for a "start" prefix, so no drag or resize may start for
        // these messages.
        for (size_t i = callsBefore; i < calls.size(); ++i) EXPECT_NE(calls[i].op.rfind("start", 0), 0u);
      } else {
        ASSERT_GT(calls.size(), callsBefore);
        EXPECT_EQ(calls.back().op + " " + calls.back().args, c.platformCall);
        // The start call ran on the main thread even though HandleMessage was called from the run
        // callback.
        EXPECT_TRUE(calls.back().onMainThread);
      }
      auto texts = errors->Texts();
      if (c.report.empty()) {
        EXPECT_EQ(texts.size(), errorsBefore);
      } else {
        ASSERT_EQ(texts.size(), errorsBefore + 1);
        EXPECT_EQ(texts.back(), prefix + c.report);
      }
    }

    recorder->SetStartDragError(base::NewError("no mouse-down"));
    window->HandleMessage("tolvy:drag");
    EXPECT_EQ(errors->Texts().back(), "in window 'main': failed to start drag: no mouse-down");

    // In full screen neither a drag nor a resize starts, and nothing is reported.
    window->Fullscreen();
    size_t errorsBefore = errors->Size();
    window->HandleMessage("tolvy:drag");
    window->HandleMessage("tolvy:resize:left:top");
    EXPECT_EQ(recorder->Count("startDrag"), 2u);
    EXPECT_EQ(recorder->Count("startResize"), 2u);
    EXPECT_EQ(errors->Size(), errorsBefore);

    // The refusal is reported under the strict window's own name.
    strict->HandleMessage("tolvy:event:emit:x");
    EXPECT_EQ(errors->Texts().back(), "in window 'strict': tolvy:event:emit received but AllowSimpleEventEmit "
                                      "is not set on this window: tolvy:event:emit:x");
  });
}

// Records the custom events of one name that reach back-end listeners.
struct Received {
  std::mutex mu;
  std::vector<CustomEvent> events;
  // Takes the lock, since listener tasks push events from other threads.
  size_t size() {
    std::lock_guard lock(mu);
    return events.size();
  }
};

TEST(WindowMessagesScenario, TheEmitMessageIsHonouredOnlyWhereTheWindowAllowsIt) {
  auto* errors = TextLog::Make();
  App* app = New({.ErrorHandler = errors->ErrorHandler()});
  auto platform = RecordingPlatform::Install(*app);
  // The listener captures only this pointer and copies each event under its lock.
  auto* received = new Received;
  app->Event.On("saved", [received](const std::shared_ptr<const CustomEvent>& e) {
    std::lock_guard lock(received->mu);
    received->events.push_back(*e);
  });
  RunAppWith(app, [&] {
    auto open = app->Window.NewWithOptions({.Name = "open", .AllowSimpleEventEmit = true});
    auto strict = app->Window.NewWithOptions({.Name = "strict"});
    strict->HandleMessage("tolvy:event:emit:saved");
    open->HandleMessage("tolvy:event:emit:");
    // Of the three messages, only this one reaches listeners: strict is refused and the empty name
    // is reported.
    open->HandleMessage("tolvy:event:emit:saved");
    ASSERT_TRUE(Driver::WaitFor([&] { return received->size() == 1; }));
    {
      std::lock_guard lock(received->mu);
      // The sender is the emitting window's name, and a simple emit carries null data.
      EXPECT_EQ(received->events[0].Sender, "open");
      EXPECT_TRUE(received->events[0].Data.is_null());
    }
    EXPECT_EQ(errors->Texts(),
              (std::vector<std::string>{"in window 'strict': tolvy:event:emit received but AllowSimpleEventEmit "
                                        "is not set on this window: tolvy:event:emit:saved",
                                        "in window 'open': empty event name in tolvy:event:emit"}));

    // The window's own emission carries its name and shapes the data from the values given.
    EXPECT_FALSE(strict->EmitEvent("saved"));
    EXPECT_FALSE(strict->EmitEvent("saved", 1));
    EXPECT_FALSE(strict->EmitEvent("saved", 1, "two"));
    ASSERT_TRUE(Driver::WaitFor([&] { return received->size() == 4; }));
    std::lock_guard lock(received->mu);
    std::vector<std::string> data;
    for (size_t i = 1; i < 4; ++i) {
      EXPECT_EQ(received->events[i].Sender, "strict");
      // No values give null, one value is sent as itself, and two values become an array: "null",
      // "1" and [1,"two"].
      data.push_back(received->events[i].Data.dump());
    }
    std::sort(data.begin(), data.end());  // listeners run on tasks of their own
    EXPECT_EQ(data, (std::vector<std::string>{"1", "[1,\"two\"]", "null"}));
  });
}

}  // namespace
}  // namespace tolvy::application

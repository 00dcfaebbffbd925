// Files dropped on a window reach its listeners; drag feedback reaches the page, throttled per window.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/recording_window.hpp"
#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/dispatch_queues.hpp"
#include "tolvy/application/windows/drag_and_drop.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::application {
namespace {

using tests::PlatformCall;
using tests::RecordingPlatform;
using tests::RecordingWindow;
using tests::RunAppWith;
using tests::TextLog;
using toolkit::Driver;

// The feedback the page got so far: drag scripts given to execJS and execJSDragOver points.
std::vector<PlatformCall> feedback(const RecordingWindow& recorder) {
  // Keeps only drag feedback, in recorded order: execJS calls whose script starts with the
  // handleDrag prefix, plus every execJSDragOver call.
  std::vector<PlatformCall> out;
  for (const auto& call : recorder.Calls()) {
    if ((call.op == "execJS" && call.args.starts_with("window._tolvy.handleDrag")) || call.op == "execJSDragOver") {
      out.push_back(call);
    }
  }
  return out;
}

std::vector<std::string> feedbackTexts(const RecordingWindow& recorder) {
  std::vector<std::string> out;
  // Scripts appear as their own text. execJSDragOver calls get their op name in front of their
  // arguments, so the two routes stay apart in one list.
  for (const auto& call : feedback(recorder)) out.push_back(call.op == "execJS" ? call.args : call.op + " " + call.args);
  return out;
}

// The page of a running window announces itself; returns the window's recording platform window.
std::shared_ptr<RecordingWindow> makeReady(WebviewWindow& window, const RecordingPlatform& platform) {
  // PageReady announces the page. Waiting for the ready event's script means feedback sent
  // afterwards goes to a page that counts as ready; a page that is not ready gets no feedback.
  auto recorder = platform.For(window.ID());
  recorder->PageReady();
  EXPECT_TRUE(Driver::WaitFor([&] { return recorder->Count("execJS") > 0; }));  // the ready event's script
  return recorder;
}

TEST(FileDropScenario, ADropMessageReachesEveryListenerInOrderWithItsFilesAndTargetButNoHook) {
  TextLog* warnings = TextLog::Make();
  // Warnings are captured so the case of an unknown window can be checked.
  App* app = New({.WarningHandler = warnings->WarningHandler()});
  auto platform = RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    auto window = app->Window.New();
    std::mutex mu;
    std::vector<std::string> seen;
    std::atomic<int> hooks{0};
    auto describe = [](const std::string& who, const WindowEvent& event) {
      std::string text = who;
      for (const auto& file : event.Context()->DroppedFiles().value_or(std::vector<std::string>{"<none>"})) {
        text += " " + file;
      }
      auto target = event.Context()->DropTargetDetails();
      text += target ? " @" + target->ElementID + "(" + std::to_string(target->X) + "," + std::to_string(target->Y) + ")"
                     : " @none";
      return text;
    };
    // A hook on the same event must not run for drop messages, so the count has to stay 0.
    window->RegisterHook(events::Common::WindowFilesDropped, [&](auto) { ++hooks; });
    for (const std::string who : {"first", "second"}) {
      window->OnWindowEvent(events::Common::WindowFilesDropped, [&, who](const std::shared_ptr<WindowEvent>& event) {
        event->Cancel();  // stops no later listener
        std::lock_guard lock(mu);
        seen.push_back(describe(who, *event));
      });
    }
    auto seenCount = [&] {
      std::lock_guard lock(mu);
      return seen.size();
    };

    auto target = std::make_shared<DropTargetDetails>(DropTargetDetails{.X = 5, .Y = 6, .ElementID = "zone"});
    // Messages from the buffer are handled asynchronously, so the test waits for both listeners
    // before sending the next message.
    windowDragAndDropBuffer().Send(std::make_shared<dragAndDropMessage>(
        dragAndDropMessage{.windowId = window->ID(), .filenames = {"/a", "/b c"}, .DropTarget = target}));
    ASSERT_TRUE(Driver::WaitFor([&] { return seenCount() == 2; }));
    windowDragAndDropBuffer().Send(
        std::make_shared<dragAndDropMessage>(dragAndDropMessage{.windowId = window->ID(), .filenames = {"/d"}}));
    ASSERT_TRUE(Driver::WaitFor([&] { return seenCount() == 4; }));
    {
      std::lock_guard lock(mu);
      // Listeners run in registration order for each message, and messages in the order they were
      // sent. The second message carried no target.
      EXPECT_EQ(seen, (std::vector<std::string>{"first /a /b c @zone(5,6)", "second /a /b c @zone(5,6)",
                                                "first /d @none", "second /d @none"}));
    }
    EXPECT_EQ(hooks, 0);
    // Nothing goes to the page.
    EXPECT_TRUE(feedbackTexts(*platform->For(window->ID())).empty());

    // A message for an ID that has no window is reported as a warning instead of being delivered.
    windowDragAndDropBuffer().Send(std::make_shared<dragAndDropMessage>(dragAndDropMessage{.windowId = 99}));
    EXPECT_TRUE(Driver::WaitFor([&] { return warnings->Has("WebviewWindow #99 not found"); }));
  });
}

TEST(FileDropScenario, DragOverFeedbackIsThrottledPerWindowAndRestartsFromTheOriginOnEnter) {
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    auto window = app->Window.New();
    auto recorder = makeReady(*window, *platform);
    auto other = app->Window.New();
    auto otherRecorder = makeReady(*other, *platform);

    // Enter sends handleDragEnter and sets the window's last sent point to (0, 0).
    window->HandleDragEnter();
    window->HandleDragOver(4, -4);    // within 4 of (0, 0) on both axes
    window->HandleDragOver(0, 5);     // farther than 4 on one
    window->HandleDragOver(100, 100);
    // (103, 98) is 3 and 2 away from (100, 100), so it is dropped. (105, 100) below is 5 away on
    // x, so it goes out.
    window->HandleDragOver(103, 98);  // too close to the last sent
    other->HandleDragOver(102, 101);  // another window's own last point is still (0, 0)
    window->HandleDragOver(105, 100);
    // Leave sends handleDragLeave. The dropped points (4, -4) and (103, 98) are missing from the
    // list below.
    window->HandleDragLeave();
    EXPECT_EQ(feedbackTexts(*recorder),
              (std::vector<std::string>{"window._tolvy.handleDragEnter();", "window._tolvy.handleDragOver(0,5)",
                                        "window._tolvy.handleDragOver(100,100)",
                                        "window._tolvy.handleDragOver(105,100)", "window._tolvy.handleDragLeave();"}));
    EXPECT_EQ(feedbackTexts(*otherRecorder), (std::vector<std::string>{"window._tolvy.handleDragOver(102,101)"}));

    // Entering again starts from the origin: a point that was just sent goes out again.
    window->HandleDragEnter();
    // After entering again the last point is (0, 0), so (105, 100), which was already sent, goes
    // out again.
    window->HandleDragOver(105, 100);
    EXPECT_EQ(feedbackTexts(*recorder).back(), "window._tolvy.handleDragOver(105,100)");
  });
}

TEST(FileDropScenario, FeedbackNeedsALiveReadyPageAndUsesTheWindowsOwnDragOverWhenOffered) {
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    // This window's page never announced itself, so enter, over and leave send nothing.
    auto notReady = app->Window.New();
    notReady->HandleDragEnter();
    notReady->HandleDragOver(50, 50);
    notReady->HandleDragLeave();
    EXPECT_TRUE(feedbackTexts(*platform->For(notReady->ID())).empty());
    EXPECT_EQ(platform->For(notReady->ID())->Count("execJS"), 0u);  // nothing was held back for later either

    // The platform window now offers its own drag-over call. Points go through execJSDragOver as
    // "x,y" and are still throttled, so (101, 101) is dropped.
    platform->OfferDragOver(true);
    auto window = app->Window.New();
    auto recorder = makeReady(*window, *platform);
    window->HandleDragOver(100, 100);
    window->HandleDragOver(101, 101);
    window->HandleDragOver(100, 110);
    EXPECT_EQ(feedbackTexts(*recorder),
              (std::vector<std::string>{"execJSDragOver 100,100", "execJSDragOver 100,110"}));

    // Once the close has completed, enter and over send nothing more, and the count stays at the
    // two points above.
    window->Close();
    ASSERT_TRUE(Driver::WaitFor([&] { return recorder->State().closed; }));
    window->HandleDragEnter();
    window->HandleDragOver(300, 300);
    EXPECT_EQ(feedback(*recorder).size(), 2u);
  });
}

TEST(FileDropScenario, FeedbackFromWorkersReachesThePageOnTheMainThread) {
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    auto window = app->Window.New();
    auto recorder = makeReady(*window, *platform);
    // Four workers at once, each with its own points far apart from everyone else's.
    std::vector<std::thread> workers;
    // Each worker sends one enter, ten overs and one leave, 48 calls in all. Its x runs from
    // 1000(w+1) to 1000(w+1)+90 in steps of 10.
    for (int w = 0; w < 4; ++w) {
      workers.emplace_back([&window, w] {
        window->HandleDragEnter();
        for (int i = 0; i < 10; ++i) window->HandleDragOver(1000 * (w + 1) + 10 * i, 7);
        window->HandleDragLeave();
      });
    }
    for (auto& worker : workers) worker.join();
    auto calls = feedback(*recorder);
    // Every two points are at least 10 apart, so nothing is throttled away and nothing is lost.
    EXPECT_EQ(calls.size(), 48u);
    // The calls came from workers, yet every one reached the page on the main thread.
    for (const auto& call : calls) EXPECT_TRUE(call.onMainThread) << call.args;
    // From the main thread too.
    Driver::OnMain([&] { window->HandleDragOver(9999, 9999); });
    EXPECT_EQ(feedback(*recorder).back().args, "window._tolvy.handleDragOver(9999,9999)");
    EXPECT_TRUE(feedback(*recorder).back().onMainThread);
  });
}

}  // namespace
}  // namespace tolvy::application

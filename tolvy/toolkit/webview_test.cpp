/*
 * Exercises the web view through the headless Driver. It covers scheme requests routed to a
 * handler and answered from worker threads, stops, ordering rules and retain counts, script
 * messages, evaluated scripts and their bounded record, and the page body stream with its flow
 * control. withLoop runs the main run loop on the test thread while the body runs on a worker, so
 * Driver calls that must reach the main thread can complete. Tests that stay on the main thread
 * call the view directly. KeepingHandler retains every task it starts and records starts and
 * stops, so each test answers and releases its tasks by hand.
 */
#include "tolvy/toolkit/webview.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tolvy/base/mainthread.hpp"
#include "tolvy/toolkit/driver/driver.hpp"
#include "tolvy/toolkit/runloop.hpp"
#include "tolvy/toolkit/headless/webview.hpp"

namespace tolvy::toolkit {
namespace {

using namespace std::chrono_literals;

// A handler that keeps every task it is given (retained) for the test to answer.
class KeepingHandler final : public URLSchemeHandler {
 public:
  // Retaining here keeps the task alive after the start returns, as a handler that answers later
  // must do; every test releases these retains itself.
  void StartURLSchemeTask(WebView&, URLSchemeTask& task) override {
    startedOnMain = base::IsMainThread();
    task.Retain();
    started.push_back(&task);
  }
  // Only records the stop. The handler's own retain is still outstanding and is released by the
  // test.
  void StopURLSchemeTask(WebView&, URLSchemeTask& task) override {
    stoppedOnMain = base::IsMainThread();
    stopped.push_back(&task);
  }
  // Raw pointers, valid while the handler's retain is held.
  std::vector<URLSchemeTask*> started;
  std::vector<URLSchemeTask*> stopped;
  bool startedOnMain = false;
  bool stoppedOnMain = false;
};

HTTPURLResponse okText() { return {.URL = "tolvy://app/", .StatusCode = 200, .HTTPVersion = "HTTP/1.1",
                                   .HeaderFields = {{"Content-Type", "text/plain"}}}; }

// Runs the main loop on the test body while body runs on a worker.
void withLoop(const std::function<void()>& body) {
  // StopMain runs after body even when an ASSERT leaves the lambda early, so RunMain returns and
  // join does not hang.
  std::thread worker([&] {
    body();
    StopMain();
  });
  RunMain();
  worker.join();
}

TEST(WebViewTest, ARequestReachesTheHandlerAndItsReplyStreamsBackFromAWorker) {
  auto handler = std::make_shared<KeepingHandler>();
  auto view = MakeWebView({}, {});
  view->SetURLSchemeHandler(handler, "tolvy");
  withLoop([&] {
    // The upper-case scheme still reaches the handler set for "tolvy", since schemes are
    // lower-cased.
    auto task = Driver::Request(*view, {.URL = "TOLVY://app/api", .HTTPMethod = "POST",
                                        .HTTPHeaderFields = {{"X-A", "1"}},
                                        .HTTPBody = std::make_shared<const std::string>("payload")});
    // The request does not wait for the main thread; anything asked there later comes after its start.
    std::vector<URLSchemeTask*> started = Driver::OnMain([&] { return handler->started; });
    ASSERT_EQ(started.size(), 1u);
    EXPECT_TRUE(handler->startedOnMain);
    URLSchemeTask& native = *started[0];
    EXPECT_EQ(native.Request().HTTPMethod, "POST");
    EXPECT_EQ(*native.Request().HTTPBody, "payload");
    EXPECT_EQ(task->RetainCount(), 2);  // the web view's and the handler's

    // Answering from a thread other than main is allowed for the tasks the view hands out.
    std::thread answer([&] {
      native.DidReceiveResponse(okText());
      native.DidReceiveData("Hello, ");
      native.DidReceiveData("Bob!");
      native.DidFinish();
      native.Release();
    });
    auto response = task->WaitForResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->StatusCode, 200);
    // The header lookup ignores case: "content-type" finds "Content-Type".
    EXPECT_EQ(response->HeaderField("content-type"), "text/plain");
    // Data arrives in the pieces sent, and std::nullopt marks the end after DidFinish.
    EXPECT_EQ(task->ReadData(), "Hello, ");
    EXPECT_EQ(task->ReadData(), "Bob!");
    EXPECT_EQ(task->ReadData(), std::nullopt);
    answer.join();
    EXPECT_EQ(task->GetState(), URLSchemeTask::State::Finished);
    EXPECT_TRUE(task->WaitDeallocated());
    // Both retains counted earlier, the view's and the handler's, have been given back exactly
    // once.
    EXPECT_EQ(task->Releases(), 2);
    // Finishing normally is not a stop, so the handler hears nothing.
    EXPECT_TRUE(handler->stopped.empty());
  });
}

TEST(WebViewTest, AStoppedTaskRefusesItsReplyAndTheHandlerHearsOfTheStop) {
  auto handler = std::make_shared<KeepingHandler>();
  auto view = MakeWebView({}, {});
  view->SetURLSchemeHandler(handler, "tolvy");
  withLoop([&] {
    auto task = Driver::Request(*view, {.URL = "tolvy://app/slow"});
    URLSchemeTask& native = *Driver::OnMain([&] { return handler->started.at(0); });
    // The handler answers from the test's worker, not from the main thread.
    native.DidReceiveResponse(okText());
    native.DidReceiveData("part");
    Driver::StopRequest(*view, *task);
    EXPECT_TRUE(handler->stoppedOnMain);
    ASSERT_EQ(handler->stopped.size(), 1u);
    EXPECT_EQ(task->GetState(), URLSchemeTask::State::Stopped);
    // Once stopped, every reply operation raises TaskStoppedError.
    EXPECT_THROW(native.DidReceiveData("more"), TaskStoppedError);
    EXPECT_THROW(native.DidFinish(), TaskStoppedError);
    EXPECT_EQ(task->RetainCount(), 1);  // the web view let go; the handler still holds it
    native.Release();
    EXPECT_TRUE(task->Deallocated());
    // Data delivered before the stop is kept.
    EXPECT_EQ(task->ReceivedData(), "part");
    // A second stop of an ended task does nothing.
    Driver::StopRequest(*view, *task);
    EXPECT_EQ(handler->stopped.size(), 1u);
  });
}

TEST(WebViewTest, RepliesOutOfOrderAreRefused) {
  auto handler = std::make_shared<KeepingHandler>();
  auto view = MakeWebView({}, {});
  view->SetURLSchemeHandler(handler, "tolvy");
  // Run on the main thread itself, so the handler has already started the task when Request
  // returns.
  auto task = Driver::Request(*view, {.URL = "tolvy://app/"});
  URLSchemeTask& native = *handler->started.at(0);
  // Data or finish before a response is refused, as are a second response and data after finish.
  EXPECT_THROW(native.DidReceiveData("x"), std::logic_error);
  EXPECT_THROW(native.DidFinish(), std::logic_error);
  native.DidReceiveResponse(okText());
  EXPECT_THROW(native.DidReceiveResponse(okText()), std::logic_error);
  native.DidFinish();
  EXPECT_THROW(native.DidReceiveData("late"), std::logic_error);
  native.Release();
  EXPECT_TRUE(task->Deallocated());
}

TEST(WebViewTest, NavigatingAwayStopsTheRunningTasksAndAnUnknownSchemeFails) {
  auto handler = std::make_shared<KeepingHandler>();
  auto view = MakeWebView({}, {});
  view->SetURLSchemeHandler(handler, "tolvy");
  auto a = Driver::Request(*view, {.URL = "tolvy://app/a"});
  auto b = Driver::Request(*view, {.URL = "tolvy://app/b"});
  EXPECT_EQ(Driver::RunningRequests(*view), 2u);
  // Navigating stops both running tasks, and the handler hears of each.
  view->LoadURL("tolvy://app/next");
  EXPECT_EQ(a->GetState(), URLSchemeTask::State::Stopped);
  EXPECT_EQ(b->GetState(), URLSchemeTask::State::Stopped);
  EXPECT_EQ(handler->stopped.size(), 2u);
  // Gives back the handler's retains, which a stop does not release.
  for (URLSchemeTask* t : handler->started) t->Release();

  auto other = Driver::Request(*view, {.URL = "https://example.invalid/"});
  EXPECT_EQ(other->GetState(), URLSchemeTask::State::Failed);
  EXPECT_EQ(other->FailureDescription(), "unsupported URL");
  // No handler means no retain was ever taken, so the failed task is gone at once.
  EXPECT_TRUE(other->Deallocated());
  EXPECT_EQ(handler->started.size(), 2u);
}

TEST(WebViewTest, ScriptMessagesReachTheHandlerOfTheirName) {
  struct Recorder final : ScriptMessageHandler {
    void DidReceiveScriptMessage(WebView&, const ScriptMessage& m) override { messages.push_back(m); }
    std::vector<ScriptMessage> messages;
  };
  auto recorder = std::make_shared<Recorder>();
  auto view = MakeWebView({}, {});
  view->AddScriptMessageHandler(recorder, "external");
  // The frame info passes through to the handler unchanged.
  EXPECT_TRUE(Driver::PostScriptMessage(*view, "external", "tolvy:runtime:ready",
                                        {.MainFrame = false, .RequestURL = "tolvy://app/"}));
  EXPECT_TRUE(Driver::PostScriptMessage(*view, "external", 42));
  EXPECT_FALSE(Driver::PostScriptMessage(*view, "other", "lost"));
  ASSERT_EQ(recorder->messages.size(), 2u);
  EXPECT_EQ(recorder->messages[0].Body, "tolvy:runtime:ready");
  EXPECT_FALSE(recorder->messages[0].Frame.MainFrame);
  EXPECT_EQ(recorder->messages[0].Frame.RequestURL, "tolvy://app/");
  EXPECT_EQ(recorder->messages[1].Body, 42);
  view->RemoveScriptMessageHandler("external");
  EXPECT_FALSE(Driver::PostScriptMessage(*view, "external", "gone"));

  view->EvaluateJavaScript("a()");
  view->EvaluateJavaScript("b()");
  // Evaluated scripts are recorded in call order.
  EXPECT_EQ(Driver::EvaluatedScripts(*view), (std::vector<std::string>{"a()", "b()"}));
}

TEST(WebViewTest, AScriptObserverSeesEachLaterScriptInOrderUntilRemoved) {
  auto view = MakeWebView({}, {});
  // Recorded, but not observed, since the observer is set afterwards.
  view->EvaluateJavaScript("before()");
  std::vector<std::string> seen;
  Driver::SetScriptObserver(*view, [&](const std::string& script) {
    seen.push_back(script);
    // The script is already recorded when the observer hears of it.
    EXPECT_EQ(Driver::EvaluatedScripts(*view).back(), script);
  });
  view->EvaluateJavaScript("a()");
  view->EvaluateJavaScript("b()");
  Driver::SetScriptObserver(*view, nullptr);
  view->EvaluateJavaScript("after()");
  EXPECT_EQ(seen, (std::vector<std::string>{"a()", "b()"}));
  // All four scripts are recorded whether or not an observer is set.
  EXPECT_EQ(Driver::EvaluatedScripts(*view).size(), 4u);
}

TEST(WebViewTest, ThePagesScriptRecordStaysBoundedAndKeepsTheLatestInOrder) {
  auto view = MakeWebView({}, {});
  // Enough scripts to fill two generations and start a third.
  const size_t total = 2 * ScriptRecord::kGenerationScripts + 3;
  for (size_t i = 0; i < total; ++i) view->EvaluateJavaScript("s(" + std::to_string(i) + ")");
  std::vector<std::string> kept = Driver::EvaluatedScripts(*view);
  ASSERT_GE(kept.size(), ScriptRecord::kGenerationScripts);
  EXPECT_LT(kept.size(), total);
  EXPECT_EQ(kept.back(), "s(" + std::to_string(total - 1) + ")");
  for (size_t i = 1; i < kept.size(); ++i) {
    // The kept scripts must be the newest ones in order: with k kept, kept[i] is s(total − k + i),
    // so the last is s(total − 1).
    ASSERT_EQ(kept[i], "s(" + std::to_string(total - kept.size() + i) + ")") << i;
  }
  // One script larger than a generation is kept whole.
  const std::string huge(ScriptRecord::kGenerationBytes + 1, 'x');
  view->EvaluateJavaScript(huge);
  view->EvaluateJavaScript("after()");
  kept = Driver::EvaluatedScripts(*view);
  ASSERT_GE(kept.size(), 2u);
  EXPECT_EQ(kept[kept.size() - 2], huge);
  EXPECT_EQ(kept.back(), "after()");
}

TEST(WebViewTest, ABodyStreamEndsOnlyWhenThePageEndsIt) {
  PageBodyStream stream;
  char buf[16];
  EXPECT_EQ(stream.Status(), StreamStatus::NotOpen);
  // Reading before Open fails with -1.
  EXPECT_EQ(stream.Read(buf, sizeof buf), -1);
  stream.Open();
  stream.Write("abc");
  EXPECT_TRUE(stream.HasBytesAvailable());
  EXPECT_EQ(stream.Read(buf, 2), 2);
  // A read takes at most what is buffered: 2 of "abc", then the remaining 1.
  EXPECT_EQ(stream.Read(buf, sizeof buf), 1);
  // Nothing ready yet is not the end: the read waits for the page's next piece.
  EXPECT_FALSE(stream.HasBytesAvailable());
  EXPECT_EQ(stream.Status(), StreamStatus::Open);
  std::atomic<long> got{-2};
  // This read blocks until the next Write supplies "defg".
  std::thread reader([&] { got = stream.Read(buf, sizeof buf); });
  stream.Write("defg");
  reader.join();
  EXPECT_EQ(got, 4);
  stream.End();
  // After End, a read returns 0 and the status is AtEnd.
  EXPECT_EQ(stream.Read(buf, sizeof buf), 0);
  EXPECT_EQ(stream.Status(), StreamStatus::AtEnd);

  PageBodyStream failing;
  failing.Open();
  failing.Fail();
  EXPECT_EQ(failing.Read(buf, sizeof buf), -1);
  EXPECT_EQ(failing.Status(), StreamStatus::Error);

  // A stream made with its whole body ends by itself: 5 bytes, then 0.
  PageBodyStream ready("whole");
  ready.Open();
  EXPECT_EQ(ready.Read(buf, sizeof buf), 5);
  EXPECT_EQ(ready.Read(buf, sizeof buf), 0);
}

// The page's side waits for room while the reader is behind: the room runs once a read brings the unread
// bytes under the limit, or the stream is closed, and at once when there is room already.
TEST(WebViewTest, ABodyStreamGivesRoomOnlyOnceTheReaderCatchesUp) {
  PageBodyStream stream;
  stream.Open();
  stream.Write("0123456789");
  int rooms = 0;
  // 10 bytes are unread, which is not under 8. Reads of 2 and 1 leave 8, then 7, and only at 7
  // does the room run.
  stream.WhenRoom(8, [&] { ++rooms; });
  EXPECT_EQ(rooms, 0);
  char buf[16];
  EXPECT_EQ(stream.Read(buf, 2), 2);
  EXPECT_EQ(stream.Buffered(), 8u);
  EXPECT_EQ(rooms, 0) << "8 unread bytes are not under a limit of 8";
  EXPECT_EQ(stream.Read(buf, 1), 1);
  EXPECT_EQ(rooms, 1);
  EXPECT_EQ(stream.Read(buf, 1), 1);
  EXPECT_EQ(rooms, 1) << "a room runs once";
  stream.WhenRoom(8, [&] { ++rooms; });
  EXPECT_EQ(rooms, 2) << "room there already runs at once";

  stream.Write("abcdefgh");
  // 6 unread bytes plus 8 written leaves 14, above 4. The close runs the waiting room, so rooms
  // goes from 2 to 12.
  stream.WhenRoom(4, [&] { rooms += 10; });
  stream.Close();
  EXPECT_EQ(rooms, 12) << "a close frees a writer that waits";
}

TEST(WebViewConcurrencyTest, ClosingAStreamWakesAReaderOnAnotherThread) {
  PageBodyStream stream;
  stream.Open();
  std::atomic<long> got{-2};
  std::thread reader([&] {
    char buf[8];
    got = stream.Read(buf, sizeof buf);
  });
  stream.Close();
  reader.join();
  // Closing wakes the blocked reader with -1 rather than 0.
  EXPECT_EQ(got, -1);
  EXPECT_EQ(stream.Status(), StreamStatus::Closed);
}

TEST(WebViewConcurrencyTest, RepliesFromWorkersRaceStopsOnTheMainThreadAndEveryTaskIsReleasedOnce) {
  auto handler = std::make_shared<KeepingHandler>();
  auto view = MakeWebView({}, {});
  view->SetURLSchemeHandler(handler, "tolvy");
  constexpr int kTasks = 40;
  withLoop([&] {
    std::vector<std::shared_ptr<URLSchemeTask>> tasks;
    // 40 requests are made from the worker, so their starts reach the handler on the main thread.
    for (int i = 0; i < kTasks; ++i) tasks.push_back(Driver::Request(*view, {.URL = "tolvy://app/race"}));
    std::vector<URLSchemeTask*> natives = Driver::OnMain([&] { return handler->started; });
    ASSERT_EQ(natives.size(), static_cast<size_t>(kTasks));
    std::vector<std::thread> workers;
    for (URLSchemeTask* native : natives) {
      workers.emplace_back([native] {
        // Each worker answers its task and ignores TaskStoppedError when the stop wins. It
        // releases exactly once either way.
        try {
          native->DidReceiveResponse(okText());
          for (int i = 0; i < 20; ++i) native->DidReceiveData("0123456789");
          native->DidFinish();
        } catch (const TaskStoppedError&) {
        }
        native->Release();
      });
    }
    // Tasks 0, 2, …, 38 are stopped while the workers are answering.
    for (int i = 0; i < kTasks; i += 2) Driver::StopRequest(*view, *tasks[i]);
    for (auto& w : workers) w.join();
    for (auto& task : tasks) {
      EXPECT_TRUE(task->WaitDeallocated());
      // Whichever side won, every task was released exactly twice.
      EXPECT_EQ(task->Releases(), 2);
      const auto state = task->GetState();
      EXPECT_TRUE(state == URLSchemeTask::State::Finished || state == URLSchemeTask::State::Stopped);
    }
  });
}

TEST(WebViewDeathTest, ReleasingMoreThanWasRetainedEndsTheProcess) {
  EXPECT_DEATH(
      {
        auto view = MakeWebView({}, {});
        auto task = Driver::Request(*view, {.URL = "nohandler://x"});
        task->Release();
      },
      "released more often than retained");
}

}  // namespace
}  // namespace tolvy::toolkit

// The run sequence, the main-thread dispatcher and quitting, driven as a whole application.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/main_thread.hpp"
#include "tolvy/application/app/fatal.hpp"
#include "tolvy/base/mainthread.hpp"
#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/driver/driver.hpp"
#include "tolvy/toolkit/runloop.hpp"

namespace tolvy::application {
namespace {

using toolkit::Driver;
using namespace std::chrono_literals;

TEST(RunScenario, NewFillsDefaultsAndASecondNewReturnsTheFirstApplication) {
  App* app = New({});
  EXPECT_EQ(app->Config().Name, "My Tolvy Application");
  EXPECT_EQ(app->Config().Description, "An application written using Tolvy");
  EXPECT_EQ(app->Config().Windows.WndClass, "TolvyWebviewWindow");
  EXPECT_EQ(app->Updater.State(), "unconfigured");
  EXPECT_EQ(app->GetPID(), static_cast<int>(::getpid()));
  EXPECT_EQ(New({.Name = "Other"}), app);
  EXPECT_EQ(app->Config().Name, "My Tolvy Application");
}

TEST(RunScenario, RunReturnsWhenTheLoopStopsAndASecondRunIsRefused) {
  App* app = New({.Name = "run twice"});
  // Stands in for the OS side: Driver::OnMain blocks until the main loop serves it, so StopLoop is
  // called only after Run has started its loop.
  std::thread os([] {
    Driver::OnMain([] {});  // returns once the loop runs
    Driver::StopLoop();
  });
  // A clean stop makes Run return an empty Error, and by then the application's context is done.
  EXPECT_FALSE(app->Run());
  os.join();
  EXPECT_TRUE(app->Context().Done());
  // The same App refuses a second Run with an error instead of starting the loop again.
  base::Error second = app->Run();
  ASSERT_TRUE(second);
  EXPECT_EQ(second.Message(), "application is running or a previous run has failed");
}

TEST(RunScenario, DispatchedFunctionsTakeTheSmallestFreeIDs) {
  App* app = New({});
  tests::RunAppWith(app, [app] {
    // The launch's own work on the main thread ends with the screens laid out; nothing else is dispatched
    // afterwards.
    ASSERT_TRUE(Driver::WaitFor([&] { return !app->Screen.GetAll().empty(); }));
    // The latches are held by shared_ptr so that the dispatched function's own copies keep them
    // alive for as long as it runs.
    auto blockerRunning = std::make_shared<std::latch>(1);
    auto release = std::make_shared<std::latch>(1);
    // Keeps the main thread busy until release counts down, so later dispatches stay pending
    // instead of running.
    dispatchOnMainThread([blockerRunning, release] {
      blockerRunning->count_down();
      release->wait();
    });
    // Waiting here makes sure the main thread is inside the blocker before any worker dispatches.
    blockerRunning->wait();
    // The main thread is busy: two dispatches from workers wait in the store under 0 and 1.
    std::atomic<int> ran{0};
    // Each worker is joined before the next one starts, so the IDs are taken in a known order: a
    // gets 0, b gets 1.
    std::thread a([&] { dispatchOnMainThread([&] { ++ran; }); });
    a.join();
    std::thread b([&] { dispatchOnMainThread([&] { ++ran; }); });
    b.join();
    EXPECT_EQ(pendingMainThreadFunctionIDs(), (std::vector<uint32_t>{0, 1}));
    // Freeing the main thread lets it run both pending functions, and that gives back IDs 0 and 1.
    release->count_down();
    ASSERT_TRUE(Driver::WaitFor([&] { return ran == 2; }));
    // Both IDs are free again: the next one is 0.
    auto againRunning = std::make_shared<std::latch>(1);
    auto again = std::make_shared<std::latch>(1);
    dispatchOnMainThread([againRunning, again] {
      againRunning->count_down();
      again->wait();
    });
    againRunning->wait();
    // With 0 and 1 both free, c's dispatch takes 0 again rather than 2: the smallest free ID is
    // reused.
    std::thread c([&] { dispatchOnMainThread([&] { ++ran; }); });
    c.join();
    EXPECT_EQ(pendingMainThreadFunctionIDs(), (std::vector<uint32_t>{0}));
    again->count_down();
    ASSERT_TRUE(Driver::WaitFor([&] { return ran == 3; }));
  });
}

TEST(RunScenario, InvokesOnTheMainThreadRunInlineAndFromWorkersWait) {
  App* app = New({});
  // The worker calls each invoke variant while Run blocks the test thread, and it stops the loop
  // itself at the end.
  std::thread worker([] {
    std::vector<std::string> order;
    InvokeSync([&] {
      EXPECT_TRUE(base::IsMainThread());
      // Already on the main thread: the inner InvokeSync runs at once instead of waiting for the
      // thread that is running it.
      InvokeSync([&] { order.push_back("inner sync"); });
      order.push_back("after inner sync");
      // InvokeAsync also runs inline on the main thread, so "inner async" comes before "after
      // inner async".
      InvokeAsync([&] { order.push_back("inner async"); });
      order.push_back("after inner async");
    });
    EXPECT_EQ(order, (std::vector<std::string>{"inner sync", "after inner sync", "inner async", "after inner async"}));

    // Each synchronous variant hands the main thread's return value, pair or error back to the
    // worker unchanged.
    auto [text, flag] = InvokeSyncWithResultAndOther([] { return std::pair<std::string, bool>{"answer", true}; });
    EXPECT_EQ(text, "answer");
    EXPECT_TRUE(flag);
    EXPECT_EQ(InvokeSyncWithResult([] { return 42; }), 42);
    base::Error sentinel = base::NewError("from main");
    EXPECT_EQ(InvokeSyncWithError([&] { return sentinel; }), sentinel);
    auto [value, err] = InvokeSyncWithResultAndError([] { return std::pair<int, base::Error>{7, nullptr}; });
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(err);

    std::atomic<bool> asyncRan{false};
    InvokeAsync([&] { asyncRan = true; });
    EXPECT_TRUE(Driver::WaitFor([&] { return asyncRan.load(); }));
    Driver::StopLoop();
  });
  app->Run();
  worker.join();
}

// With a PanicHandler set, an exception thrown in a synchronous invoke reaches the handler once
// per call and returns to the caller as an error, or as a default value where the variant has no
// error slot.
TEST(RunScenario, APanickingInvokeReturnsThePanicToTheCallerWhenAHandlerIsSet) {
  std::atomic<int> handled{0};
  App* app = New({.PanicHandler = [&](const PanicDetails& d) {
    EXPECT_EQ(d.Error.Message(), "boom");
    ++handled;
  }});
  tests::RunAppWith(app, [] {
    base::Error err = InvokeSyncWithError([]() -> base::Error { throw std::runtime_error("boom"); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message(), "boom");
    auto [value, err2] = InvokeSyncWithResultAndError([]() -> std::pair<int, base::Error> {
      throw std::runtime_error("boom");
    });
    // The value part of a panicking call falls back to its default, 0.
    EXPECT_EQ(value, 0);
    EXPECT_EQ(err2.Message(), "boom");
    // This variant has no error slot, so the caller sees only the default int.
    EXPECT_EQ(InvokeSyncWithResult([]() -> int { throw std::runtime_error("boom"); }), 0);
  });
  // Checked after the run has ended, so all three handler calls have finished.
  EXPECT_EQ(handled, 3);
}

TEST(RunScenario, ASixthRecordWaitsUntilTheLoopTakesOne) {
  App* app = New({});
  std::atomic<int> sent{0};
  std::thread producer([&] {
    // IDs no item has: the default application menu's items (About among them, whose box waits for the
    // user) take the small ones.
    for (uint64_t id = 1'000'001; id <= 1'000'006; ++id) {
      // The queue holds five records, so with no loop reading it the sixth Send blocks.
      menuItemClicked().Send(id);
      ++sent;
    }
  });
  // Before the run no loop reads the queue: five records fit, the sixth send waits.
  ASSERT_TRUE(Driver::WaitFor([&] { return sent == 5; }));
  // The 100 ms bound shows that the sixth send stays blocked while nothing reads the queue.
  EXPECT_FALSE(Driver::WaitFor([&] { return sent == 6; }, 100ms));
  EXPECT_EQ(menuItemClicked().Size(), 5u);
  std::thread os([&] {
    // Once Run's loop drains the queue the sixth send completes; only then is the loop stopped, so
    // that the producer can be joined.
    EXPECT_TRUE(Driver::WaitFor([&] { return sent == 6; }));
    Driver::StopLoop();
  });
  app->Run();
  producer.join();
  os.join();
}

// runOrDeferToAppRun holds a runnable until Run begins and then starts it off the main thread;
// once the run has started, the runnable runs inside the call itself.
TEST(RunScenario, RunnablesCreatedBeforeTheRunStartOnceRunningAndLaterOnesAtOnce) {
  struct Recorder : runnable {
    std::atomic<int> runs{0};
    std::atomic<bool> onMain{false};
    void Run() override {
      // Records whether the latest run happened on the main thread.
      onMain = base::IsMainThread();
      ++runs;
    }
  };
  App* app = New({});
  auto early = std::make_shared<Recorder>();
  app->runOrDeferToAppRun(early);
  EXPECT_EQ(early->runs, 0);
  tests::RunAppWith(app, [&] {
    ASSERT_TRUE(Driver::WaitFor([&] { return early->runs == 1; }));
    EXPECT_FALSE(early->onMain);  // started on a task of its own
    auto late = std::make_shared<Recorder>();
    app->runOrDeferToAppRun(late);
    EXPECT_EQ(late->runs, 1);  // started before runOrDeferToAppRun returned
  });
}

TEST(RunScenario, TheIconOfTheOptionsIsAppliedAtRun) {
  const std::vector<uint8_t> gif{'G', 'I', 'F', '8', '9', 'a', 1};
  App* app = New({.Icon = gif});
  // These bytes differ from the option's icon, so the check below shows they were ignored.
  app->SetIcon({0xff, 0xd8, 0xff});  // before the run: no effect
  std::thread os([&gif] {
    // Polls on the main thread, where the toolkit application is read, until the icon data equals
    // the option's bytes.
    EXPECT_TRUE(Driver::WaitFor([&gif] {
      return Driver::OnMain([&gif] {
        const auto& icon = toolkit::Application::Shared().ApplicationIconImage();
        return icon && icon->Data() == gif;
      });
    }));
    Driver::StopLoop();
  });
  app->Run();
  os.join();
  // The main menu was set exactly once during the run.
  EXPECT_EQ(toolkit::Application::Shared().MainMenuSets(), 1);
}

// The toolkit's application belongs to the main thread, so hiding from a worker must not touch it there
// while the main thread reads it (a race a thread sanitizer build reports).
TEST(RunScenario, HidingAndShowingFromAWorkerReachTheApplication) {
  App* app = New({});
  // Reads the hidden state on the main thread, which owns the toolkit application.
  auto hidden = [] { return Driver::OnMain([] { return toolkit::Application::Shared().IsHidden(); }); };
  std::thread os([app, hidden] {
    Driver::OnMain([] {});
    // Queues reads of the application on the main thread, so that a worker touching it directly
    // would overlap one of them.
    for (int i = 0; i < 50; ++i) toolkit::PostToMain([] { (void)toolkit::Application::Shared().IsHidden(); });
    // Hide and Show are called from fresh threads that are joined at once, so neither runs on the
    // main thread.
    std::thread([app] { app->Hide(); }).join();
    EXPECT_TRUE(Driver::WaitFor(hidden));
    std::thread([app] { app->Show(); }).join();
    EXPECT_TRUE(Driver::WaitFor([hidden] { return !hidden(); }));
    Driver::StopLoop();
  });
  app->Run();
  os.join();
}

TEST(RunScenarioDeathTest, AGrantedQuitEndsTheProcessWithStatusZero) {
  EXPECT_EXIT(
      {
        App* app = New({});
        std::thread([app] {
          // Waits for the loop to run before asking to quit.
          Driver::OnMain([] {});
          // A granted quit ends the process with status 0 from inside Run; the _Exit(3) after Run
          // is reached only if Run returns, and it would then fail the expected code.
          app->Quit();
        }).detach();
        app->Run();
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(RunScenarioDeathTest, AnUnknownCallbackIDIsFatal) {
  // An ID with no pending function ends the process with status 1 and prints that ID.
  EXPECT_EXIT(
      {
        New({});
        dispatchOnMainThreadCallback(77);
      },
      ::testing::ExitedWithCode(1), "dispatchCallback called with invalid id: 77");
}

}  // namespace
}  // namespace tolvy::application

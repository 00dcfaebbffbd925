/*
 * Tests of the main run loop, the application's launch and termination, and the Driver's probe of
 * a blocked main thread. Each test runs RunMain (or Application::Run) on the test's own thread and
 * ends it from a posted function or from another thread. Order is recorded in a local vector and
 * compared once the loop has returned.
 */
#include "tolvy/toolkit/runloop.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tolvy/base/mainthread.hpp"
#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::toolkit {
namespace {

TEST(RunLoopTest, PostsRunInOrderOnTheMainThreadIncludingThoseMadeBeforeTheLoop) {
  std::vector<int> order;
  bool allOnMain = true;
  // Posted while no loop runs, so it shows that early posts wait for RunMain and keep their place
  // at the head of the queue.
  PostToMain([&] { order.push_back(1); });  // before the loop runs
  std::thread worker([&] {
    for (int i = 2; i <= 50; ++i) {
      PostToMain([&, i] {
        allOnMain = allOnMain && base::IsMainThread();
        order.push_back(i);
      });
    }
    // Posted by the same thread after its 49 functions, so the FIFO runs all of them before the
    // loop ends.
    StopMain();
  });
  RunMain();
  worker.join();
  ASSERT_EQ(order.size(), 50u);
  // Entry 0 is the post made before the loop (1), and entries 1 to 49 are the worker's posts 2 to
  // 50.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i + 1);
  EXPECT_TRUE(allOnMain);
}

TEST(RunLoopTest, DelayedPostNeverOvertakesEarlierPosts) {
  std::vector<std::string> order;
  // When the timer expires after 20 ms, the function only joins the queue behind the "first" post,
  // which was already waiting, and StopMain inside it ends the loop.
  PostToMainAfter(std::chrono::milliseconds(20), [&] {
    order.push_back("late");
    StopMain();
  });
  PostToMain([&] { order.push_back("first"); });
  RunMain();
  EXPECT_EQ(order, (std::vector<std::string>{"first", "late"}));
}

TEST(RunLoopTest, NestedRunKeepsServingPostsAndStopEndsInnermost) {
  std::vector<std::string> order;
  PostToMain([&] {
    EXPECT_EQ(MainRunDepth(), 1);
    // The outer function is blocked in the nested RunMain when this post arrives, so only the
    // recursing post queue can run it, at depth 2.
    std::thread([&] {
      PostToMain([&] {
        order.push_back("inside nested");
        EXPECT_EQ(MainRunDepth(), 2);
        StopMain();
      });
    }).detach();
    RunMain();  // a modal session
    order.push_back("nested returned");
    StopMain();
  });
  RunMain();
  EXPECT_EQ(order, (std::vector<std::string>{"inside nested", "nested returned"}));
  // Both loops have removed themselves from the running list.
  EXPECT_EQ(MainRunDepth(), 0);
}

struct RecordingDelegate : ApplicationDelegate {
  std::vector<std::string> calls;
  TerminateReply reply = TerminateReply::Cancel;
  void WillFinishLaunching() override { calls.push_back("will-finish"); }
  void DidFinishLaunching() override { calls.push_back("did-finish"); }
  TerminateReply ShouldTerminate() override {
    calls.push_back("should-terminate");
    return reply;
  }
  void WillTerminate() override { calls.push_back("will-terminate"); }
};

// With the Cancel reply, should-terminate is recorded but will-terminate never is, and Run returns
// only through StopLoop.
TEST(ApplicationTest, CancelledTerminationKeepsRunningAndStopReturnsFromRun) {
  RecordingDelegate delegate;
  auto& app = Application::Shared();
  app.SetDelegate(&delegate);
  std::thread os([] {
    Driver::OnMain([] {});  // the application has launched
    Driver::RequestQuit();
    Driver::StopLoop();
  });
  app.Run();
  os.join();
  app.SetDelegate(nullptr);
  EXPECT_EQ(delegate.calls, (std::vector<std::string>{"will-finish", "did-finish", "should-terminate"}));
}

TEST(ApplicationDeathTest, GrantedTerminationEndsTheProcessWithStatusZero) {
  // Runs in a child process: only termination with status 0 passes, and a return from Run would
  // exit with 3.
  EXPECT_EXIT(
      {
        RecordingDelegate delegate;
        delegate.reply = TerminateReply::Now;
        Application::Shared().SetDelegate(&delegate);
        Driver::RequestQuit();
        Application::Shared().Run();
        std::_Exit(3);  // not reached: termination ends the process
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(DriverTest, ReportsABlockedMainThread) {
  std::atomic<bool> release{false};
  std::atomic<bool> blocked{false}, free{true};
  // Spins on the main thread until the probe sets release, so the 50 ms check sees it blocked.
  PostToMain([&] {
    while (!release) std::this_thread::yield();
  });
  std::thread probe([&] {
    blocked = Driver::MainThreadBlocked(std::chrono::milliseconds(50));
    release = true;
    // After release the spinning function returns, so the main thread should answer well within 5
    // s.
    free = !Driver::MainThreadBlocked(std::chrono::seconds(5));
    StopMain();
  });
  RunMain();
  probe.join();
  EXPECT_TRUE(blocked);
  EXPECT_TRUE(free);
}

}  // namespace
}  // namespace tolvy::toolkit

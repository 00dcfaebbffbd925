#include "tolvy/base/go.hpp"
#include "tolvy/base/try_go.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/thread_limit.hpp"
#include "tolvy/base/defer.hpp"

namespace tolvy::base {
namespace {

using namespace std::chrono_literals;

constexpr auto kDeadline = 10s;

// A gate tasks wait at until opened, with a deadline so a fault fails the test instead of hanging it.
class Gate {
 public:
  void Open() {
    std::lock_guard lock(mu_);
    open_ = true;
    cv_.notify_all();
  }
  bool Wait() {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, kDeadline, [&] { return open_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

TEST(GoConcurrencyTest, BlockedTasksNeverDelayOthers) {
  // Every task waits until all of them are running at once: that only finishes when no task queues
  // behind a blocked one, however many there are.
  constexpr int kTasks = 64;
  std::mutex mu;
  std::condition_variable cv;
  int arrived = 0;
  std::atomic<int> metAll{0};
  for (int i = 0; i < kTasks; ++i) {
    Go([&] {
      std::unique_lock lock(mu);
      ++arrived;
      cv.notify_all();
      if (cv.wait_for(lock, kDeadline, [&] { return arrived == kTasks; })) metAll.fetch_add(1);
    });
  }
  ASSERT_TRUE(WaitTasksIdle(2 * kDeadline));
  EXPECT_EQ(metAll.load(), kTasks);
  EXPECT_GE(PoolThreads(), static_cast<size_t>(kTasks));
}

TEST(GoConcurrencyTest, IdleThreadIsReused) {
  Go([] {});
  ASSERT_TRUE(WaitTasksIdle(kDeadline));
  const size_t threads = PoolThreads();
  std::vector<std::thread::id> ids(20);
  for (auto& id : ids) {
    Go([&id] { id = std::this_thread::get_id(); });
    ASSERT_TRUE(WaitTasksIdle(kDeadline));
  }
  // Finished tasks return their thread to the pool before the task count drops, so each start finds the
  // same, most recently idle, thread.
  for (const auto& id : ids) EXPECT_EQ(id, ids.front());
  EXPECT_NE(ids.front(), std::this_thread::get_id());
  EXPECT_LE(PoolThreads(), threads);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The CPU time a bound is set on here is a plain build's: a sanitizer makes each lock and wait cost more.
TEST(GoConcurrencyTest, ThreadsDoNotSpinBetweenTasksThatComeFarApart) {
  // Tasks a few milliseconds apart: a thread that watched for the next one after each would spend its whole
  // watch (50 µs) of CPU time for nothing, every time. What a thread spends after its task is read from its
  // own clock; going to sleep costs it about 10-25 µs here, a watch and the sleep after it 60-80. The median
  // is what is bounded: a thread that watches does so after every task, while a busy machine (tests run side
  // by side) makes only some of the sleeps slow.
  constexpr int kWarm = 4, kCounted = 21;
  const auto cpuTime = [](clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  };
  std::vector<std::chrono::nanoseconds> afterTasks;
  for (int i = 0; i < kWarm + kCounted; ++i) {
    clockid_t clock{};
    std::chrono::nanoseconds atEnd{0};
    Go([&] {
      pthread_getcpuclockid(pthread_self(), &clock);
      atEnd = cpuTime(clock);
    });
    ASSERT_TRUE(WaitTasksIdle(kDeadline));
    std::this_thread::sleep_for(2ms);  // the thread is done with the task, its watch for the next included
    if (i >= kWarm) afterTasks.push_back(cpuTime(clock) - atEnd);
  }
  std::nth_element(afterTasks.begin(), afterTasks.begin() + kCounted / 2, afterTasks.end());
  EXPECT_LT(afterTasks[kCounted / 2], 45us);
}
#endif

TEST(GoConcurrencyTest, TasksStartedFromManyThreadsAllRun) {
  constexpr int kStarters = 4, kEach = 250;
  std::atomic<int> ran{0};
  std::vector<std::thread> starters;
  for (int s = 0; s < kStarters; ++s) {
    starters.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) Go([&] { ran.fetch_add(1); });
    });
  }
  for (auto& t : starters) t.join();
  ASSERT_TRUE(WaitTasksIdle(kDeadline));
  EXPECT_EQ(ran.load(), kStarters * kEach);
  EXPECT_EQ(RunningTasks(), 0u);
}

TEST(GoConcurrencyTest, WaitTasksIdleWaitsForRunningTasks) {
  Gate gate;
  std::atomic<bool> passed{false};
  Go([&] { passed = gate.Wait(); });
  EXPECT_EQ(RunningTasks(), 1u);
  EXPECT_FALSE(WaitTasksIdle(20ms));  // the task is held at the gate
  gate.Open();
  ASSERT_TRUE(WaitTasksIdle(kDeadline));
  EXPECT_TRUE(passed.load());
  EXPECT_EQ(RunningTasks(), 0u);
}

TEST(GoConcurrencyTest, GuardedTaskHandsPanicToRecoveryOnItsThread) {
  std::promise<std::pair<std::exception_ptr, std::thread::id>> recovered;
  SetPanicRecovery([&](std::exception_ptr panic) { recovered.set_value({panic, std::this_thread::get_id()}); });
  Defer reset([] { SetPanicRecovery(nullptr); });
  std::promise<std::thread::id> taskThread;
  GoGuarded([&] {
    taskThread.set_value(std::this_thread::get_id());
    throw std::runtime_error("boom");
  });
  auto future = recovered.get_future();
  ASSERT_EQ(future.wait_for(kDeadline), std::future_status::ready);
  auto [panic, thread] = future.get();
  EXPECT_EQ(thread, taskThread.get_future().get());
  try {
    std::rethrow_exception(panic);
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "boom");
  }
  EXPECT_TRUE(WaitTasksIdle(kDeadline));
}

TEST(GoTest, NullTaskIsRefusedInTheCaller) {
  EXPECT_THROW(Go(nullptr), std::invalid_argument);
  EXPECT_EQ(RunningTasks(), 0u);
}

TEST(GoDeathTest, UnrecoveredPanicsEndTheProcessWithStatus2) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto await = [] {
    WaitTasksIdle(kDeadline);
    std::exit(0);  // only reached when the task did not end the process
  };
  EXPECT_EXIT(
      {
        Go([] { throw std::runtime_error("boom"); });
        await();
      },
      testing::ExitedWithCode(2), "panic: boom\n");
  EXPECT_EXIT(
      {
        Go([] { throw 42; });
        await();
      },
      testing::ExitedWithCode(2), "panic: unknown exception\n");
  EXPECT_EXIT(
      {
        GoGuarded([] { throw std::runtime_error("no recovery installed"); });
        await();
      },
      testing::ExitedWithCode(2), "panic: no recovery installed\n");
  EXPECT_EXIT(
      {
        SetPanicRecovery([](std::exception_ptr) { throw std::logic_error("recovery failed"); });
        GoGuarded([] { throw std::runtime_error("first"); });
        await();
      },
      testing::ExitedWithCode(2), "panic: recovery failed\n");
}

// When the system makes no more threads, TryGoGuarded leaves the task with its caller and says why, and Go
// keeps its task until a thread comes free instead of ending the process.
TEST(GoDeathTest, TasksThatFindNoThreadAreRefusedOrWaitAndTheProcessLives) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // _Exit: at the limit, the leak checker of the sanitizer builds could not start its own thread.
        if (!tests::LowerThreadLimit(8)) std::_Exit(3);
        Gate gate;
        std::atomic<int> blocked{0};
        Error refused;
        Task kept;
        // Tasks that block until the gate opens, until the system refuses a thread.
        for (int i = 0; i < 64 && !refused; ++i) {
          kept = [&] {
            ++blocked;
            gate.Wait();
          };
          refused = TryGoGuarded(kept);
        }
        if (!refused || !kept) std::_Exit(4);
        std::fprintf(stderr, "%s\n", refused.Message().c_str());
        // Go does not end the process: its task runs once a thread is free.
        std::atomic<bool> ran{false};
        Go([&] { ran = true; });
        gate.Open();
        if (!WaitTasksIdle(kDeadline) || !ran) std::_Exit(5);
        kept();
        std::_Exit(blocked == 0 ? 6 : 0);
      },
      testing::ExitedWithCode(0), "cannot start a task: Resource temporarily unavailable\n");
}

}  // namespace
}  // namespace tolvy::base

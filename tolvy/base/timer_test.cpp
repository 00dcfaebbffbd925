#include "tolvy/base/timer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace tolvy::base {
namespace {

TEST(TimerTest, FiresOnceAfterItsDurationAndStopPreventsIt) {
  std::promise<std::chrono::steady_clock::time_point> fired;
  std::atomic<int> stoppedRan{0};
  const auto start = std::chrono::steady_clock::now();
  auto stopped = AfterFunc(std::chrono::milliseconds(20), [&] { stoppedRan++; });
  auto t = AfterFunc(std::chrono::milliseconds(30), [&] { fired.set_value(std::chrono::steady_clock::now()); });
  EXPECT_TRUE(stopped->Stop());
  EXPECT_FALSE(stopped->Stop());
  auto at = fired.get_future();
  ASSERT_EQ(at.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_GE(at.get() - start, std::chrono::milliseconds(30));
  // Already ran: too late to stop.
  EXPECT_FALSE(t->Stop());
  ASSERT_TRUE(WaitTasksIdle(std::chrono::seconds(10)));
  EXPECT_EQ(stoppedRan.load(), 0);
}

// The scheduler sleeps until its earliest deadline; stopping that timer while a new one wakes the scheduler
// must leave it nothing of the stopped one to read (the address sanitizer tells).
TEST(TimerConcurrencyTest, StoppingTheEarliestTimerWhileTheSchedulerWakesIsSafe) {
  std::atomic<int> ran{0};
  for (int i = 0; i < 2000; ++i) {
    auto earliest = AfterFunc(std::chrono::seconds(50), [&] { ran++; });
    auto later = AfterFunc(std::chrono::seconds(60), [&] { ran++; });
    EXPECT_TRUE(earliest->Stop());
    EXPECT_TRUE(later->Stop());
  }
  EXPECT_EQ(ran.load(), 0);
}

}  // namespace
}  // namespace tolvy::base

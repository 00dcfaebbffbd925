#include "tolvy/application/services/early_cancels.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tolvy::application {
namespace {

using namespace std::chrono_literals;

// A clock the test moves by hand.
struct manualClock {
  std::chrono::steady_clock::time_point now{};
  earlyCancels::Clock fn() {
    return [this] { return now; };
  }
};

TEST(EarlyCancelsTest, AKeptCancelIsUsedOnceByItsOwnWindowAndOnlyUntilItExpires) {
  manualClock clock;
  earlyCancels kept({.lifetime = 10s, .perWindow = 8, .total = 64}, clock.fn());
  EXPECT_FALSE(kept.Take(1, "a"));  // nothing kept yet

  ASSERT_TRUE(kept.Remember(1, "a"));
  ASSERT_TRUE(kept.Remember(1, "b"));
  EXPECT_FALSE(kept.Take(2, "a"));  // another window's call of the same ID
  EXPECT_TRUE(kept.Take(1, "a"));
  EXPECT_FALSE(kept.Take(1, "a"));  // used up
  EXPECT_EQ(kept.Size(), 1u);

  clock.now += 10s;  // "b" expires now
  ASSERT_TRUE(kept.Remember(3, "c"));
  EXPECT_FALSE(kept.Take(1, "b"));
  EXPECT_EQ(kept.Size(), 1u);
  clock.now += 9s;
  EXPECT_TRUE(kept.Take(3, "c"));
  EXPECT_EQ(kept.Size(), 0u);

  // An empty ID and an ID longer than any the page runtime makes are not kept.
  EXPECT_FALSE(kept.Remember(1, ""));
  EXPECT_FALSE(kept.Remember(1, std::string(kMaxEarlyCancelIDBytes + 1, 'x')));
  EXPECT_EQ(kept.Size(), 0u);
}

TEST(EarlyCancelsTest, AWindowKeepsItsNewestAndAllWindowsTogetherStayWithinTheTotal) {
  manualClock clock;
  earlyCancels kept({.lifetime = 10s, .perWindow = 3, .total = 5}, clock.fn());
  for (const char* id : {"1", "2", "3", "4"}) ASSERT_TRUE(kept.Remember(1, id));
  EXPECT_EQ(kept.Size(), 3u);
  EXPECT_FALSE(kept.Take(1, "1"));  // the oldest made room
  EXPECT_TRUE(kept.Take(1, "4"));
  // The same ID twice is one entry.
  ASSERT_TRUE(kept.Remember(1, "2"));
  EXPECT_EQ(kept.Size(), 2u);

  ASSERT_TRUE(kept.Remember(2, "a"));
  ASSERT_TRUE(kept.Remember(2, "b"));
  ASSERT_TRUE(kept.Remember(3, "c"));
  EXPECT_EQ(kept.Size(), 5u);
  EXPECT_FALSE(kept.Remember(4, "d"));  // the total is reached: not kept, and the others stay
  EXPECT_EQ(kept.Size(), 5u);
  EXPECT_TRUE(kept.Take(3, "c"));
  EXPECT_TRUE(kept.Remember(4, "d"));

  // Expiry frees every window, also those nobody asks about again.
  clock.now += 11s;
  EXPECT_FALSE(kept.Take(9, "none"));
  EXPECT_EQ(kept.Size(), 0u);
}

// Under the tsan preset: windows remembering and taking at once never lose or double-use a cancel.
TEST(EarlyCancelsConcurrencyTest, EveryCancelKeptIsTakenExactlyOnce) {
  earlyCancels kept({.lifetime = 60s, .perWindow = 1000, .total = 100000});
  constexpr int kWindows = 4, kCalls = 500;
  std::vector<std::thread> threads;
  std::vector<int> taken(kWindows, 0);
  for (int w = 0; w < kWindows; ++w) {
    threads.emplace_back([&kept, w] {
      for (int i = 0; i < kCalls; ++i) kept.Remember(static_cast<uint32_t>(w), std::to_string(i));
    });
    threads.emplace_back([&kept, &taken, w] {
      // Each ID is asked for until it is found, as a call that keeps coming would.
      for (int i = 0; i < kCalls; ++i) {
        while (!kept.Take(static_cast<uint32_t>(w), std::to_string(i))) std::this_thread::yield();
        ++taken[w];
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int w = 0; w < kWindows; ++w) EXPECT_EQ(taken[w], kCalls);
  EXPECT_EQ(kept.Size(), 0u);
}

}  // namespace
}  // namespace tolvy::application

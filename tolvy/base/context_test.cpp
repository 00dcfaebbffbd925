/*
 * Tests of contexts: the background context, idempotent cancel, propagation down but not up,
 * detaching with WithoutCancel, nearest-key lookup, and two concurrency tests that wake a waiter
 * and race cancellation against children being made.
 */
#include "tolvy/base/context.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tolvy/base/go.hpp"

namespace tolvy::base {
namespace {

using namespace std::chrono_literals;

constexpr auto kDeadline = 10s;

std::string stringValue(const Context& ctx, std::string_view key) {
  std::any v = ctx.Value(key);
  return v.has_value() ? std::any_cast<std::string>(v) : "<none>";
}

TEST(ContextTest, BackgroundIsNeverCancelled) {
  Context ctx = Background();
  EXPECT_FALSE(ctx.Done());
  EXPECT_FALSE(ctx.Err());
  EXPECT_FALSE(ctx.Token().stop_possible());
  EXPECT_FALSE(ctx.Value("k").has_value());
  // The background token cannot stop, so this sleeps the full millisecond and returns false.
  EXPECT_FALSE(Context().WaitFor(1ms));
}

TEST(ContextTest, CancelIsIdempotentAndReportsContextCanceled) {
  auto [ctx, cancel] = WithCancel(Background());
  EXPECT_FALSE(ctx.Done());
  EXPECT_FALSE(ctx.Err());
  EXPECT_FALSE(ctx.WaitFor(1ms));
  int fired = 0;
  std::stop_callback onCancel(ctx.Token(), [&] { ++fired; });
  cancel();
  // Two cancels still fire the callback only once.
  cancel();
  EXPECT_TRUE(ctx.Done());
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(ctx.Err(), ErrCanceled());
  EXPECT_EQ(ctx.Err().Message(), "context canceled");
  EXPECT_TRUE(ctx.WaitFor(0ns));
}

TEST(ContextTest, ParentCancellationReachesEveryDescendantButNotBack) {
  auto [root, cancelRoot] = WithCancel(Background());
  // The child hangs below a value node, which shares root's token, so root's cancellation still
  // passes through to it.
  auto [child, cancelChild] = WithCancel(WithValue(root, "k", std::string("v")));
  auto [grandchild, cancelGrandchild] = WithCancel(child);
  auto [sibling, cancelSibling] = WithCancel(root);

  cancelChild();
  EXPECT_TRUE(child.Done());
  EXPECT_TRUE(grandchild.Done());
  EXPECT_FALSE(root.Done());
  EXPECT_FALSE(sibling.Done());

  cancelRoot();
  EXPECT_TRUE(sibling.Done());
  auto [late, cancelLate] = WithCancel(root);
  EXPECT_TRUE(late.Done());  // born cancelled
  EXPECT_EQ(stringValue(grandchild, "k"), "v");
}

TEST(ContextTest, WithoutCancelKeepsValuesButNotCancellation) {
  auto [parent, cancel] = WithCancel(WithValue(Background(), "user", std::string("ada")));
  Context detached = WithoutCancel(parent);
  // Built on a parent that can never stop, so below has no link upward and only its own cancel
  // ends it.
  auto [below, cancelBelow] = WithCancel(detached);
  cancel();
  EXPECT_TRUE(parent.Done());
  EXPECT_FALSE(detached.Done());
  EXPECT_FALSE(detached.Err());
  EXPECT_FALSE(below.Done());
  EXPECT_EQ(stringValue(detached, "user"), "ada");
  cancelBelow();
  EXPECT_TRUE(below.Done());
}

TEST(ContextTest, ValueFindsTheNearestKey) {
  Context a = WithValue(Background(), "k", std::string("outer"));
  Context b = WithValue(a, "other", std::string("x"));
  Context c = WithValue(b, "k", std::string("inner"));
  EXPECT_EQ(stringValue(c, "k"), "inner");
  EXPECT_EQ(stringValue(b, "k"), "outer");
  EXPECT_EQ(stringValue(c, "other"), "x");
  EXPECT_EQ(stringValue(c, "missing"), "<none>");
  EXPECT_EQ(std::any_cast<int>(WithValue(c, "n", 3).Value("n")), 3);
}

TEST(ContextConcurrencyTest, WaitForWakesOnCancelFromAnotherThread) {
  auto [parent, cancel] = WithCancel(Background());
  Context child = WithValue(parent, "k", 1);
  std::promise<bool> woke;
  // A wait far longer than the test's deadline: only the cancellation can end it in time.
  Go([&woke, child = child] { woke.set_value(child.WaitFor(1h)); });
  // Cancelling from a second task checks that the waiter is woken across threads.
  Go([&cancel = cancel] { cancel(); });
  auto future = woke.get_future();
  ASSERT_EQ(future.wait_for(kDeadline), std::future_status::ready);
  EXPECT_TRUE(future.get());
  ASSERT_TRUE(WaitTasksIdle(kDeadline));
}

TEST(ContextConcurrencyTest, CancelRacesWithChildrenComingAndGoing) {
  auto [root, cancel] = WithCancel(Background());
  std::atomic<bool> cancelled{false};
  std::atomic<int> wrong{0};
  // Four tasks each make 2000 child and grandchild pairs while three tasks cancel root; cancelled
  // is set only after cancel returns, so a pair begun after it read true must be born cancelled.
  for (int t = 0; t < 4; ++t) {
    Go([&, root = root] {
      for (int i = 0; i < 2000; ++i) {
        const bool before = cancelled.load();
        auto [child, cancelChild] = WithCancel(WithValue(root, "i", i));
        auto [grandchild, cancelGrandchild] = WithCancel(child);
        if (before && !grandchild.Done()) wrong.fetch_add(1);
        // Cancelling every third child also stops its grandchild, while root's cancellation may be
        // running at the same time.
        if (i % 3 == 0) cancelChild();
      }
    });
  }
  for (int t = 0; t < 3; ++t) {
    Go([&cancel = cancel, &cancelled] {
      cancel();
      cancelled = true;
    });
  }
  // The racing work gets six deadlines, sixty seconds, to finish.
  ASSERT_TRUE(WaitTasksIdle(6 * kDeadline));
  EXPECT_TRUE(root.Done());
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace tolvy::base

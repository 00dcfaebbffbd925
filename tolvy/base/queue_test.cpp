/*
 * Exercises BoundedQueue from tasks started with Go: blocking and non-blocking sends against full
 * and empty queues, timed receives, closing with values still queued, the capacity-0 hand-over,
 * and a many-producer, many-consumer run at capacities 0, 1 and 5. Blocking is observed through
 * futures that must stay unready for kStillBlocked yet become ready within kDeadline, and several
 * tests end by waiting until every started task has finished.
 */
#include "tolvy/base/queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tolvy/base/go.hpp"
#include "tolvy/base/panic.hpp"

namespace tolvy::base {
namespace {

using namespace std::chrono_literals;

// A bound for anything that must happen; it is only reached when something is stuck, so it can be
// generous.
constexpr auto kDeadline = 10s;
// How long a wait that must not finish is given to (wrongly) finish.
constexpr auto kStillBlocked = 50ms;

// Sends value on its own task; the future becomes ready when Send returns.
template <typename T>
std::future<void> sendAsync(BoundedQueue<T>& q, T value) {
  // The promise is shared with the task so it outlives this function; the queue is captured by
  // reference and must outlive the send.
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  Go([&q, value = std::move(value), done]() mutable {
    q.Send(std::move(value));
    done->set_value();
  });
  return future;
}

TEST(BoundedQueueConcurrencyTest, FullQueueBlocksTheSenderUntilAReceive) {
  BoundedQueue<int> q(5);
  for (int i = 1; i <= 5; ++i) q.Send(i);
  EXPECT_EQ(q.Size(), 5u);
  EXPECT_FALSE(q.TrySend(99));

  auto sixth = sendAsync(q, 6);
  // All five slots are full, so the sixth send must still be blocked.
  EXPECT_EQ(sixth.wait_for(kStillBlocked), std::future_status::timeout);
  EXPECT_EQ(q.Receive(), 1);
  ASSERT_EQ(sixth.wait_for(kDeadline), std::future_status::ready);
  // The receive freed one slot and the blocked send filled it, so the size is back to five.
  EXPECT_EQ(q.Size(), 5u);
  for (int want = 2; want <= 6; ++want) EXPECT_EQ(q.TryReceive(), want);
  EXPECT_EQ(q.TryReceive(), std::nullopt);
}

TEST(BoundedQueueTest, TryOperationsAndTimedReceive) {
  BoundedQueue<std::string> q(1);
  EXPECT_EQ(q.Capacity(), 1u);
  EXPECT_EQ(q.TryReceive(), std::nullopt);
  EXPECT_EQ(q.ReceiveFor(1ms), std::nullopt);
  EXPECT_TRUE(q.TrySend("a"));
  // Capacity 1 already holds "a", so the second TrySend fails without waiting.
  EXPECT_FALSE(q.TrySend("b"));
  EXPECT_EQ(q.ReceiveFor(1ms), "a");
  EXPECT_EQ(q.Size(), 0u);
}

TEST(BoundedQueueConcurrencyTest, ReceiveForWakesOnSend) {
  BoundedQueue<int> q(1);
  Go([&] { q.Send(7); });
  EXPECT_EQ(q.ReceiveFor(kDeadline), 7);
  ASSERT_TRUE(WaitTasksIdle(kDeadline));
}

TEST(BoundedQueueTest, AClosedQueueHandsOutWhatItHoldsThenReportsClosed) {
  BoundedQueue<std::string> q(2);
  q.Send("a");
  q.Send("b");
  q.Close();
  EXPECT_TRUE(q.Closed());
  EXPECT_EQ(q.ReceiveOrClosed(), "a");
  EXPECT_EQ(q.Receive(), "b");
  EXPECT_EQ(q.ReceiveOrClosed(), std::nullopt);
  // A closed, drained queue gives a value-initialised string, which is empty.
  EXPECT_EQ(q.Receive(), "");
  EXPECT_EQ(q.TryReceive(), std::nullopt);
  EXPECT_EQ(q.ReceiveFor(kDeadline), std::nullopt);  // answers at once, not at the deadline
  EXPECT_THROW(q.Send("c"), PanicError);
  EXPECT_THROW(q.TrySend("c"), PanicError);
  EXPECT_THROW(q.Close(), PanicError);
}

TEST(BoundedQueueConcurrencyTest, RendezvousValuesThenCloseReachAWaitingReceiver) {
  // The shape of a file dialog's answer: each value waits for the receiver, then the sender closes.
  BoundedQueue<int> q(0);
  std::promise<std::vector<int>> got;
  Go([&] {
    std::vector<int> values;
    while (auto v = q.ReceiveOrClosed()) values.push_back(*v);
    got.set_value(values);
  });
  q.Send(1);
  q.Send(2);
  // Each rendezvous Send returned only after the receiver took its value, so the close cannot
  // overtake 1 or 2.
  q.Close();
  auto future = got.get_future();
  ASSERT_EQ(future.wait_for(kDeadline), std::future_status::ready);
  EXPECT_EQ(future.get(), (std::vector<int>{1, 2}));

  // Closing wakes receivers that wait on an empty queue.
  BoundedQueue<int> empty(0);
  std::promise<bool> woke;
  Go([&] { woke.set_value(!empty.ReceiveOrClosed().has_value()); });
  empty.Close();
  auto wokeFuture = woke.get_future();
  ASSERT_EQ(wokeFuture.wait_for(kDeadline), std::future_status::ready);
  EXPECT_TRUE(wokeFuture.get());
  ASSERT_TRUE(WaitTasksIdle(kDeadline));
}

TEST(BoundedQueueConcurrencyTest, RendezvousSendReturnsOnlyOnceTaken) {
  BoundedQueue<int> q(0);
  // Capacity 0 with no receiver waiting leaves nobody to hand the value to.
  EXPECT_FALSE(q.TrySend(1));  // nobody is receiving

  auto sent = sendAsync(q, 42);
  EXPECT_EQ(sent.wait_for(kStillBlocked), std::future_status::timeout);
  // A rendezvous queue reports 0 even while a value waits for its receiver.
  EXPECT_EQ(q.Size(), 0u);
  EXPECT_EQ(q.ReceiveFor(kDeadline), 42);
  ASSERT_EQ(sent.wait_for(kDeadline), std::future_status::ready);

  // A waiting receiver lets TrySend hand a value over without blocking.
  std::promise<int> got;
  Go([&] { got.set_value(q.Receive()); });
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  bool handed = false;
  // TrySend succeeds only once the receiver task is inside Receive, so the test retries until then
  // or until the deadline.
  while (!handed && std::chrono::steady_clock::now() < deadline) {
    handed = q.TrySend(5);
    if (!handed) std::this_thread::yield();
  }
  ASSERT_TRUE(handed);
  auto future = got.get_future();
  ASSERT_EQ(future.wait_for(kDeadline), std::future_status::ready);
  EXPECT_EQ(future.get(), 5);
  // The one receiver has taken its value and returned, so nobody is waiting any more.
  EXPECT_FALSE(q.TrySend(6));  // that receiver is gone
  ASSERT_TRUE(WaitTasksIdle(kDeadline));
}

class BoundedQueueManyToManyConcurrencyTest : public testing::TestWithParam<size_t> {};

TEST_P(BoundedQueueManyToManyConcurrencyTest, EveryValueArrivesOnce) {
  constexpr int kProducers = 4, kConsumers = 4, kEach = 500;
  BoundedQueue<int> q(GetParam());
  std::vector<std::atomic<int>> seen(kProducers * kEach);
  for (int p = 0; p < kProducers; ++p) {
    Go([&q, p] {
      for (int i = 0; i < kEach; ++i) {
        // Producers alternate blocking Send with a spinning TrySend so both paths share the queue
        // at once.
        if (i % 2 == 0) {
          q.Send(p * kEach + i);
        } else {
          while (!q.TrySend(p * kEach + i)) std::this_thread::yield();
        }
      }
    });
  }
  for (int c = 0; c < kConsumers; ++c) {
    Go([&q, &seen] {
      // Each consumer takes an equal share, 4 * 500 / 4 = 500 receives, so the receives match the
      // 2000 sends exactly.
      for (int i = 0; i < kProducers * kEach / kConsumers; ++i) {
        // Every third receive is timed; an empty result would leave a value unseen and fail the
        // check below.
        auto v = i % 3 == 0 ? q.ReceiveFor(kDeadline) : std::optional<int>(q.Receive());
        if (v) seen[*v].fetch_add(1);
      }
    });
  }
  ASSERT_TRUE(WaitTasksIdle(6 * kDeadline));
  // Each value must arrive exactly once: 0 means lost, 2 duplicated.
  for (size_t v = 0; v < seen.size(); ++v) ASSERT_EQ(seen[v].load(), 1) << "value " << v;
  EXPECT_EQ(q.Size(), 0u);
}

// Capacity 0 runs the rendezvous path, 1 the tightest buffer and 5 a roomier one.
INSTANTIATE_TEST_SUITE_P(Capacities, BoundedQueueManyToManyConcurrencyTest, testing::Values(0, 1, 5));

}  // namespace
}  // namespace tolvy::base

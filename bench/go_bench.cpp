// Start-to-finish latency of a trivial task on the pool, against handing a value to a thread that is
// already running (the floor for any pool) and against a thread created and joined per task.
// Goals: handoff_ratio at most 2, thread_ratio at most 0.1.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "bench/baseline.hpp"
#include "tolvy/base/go.hpp"

namespace tolvy::bench {
namespace {

constexpr auto kDeadline = std::chrono::seconds(10);

// The "task finished" signal every variant uses, so they differ only in how the task starts.
class Signal {
 public:
  void Notify() {
    {
      std::lock_guard lock(mu_);
      set_ = true;
    }
    cv_.notify_one();
  }
  void Wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return set_; });
    set_ = false;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool set_ = false;
};

// A running thread that takes values over a mutex and condition variable; -1 ends it.
class HandoffServer {
 public:
  void Hand(int64_t v) {
    {
      std::lock_guard lock(mu_);
      slot_ = v;
    }
    cv_.notify_one();
  }
  void Serve(Signal& done) {
    for (;;) {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return slot_.has_value(); });
      const int64_t v = *slot_;
      slot_.reset();
      lock.unlock();
      if (v < 0) return;
      benchmark::DoNotOptimize(v);
      done.Notify();
    }
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<int64_t> slot_;
};

void GoTrivialTask(benchmark::State& state) {
  Signal done;
  int64_t sum = 0;
  auto goRound = [&](int n) {
    return TimeOps(n, [&] {
      base::Go([&] {
        ++sum;
        done.Notify();
      });
      done.Wait();
    });
  };
  // The serving thread is the pool's most recently idle one, the thread the tasks themselves run on, so
  // both sides share the same pair of threads and their placement on the CPUs.
  auto handoffRound = [&](int n) {
    HandoffServer server;
    base::Go([&] { server.Serve(done); });
    server.Hand(0);
    done.Wait();
    const double seconds = TimeOps(n, [&] {
      server.Hand(++sum);
      done.Wait();
    });
    server.Hand(-1);
    base::WaitTasksIdle(kDeadline);
    return seconds;
  };
  auto threadRound = [&](int n) { return TimeOps(n, [&] { std::thread([&] { ++sum; }).join(); }); };

  goRound(1);  // the first task creates the pool's thread
  base::WaitTasksIdle(kDeadline);
  RunAgainstBaselines(state, 64, goRound, {{"handoff", handoffRound}, {"thread", threadRound}});
  base::WaitTasksIdle(kDeadline);
  state.counters["pool_threads"] = static_cast<double>(base::PoolThreads());
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(GoTrivialTask)->UseManualTime()->Iterations(300);

}  // namespace
}  // namespace tolvy::bench

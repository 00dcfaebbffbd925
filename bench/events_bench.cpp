// A custom event from Emit until every listener has been called, to 1 and to 100 listeners, against
// starting the same number of base::Go tasks and waiting for them (each listener call is one task, so
// this is the floor). emit_return_ns is what the emitter itself pays before Emit returns.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "bench/baseline.hpp"
#include "tolvy/application/events/event_processor.hpp"
#include "tolvy/base/go.hpp"

namespace tolvy::bench {
namespace {

constexpr auto kDeadline = std::chrono::seconds(10);

// Counts calls down to zero and wakes the waiter there.
class Countdown {
 public:
  void Reset(int n) {
    std::lock_guard lock(mu_);
    left_ = n;
  }
  void Done() {
    std::lock_guard lock(mu_);
    if (--left_ == 0) cv_.notify_one();
  }
  void Wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return left_ == 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int left_ = 0;
};

void EmitToListeners(benchmark::State& state) {
  const int listeners = static_cast<int>(state.range(0));
  Countdown calls;
  application::EventProcessor processor([](const std::shared_ptr<const application::CustomEvent>&) {});
  for (int i = 0; i < listeners; ++i) {
    processor.On("bench", [&](const std::shared_ptr<const application::CustomEvent>& e) {
      benchmark::DoNotOptimize(e->Data);
      calls.Done();
    });
  }

  double emitSeconds = 0;
  int64_t emits = 0;
  auto emitRound = [&](int n) {
    return TimeOps(n, [&] {
      calls.Reset(listeners);
      const auto start = std::chrono::steady_clock::now();
      processor.Emit(std::make_shared<application::CustomEvent>("bench", base::JSON(emits)));
      emitSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      ++emits;
      calls.Wait();
    });
  };
  auto goRound = [&](int n) {
    return TimeOps(n, [&] {
      calls.Reset(listeners);
      for (int i = 0; i < listeners; ++i) base::Go([&] { calls.Done(); });
      calls.Wait();
    });
  };

  emitRound(4);  // grow the pool to what a round needs
  base::WaitTasksIdle(kDeadline);
  emitSeconds = 0;
  emits = 0;
  RunAgainstBaselines(state, listeners == 1 ? 256 : 32, emitRound, {{"go", goRound}});
  base::WaitTasksIdle(kDeadline);
  if (emits > 0) state.counters["emit_return_ns"] = emitSeconds / static_cast<double>(emits) * 1e9;
}
BENCHMARK(EmitToListeners)->Arg(1)->Arg(100)->UseManualTime()->Iterations(200);

}  // namespace
}  // namespace tolvy::bench

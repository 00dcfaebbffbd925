// InvokeSync round trip from a worker thread to the main thread's loop and back, against a raw
// mutex/condition-variable round trip between two threads. Goal: invoke_ratio at most 3.
#include <benchmark/benchmark.h>

#include <thread>

#include "bench/baseline.hpp"
#include "tolvy/application/app/main_thread.hpp"
#include "tolvy/toolkit/runloop.hpp"

namespace tolvy::bench {
namespace {

void InvokeSyncRoundTrip(benchmark::State& state) {
  // The benchmark body runs on the main thread, which must run the loop; the rounds run on a worker.
  std::thread worker([&state] {
    EchoThread echo;
    int64_t sum = 0;
    auto invoke = [&](int n) {
      return TimeOps(n, [&] { sum = application::InvokeSyncWithResult([&] { return sum + 1; }); });
    };
    auto raw = [&](int n) { return TimeOps(n, [&] { sum = echo.Call(sum); }); };
    RunAgainstBaselines(state, 64, invoke, {{"raw", raw}});
    benchmark::DoNotOptimize(sum);
    toolkit::StopMain();
  });
  toolkit::RunMain();
  worker.join();
}
BENCHMARK(InvokeSyncRoundTrip)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tolvy::bench

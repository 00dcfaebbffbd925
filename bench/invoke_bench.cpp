// InvokeSync round trip from a worker thread to the main thread's loop and back, against a raw
// mutex/condition-variable round trip between two threads. Goal: invoke_ratio at most 3.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "bench/baseline.hpp"
#include "tolvy/application/main_thread.hpp"
#include "tolvy/toolkit/runloop.hpp"

namespace tolvy::bench {
namespace {

// A thread that answers each request over a mutex and two condition variables.
class EchoServer {
 public:
  EchoServer() : thread_([this] { serve(); }) {}
  ~EchoServer() {
    call(-1);
    thread_.join();
  }
  int64_t call(int64_t v) {
    std::unique_lock lock(mu_);
    request_ = v;
    requestCv_.notify_one();
    replyCv_.wait(lock, [&] { return reply_.has_value(); });
    int64_t r = *reply_;
    reply_.reset();
    return r;
  }

 private:
  void serve() {
    for (;;) {
      std::unique_lock lock(mu_);
      requestCv_.wait(lock, [&] { return request_.has_value(); });
      int64_t v = *request_;
      request_.reset();
      reply_ = v + 1;
      replyCv_.notify_one();
      if (v < 0) return;
    }
  }

  std::mutex mu_;
  std::condition_variable requestCv_, replyCv_;
  std::optional<int64_t> request_, reply_;
  std::thread thread_;
};

void InvokeSyncRoundTrip(benchmark::State& state) {
  // The benchmark body runs on the main thread, which must run the loop; the rounds run on a worker.
  std::thread worker([&state] {
    EchoServer echo;
    int64_t sum = 0;
    auto invoke = [&](int n) {
      return TimeOps(n, [&] { sum = application::InvokeSyncWithResult([&] { return sum + 1; }); });
    };
    auto raw = [&](int n) { return TimeOps(n, [&] { sum = echo.call(sum); }); };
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

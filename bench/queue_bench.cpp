// Ping-pong between two threads through a pair of BoundedQueues, against the same exchange written
// directly with a mutex and condition variable per direction. Goal: raw_ratio at most 1.5 for capacity 1
// (capacity 0, the rendezvous form, is shown for reference).
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "bench/baseline.hpp"
#include "tolvy/base/queue.hpp"

namespace tolvy::bench {
namespace {

class RawSlot {
 public:
  void Send(int64_t v) {
    {
      std::lock_guard lock(mu_);
      value_ = v;
    }
    cv_.notify_one();
  }
  int64_t Receive() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return value_.has_value(); });
    const int64_t v = *value_;
    value_.reset();
    return v;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<int64_t> value_;
};

// One echo thread serves both forms, switching on a marker, so both are measured between the same two
// threads.
class Echo {
 public:
  explicit Echo(size_t capacity) : queuePing_(capacity), queuePong_(capacity), thread_([this] { loop(); }) {}
  ~Echo() {
    if (raw_) {
      rawPing_.Send(kStop);
    } else {
      queuePing_.Send(kStop);
    }
    thread_.join();
  }
  int64_t QueueRoundTrip(int64_t v) {
    use(false);
    queuePing_.Send(v);
    return queuePong_.Receive();
  }
  int64_t RawRoundTrip(int64_t v) {
    use(true);
    rawPing_.Send(v);
    return rawPong_.Receive();
  }

 private:
  static constexpr int64_t kStop = -1, kSwitch = -2;

  void use(bool raw) {
    if (raw == raw_) return;
    if (raw_) {
      rawPing_.Send(kSwitch);
    } else {
      queuePing_.Send(kSwitch);
    }
    raw_ = raw;
  }
  void loop() {
    bool raw = false;
    for (;;) {
      const int64_t v = raw ? rawPing_.Receive() : queuePing_.Receive();
      if (v == kStop) return;
      if (v == kSwitch) {
        raw = !raw;
      } else if (raw) {
        rawPong_.Send(v);
      } else {
        queuePong_.Send(v);
      }
    }
  }

  base::BoundedQueue<int64_t> queuePing_, queuePong_;
  RawSlot rawPing_, rawPong_;
  bool raw_ = false;  // the form the echo thread is serving, as the caller last switched it
  std::thread thread_;
};

void QueuePingPong(benchmark::State& state) {
  Echo echo(static_cast<size_t>(state.range(0)));
  int64_t i = 0, sum = 0;
  auto queueRound = [&](int n) {
    echo.QueueRoundTrip(++i);  // switches the echo thread over, untimed
    return TimeOps(n, [&] { sum += echo.QueueRoundTrip(++i); });
  };
  auto rawRound = [&](int n) {
    echo.RawRoundTrip(++i);
    return TimeOps(n, [&] { sum += echo.RawRoundTrip(++i); });
  };
  RunAgainstBaselines(state, 64, queueRound, {{"raw", rawRound}});
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(QueuePingPong)->Arg(1)->Arg(0)->UseManualTime()->Iterations(300);

}  // namespace
}  // namespace tolvy::bench

// Same-run baselines. Absolute times drift on a shared machine, so a benchmark runs its subject and its
// baselines in alternating rounds within one run and reports the ratios beside its own time.
#pragma once

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tolvy::bench {

// Runs n operations and returns their wall time in seconds; set-up and tear-down around them are not timed.
using Round = std::function<double(int n)>;

struct Baseline {
  std::string name;
  Round round;
};

// Wall time of n calls of op, in seconds.
double TimeOps(int n, const std::function<void()>& op);

// Each benchmark iteration runs a round of `perRound` subject operations, then a round of each baseline.
// Register the benchmark with UseManualTime() and a fixed Iterations(rounds): its time is the subject's
// per operation; counters give each baseline's time per operation ("<name>_ns") and the subject's time
// divided by it ("<name>_ratio").
void RunAgainstBaselines(benchmark::State& state, int perRound, const Round& subject,
                         const std::vector<Baseline>& baselines);

// A thread that answers each value over a mutex and two condition variables: one Call is a round trip of
// two bare handoffs between threads, the floor of any road that crosses them.
class EchoThread {
 public:
  EchoThread();
  ~EchoThread();
  EchoThread(const EchoThread&) = delete;
  EchoThread& operator=(const EchoThread&) = delete;
  // v + 1, computed on the echo thread.
  int64_t Call(int64_t v);

 private:
  void serve();

  std::mutex mu_;
  std::condition_variable requestCv_, replyCv_;
  std::optional<int64_t> request_, reply_;
  std::thread thread_;
};

}  // namespace tolvy::bench

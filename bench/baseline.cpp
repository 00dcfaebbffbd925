/*
 * Runs a subject's timed rounds and its baselines' alternately in one benchmark run and turns the
 * totals into per-operation counters; TimeOps supplies each round's seconds. EchoThread hands one
 * value at a time to its thread and back through request_ and reply_, both guarded by mu_.
 */
#include "bench/baseline.hpp"

#include <chrono>

namespace tolvy::bench {

double TimeOps(int n, const std::function<void()>& op) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) op();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void RunAgainstBaselines(benchmark::State& state, int perRound, const Round& subject,
                         const std::vector<Baseline>& baselines) {
  double subjectTotal = 0;
  std::vector<double> baselineTotal(baselines.size(), 0);
  for (auto _ : state) {
    const double seconds = subject(perRound);
    subjectTotal += seconds;
    // Manual time per operation, e.g. a 0.016 s round of 16 operations records 1 ms.
    state.SetIterationTime(seconds / perRound);
    for (size_t b = 0; b < baselines.size(); ++b) baselineTotal[b] += baselines[b].round(perRound);
  }
  // No counters without iterations or measured subject time.
  if (state.iterations() == 0 || subjectTotal <= 0) return;
  const double ops = static_cast<double>(state.iterations()) * perRound;
  for (size_t b = 0; b < baselines.size(); ++b) {
    state.counters[baselines[b].name + "_ns"] = baselineTotal[b] / ops * 1e9;
    state.counters[baselines[b].name + "_ratio"] = subjectTotal / baselineTotal[b];
  }
}

EchoThread::EchoThread() : thread_([this] { serve(); }) {}

EchoThread::~EchoThread() {
  // A negative value makes serve reply and then return, so join can finish.
  Call(-1);
  thread_.join();
}

int64_t EchoThread::Call(int64_t v) {
  std::unique_lock lock(mu_);
  request_ = v;
  requestCv_.notify_one();
  replyCv_.wait(lock, [&] { return reply_.has_value(); });
  const int64_t r = *reply_;
  reply_.reset();
  return r;
}

void EchoThread::serve() {
  for (;;) {
    std::unique_lock lock(mu_);
    requestCv_.wait(lock, [&] { return request_.has_value(); });
    const int64_t v = *request_;
    request_.reset();
    // The reply comes before the exit check, so the destructor's Call still gets its answer.
    reply_ = v + 1;
    replyCv_.notify_one();
    if (v < 0) return;
  }
}

}  // namespace tolvy::bench

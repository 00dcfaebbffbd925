// Same-run baselines. Absolute times drift on a shared machine, so a benchmark runs its subject and its
// baselines in alternating rounds within one run and reports the ratios beside its own time.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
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

}  // namespace tolvy::bench

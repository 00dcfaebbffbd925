// A page's call of main.GreetService.Greet through the whole back-end path (asset chain, runtime
// transport, message processor, binding) against the cost of just parsing the same request body and
// writing the reply with the JSON library. Goals: one call at most 8x that baseline (json_ratio <= 8);
// eight concurrent callers at least 4x the calls per second of one (speedup >= 4).
#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/baseline.hpp"
#include "bench/greet_app.hpp"
#include "tolvy/base/json.hpp"

namespace tolvy::bench {
namespace {

// Parse the body and write the reply, nothing else.
double parseAndReply(int n, const std::string& body) {
  return TimeOps(n, [&] {
    base::Result<base::JSON> parsed = base::json::Parse<base::JSON>(body);
    const std::string& name = (*parsed)["args"]["args"][0].get_ref<const std::string&>();
    DiscardingWriter w;
    w.Header().Set("Content-Type", "text/plain");
    w.WriteHeader(200);
    (void)w.Write("Hello, " + name + "!");
  });
}

void GreetCall(benchmark::State& state) {
  application::App* app = GreetApp();
  ChainCaller one(app, "bench-1");
  if (!one.Call()) return state.SkipWithError("the Greet call failed");
  const std::string body = GreetBody("bench-1");
  auto subject = [&](int n) { return TimeOps(n, [&] { benchmark::DoNotOptimize(one.Call()); }); };
  auto json = [&](int n) { return parseAndReply(n, body); };
  RunAgainstBaselines(state, 256, subject, {{"json", json}});
}
BENCHMARK(GreetCall)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

// Eight callers at once against one caller alone. The same pair is measured for the parse-and-reply
// baseline, whose speedup is what this machine allows at the moment (other processes share its cores).
void GreetCallEightCallers(benchmark::State& state) {
  application::App* app = GreetApp();
  std::vector<std::unique_ptr<ChainCaller>> callers;
  for (int i = 0; i < ConcurrentRounds::kCallers; ++i) {
    callers.push_back(std::make_unique<ChainCaller>(app, "bench-" + std::to_string(i)));
  }
  ChainCaller alone(app, "bench-alone");
  const std::string body = GreetBody("bench-1");

  std::atomic<int> failures{0};
  const std::function<void(int)> greet = [&](int i) {
    if (!callers[static_cast<size_t>(i)]->Call()) ++failures;
  };
  const std::function<void(int)> json = [&](int) { parseAndReply(1, body); };
  ConcurrentRounds rounds;
  auto eight = [&](int n) { return rounds.Round(n, greet); };
  auto one = [&](int n) { return TimeOps(n, [&] { benchmark::DoNotOptimize(alone.Call()); }); };
  auto jsonEight = [&](int n) { return rounds.Round(n, json); };
  auto jsonOne = [&](int n) { return parseAndReply(n, body); };
  RunAgainstBaselines(state, 2048, eight, {{"one_caller", one}, {"json_eight", jsonEight}, {"json_one", jsonOne}});
  if (failures > 0) state.SkipWithError("a concurrent Greet call failed");
  auto& c = state.counters;
  if (c.count("one_caller_ratio") && c["one_caller_ratio"].value > 0) {
    c["speedup"] = 1.0 / c["one_caller_ratio"].value;
    c["json_speedup"] = c["json_one_ns"].value / c["json_eight_ns"].value;
  }
}
BENCHMARK(GreetCallEightCallers)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tolvy::bench

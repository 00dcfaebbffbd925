// The application on the real engine against the bare engine, in the same run: the benchmark page in the
// product's own window (tolvy_bench_engine_app) and the same page on a bare WebKitGTK view with a scheme
// handler and nothing of the product (tolvy_bench_bare_webkit). Each round starts one process of each side, in
// rotating order, with fresh cache, data and config directories; each process runs the whole page
// (engine_bench_page: bench.js) and reports its figures, all timed on the native side (figures.hpp).
// The sides beside the bare page's one-line fetch (bare_*), all but the application on the bare engine:
//   offmain_  the bare page with its answers worked out on a thread of their own and finished back on the main
//             thread (--off-main), as any embedder's are whose handlers run off the main thread, like the
//             product's;
//   protocol_ the protocol floor (--off-main --protocol): a plain page that sends what a runtime call must
//             (the runtime's headers, its JSON body naming the method and arguments) and checks and reads the
//             reply as the runtime does, answered as the back end answers; nothing else;
//   cpwrap_   the same page with each call wrapped in the page runtime's cancellable promise (wrap=1): what
//             the promise alone adds;
//   rtpage_   the application's own page, calls through the page runtime, on the bare engine answering off the
//             main thread (--off-main --runtime): what the page runtime's calls cost the engine, told apart
//             from what the product's native side adds.
// Every figure is the median over the rounds: the application's, each side's, the application's ratio to each
// (bare_ratio, protocol_ratio, ...), and the page runtime's and the wrapped page's ratios to the protocol floor
// (rtpage_protocol_ratio, cpwrap_protocol_ratio):
//   EngineSequentialCall  p50 of one page call at a time; also the median of the per-round ratios of the
//                         application to the protocol floor and the share of rounds within 1.2 (each round's
//                         pair goes to standard error)
//   EngineCallsInFlight64 calls per second with 64 in flight
//   EngineCallsInFlightUIMainCpu, EngineCallsInFlightUICpu, EngineCallsInFlightWebMainCpu  the CPU per call
//                         among those 64 (the UI process's main thread; all its threads; the web process's
//                         main thread), reported
//   EngineEcho1MiB        p50 of a 1 MiB text there and back (the protocol floor sends it whole, the runtime in
//                         pieces)
//   EngineStartToReady    process start to the page's first call
//   EngineUIMemory        the UI process's resident memory at the end, and how much the product adds
//   EngineLargeBodyStall  the longest wait of a task handed to the UI process's main thread while the page
//                         posts one 64 MiB call as a single request, against a small call's round trip (the
//                         sequential p50) in the same process: an application process of its own each round
//                         (large=64), which skips the calls in flight and the echo; no bare side
// Needs a display (run it under xvfb-run). TOLVY_ENGINE_ROUNDS sets the rounds (default 5),
// TOLVY_ENGINE_QUERY the page's counts (default "", e.g. "?seq=500&burst=5000&echo=10"), TOLVY_ENGINE_TIMEOUT_S
// how long one process may take (default 180).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/engine/figures.hpp"
#include "tolvy/base/json.hpp"
#include "tolvy/base/process.hpp"
#include "tolvy/base/sprintf.hpp"

namespace tolvy::bench::engine {
namespace {

struct Figures {
  double readyMs = 0, seqP50Us = 0, burstPerS = 0, burstMainCpuUs = 0, burstCpuUs = 0, burstWebMainCpuUs = 0,
         echoP50Ms = 0, rssMiB = 0, hwmMiB = 0, largeStallMs = -1, largeStallAtMs = -1, largePostMs = -1;
};

// The processes of one round.
enum class Side { Bare, BareOffMain, Protocol, ProtocolWrapped, BareRuntimePage, App, AppLarge };
constexpr Side kSides[] = {Side::Bare,     Side::App,           Side::BareOffMain, Side::Protocol,
                           Side::AppLarge, Side::BareRuntimePage, Side::ProtocolWrapped};
constexpr int kSideCount = std::size(kSides);

// The figures of every round, by side; a side that failed in a round has none there.
struct Results {
  std::string error;     // the run could not start, or a bare engine failed
  std::string appError;  // the application failed; its later rounds are not run
  std::string largeError;  // the same, for the application posting the large body
  std::vector<std::optional<Figures>> rounds[kSideCount];

  std::vector<Figures> of(Side side) const {
    std::vector<Figures> all;
    for (const auto& f : rounds[static_cast<int>(side)]) {
      if (f) all.push_back(*f);
    }
    return all;
  }
};

std::filesystem::path ownDirectory() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

std::string envOr(const char* name, std::string fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : std::move(fallback);
}

// One process of one side, from its start to its figures.
base::Result<Figures> runOnce(Side side, const std::string& query) {
  const std::filesystem::path dir = ownDirectory();
  const std::string bare = (dir / "tolvy_bench_bare_webkit").string();
  std::vector<std::string> args;
  const char* name = nullptr;
  switch (side) {
    case Side::Bare:
      args = {bare, TOLVY_ENGINE_PAGE_DIR, query};
      name = "bare";
      break;
    case Side::BareOffMain:
      args = {bare, "--off-main", TOLVY_ENGINE_PAGE_DIR, query};
      name = "bare off-main";
      break;
    case Side::Protocol:
      args = {bare, "--off-main", "--protocol", TOLVY_ENGINE_PAGE_DIR, query};
      name = "protocol";
      break;
    case Side::ProtocolWrapped:
      args = {bare, "--off-main", "--protocol", "--runtime", TOLVY_ENGINE_RUNTIME_JS, TOLVY_ENGINE_PAGE_DIR,
              query + (query.empty() ? "?" : "&") + "wrap=1"};
      name = "protocol wrap";
      break;
    case Side::BareRuntimePage:
      args = {bare, "--off-main", "--runtime", TOLVY_ENGINE_RUNTIME_JS, TOLVY_ENGINE_PAGE_DIR, query};
      name = "bare runtime";
      break;
    case Side::App:
      args = {(dir / "tolvy_bench_engine_app").string(), query};
      name = "application";
      break;
    case Side::AppLarge:
      args = {(dir / "tolvy_bench_engine_app").string(), query + (query.empty() ? "?" : "&") + "large=64"};
      name = "app large";
      break;
  }
  char scratch[] = "/tmp/tolvy-engine-bench-XXXXXX";
  if (mkdtemp(scratch) == nullptr) return base::NewError("cannot make a scratch directory");
  const std::string home = scratch;
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.push_back("XDG_CACHE_HOME=" + home + "/cache");
  env.push_back("XDG_DATA_HOME=" + home + "/data");
  env.push_back("XDG_CONFIG_HOME=" + home + "/config");
  env.push_back("NO_AT_BRIDGE=1");
  env.push_back("TOLVY_TOOLKIT=gtk");
  env.push_back("TOLVY_BENCH_T0_NS=" + std::to_string(MonotonicNs()));
  const std::chrono::seconds timeout(std::atoi(envOr("TOLVY_ENGINE_TIMEOUT_S", "180").c_str()));
  base::Result<base::process::Output> out = base::process::Run({.Args = std::move(args), .Env = std::move(env)}, timeout);
  std::filesystem::remove_all(home);
  if (!out) return out.Err();
  const std::string& text = out->Stdout;
  constexpr std::string_view kTag = "engine-bench ";
  const size_t at = text.find(kTag);
  if (!out->Status.Success() || at == std::string::npos) {
    return base::Errorf("%s ended with %s without figures: %s", name, out->Status.String(),
                        out->Stderr.substr(0, 2000));
  }
  const size_t end = text.find('\n', at);
  base::JSON line = base::JSON::parse(text.substr(at + kTag.size(), end - at - kTag.size()));
  std::fprintf(stderr, "%-13s %s\n", name, line.dump().c_str());
  return Figures{
      .readyMs = line["ready_ms"].get<double>(),
      .seqP50Us = line["seq_p50_us"].get<double>(),
      .burstPerS = line["burst_calls_per_s"].get<double>(),
      .burstMainCpuUs = line["burst_main_cpu_us"].get<double>(),
      .burstCpuUs = line["burst_cpu_us"].get<double>(),
      .burstWebMainCpuUs = line["burst_web_main_cpu_us"].get<double>(),
      .echoP50Ms = line["echo_p50_ms"].get<double>(),
      .rssMiB = line["rss_kib"].get<double>() / 1024,
      .hwmMiB = line["hwm_kib"].get<double>() / 1024,
      .largeStallMs = line.value("large_stall_ms", -1.0),
      .largeStallAtMs = line.value("large_stall_at_ms", -1.0),
      .largePostMs = line.value("large_post_ms", -1.0),
  };
}

const Results& results() {
  static const Results all = [] {
    Results r;
    if (std::getenv("DISPLAY") == nullptr) {
      r.error = "no display: run under xvfb-run -a -s \"-screen 0 1280x800x24 -noreset\"";
      return r;
    }
    const int rounds = std::max(1, std::atoi(envOr("TOLVY_ENGINE_ROUNDS", "5").c_str()));
    const std::string query = envOr("TOLVY_ENGINE_QUERY", "");
    for (int i = 0; i < rounds && r.error.empty(); ++i) {
      for (auto& side : r.rounds) side.emplace_back();
      // Rotate which side goes first, so that none always meets a machine another has warmed.
      for (int k = 0; k < kSideCount; ++k) {
        const Side side = kSides[(i + k) % kSideCount];
        std::string* appError = side == Side::App        ? &r.appError
                                : side == Side::AppLarge ? &r.largeError
                                                         : nullptr;
        if (appError != nullptr && !appError->empty()) continue;
        base::Result<Figures> f = runOnce(side, query);
        if (!f) {
          if (appError == nullptr) {
            r.error = f.Err().Message();
            break;
          }
          *appError = f.Err().Message();
          std::fprintf(stderr, "application failed: %s\n", appError->c_str());
          continue;
        }
        r.rounds[static_cast<int>(side)].back() = *f;
      }
    }
    return r;
  }();
  return all;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double median(const std::vector<Figures>& rounds, double Figures::*field) {
  std::vector<double> v;
  for (const Figures& f : rounds) v.push_back(f.*field);
  return median(std::move(v));
}

// Reports the application's median as the benchmark's time (in seconds per operation, scaled from unit),
// with the bare engine's beside it.
void report(benchmark::State& state, double Figures::*field, double toSeconds, const char* unit, bool perSecond) {
  const Results& r = results();
  if (!r.error.empty() || r.of(Side::Bare).empty()) {
    for (auto _ : state) {
    }
    return state.SkipWithError(r.error.empty() ? "no rounds ran" : r.error.c_str());
  }
  const double bare = median(r.of(Side::Bare), field);
  if (r.of(Side::App).empty()) {
    // The bare figure still goes out, in the message, so that a run without a working application view
    // keeps its baseline.
    for (auto _ : state) {
    }
    const std::string message = base::Sprintf("application failed (%s); bare engine %.3f %s",
                                              r.appError.substr(0, 300), bare, unit);
    return state.SkipWithError(message.c_str());
  }
  const double app = median(r.of(Side::App), field);
  for (auto _ : state) state.SetIterationTime(perSecond ? 1 / app : app * toSeconds);
  state.counters[std::string("app_") + unit] = app;
  state.counters[std::string("bare_") + unit] = bare;
  state.counters["bare_ratio"] = app / bare;
  const auto beside = [&](Side side, const std::string& prefix) {
    const std::vector<Figures> figures = r.of(side);
    if (figures.empty()) return -1.0;
    const double value = median(figures, field);
    state.counters[prefix + "_" + unit] = value;
    state.counters[prefix + "_ratio"] = app / value;
    return value;
  };
  beside(Side::BareOffMain, "offmain");
  const double protocol = beside(Side::Protocol, "protocol");
  const double wrapped = beside(Side::ProtocolWrapped, "cpwrap");
  const double runtimePage = beside(Side::BareRuntimePage, "rtpage");
  if (protocol > 0) {
    if (wrapped > 0) state.counters["cpwrap_protocol_ratio"] = wrapped / protocol;
    if (runtimePage > 0) state.counters["rtpage_protocol_ratio"] = runtimePage / protocol;
  }
  state.counters["rounds"] = static_cast<double>(r.of(Side::App).size());
}

// The sequential round trip is bimodal on a shared machine (by where the scheduler puts the processes), so
// beside the medians each round's application figure is set against the protocol floor's of the same round.
void EngineSequentialCall(benchmark::State& state) {
  report(state, &Figures::seqP50Us, 1e-6, "us", false);
  const Results& r = results();
  const auto& app = r.rounds[static_cast<int>(Side::App)];
  const auto& floor = r.rounds[static_cast<int>(Side::Protocol)];
  std::vector<double> ratios;
  for (size_t i = 0; i < app.size() && i < floor.size(); ++i) {
    if (!app[i] || !floor[i]) continue;
    const double ratio = app[i]->seqP50Us / floor[i]->seqP50Us;
    std::fprintf(stderr, "sequential round %zu: application %.1f us, protocol floor %.1f us, ratio %.2f\n", i + 1,
                 app[i]->seqP50Us, floor[i]->seqP50Us, ratio);
    ratios.push_back(ratio);
  }
  if (ratios.empty()) return;
  const auto within = std::count_if(ratios.begin(), ratios.end(), [](double x) { return x <= 1.2; });
  state.counters["protocol_round_ratio_p50"] = median(ratios);
  state.counters["protocol_rounds_within_1_2"] = static_cast<double>(within) / static_cast<double>(ratios.size());
}
BENCHMARK(EngineSequentialCall)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

void EngineCallsInFlight64(benchmark::State& state) { report(state, &Figures::burstPerS, 0, "calls_per_s", true); }
BENCHMARK(EngineCallsInFlight64)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

// The CPU per call among the 64 in flight: the UI process's main thread's, which answers every request, all
// the UI process's threads', and the web process's main thread's, which runs the page and is the first to be
// busy. Reported, no goal: it shows what the calls per second cost where wake-ups do not.
void EngineCallsInFlightUIMainCpu(benchmark::State& state) {
  report(state, &Figures::burstMainCpuUs, 1e-6, "us", false);
}
BENCHMARK(EngineCallsInFlightUIMainCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

void EngineCallsInFlightUICpu(benchmark::State& state) { report(state, &Figures::burstCpuUs, 1e-6, "us", false); }
BENCHMARK(EngineCallsInFlightUICpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

void EngineCallsInFlightWebMainCpu(benchmark::State& state) {
  report(state, &Figures::burstWebMainCpuUs, 1e-6, "us", false);
}
BENCHMARK(EngineCallsInFlightWebMainCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

void EngineEcho1MiB(benchmark::State& state) { report(state, &Figures::echoP50Ms, 1e-3, "ms", false); }
BENCHMARK(EngineEcho1MiB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void EngineStartToReady(benchmark::State& state) { report(state, &Figures::readyMs, 1e-3, "ms", false); }
BENCHMARK(EngineStartToReady)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void EngineUIMemory(benchmark::State& state) {
  report(state, &Figures::rssMiB, 0, "rss_mib", false);
  const Results& r = results();
  if (!r.error.empty() || r.of(Side::App).empty() || r.of(Side::Bare).empty()) return;
  state.counters["over_mib"] = median(r.of(Side::App), &Figures::rssMiB) - median(r.of(Side::Bare), &Figures::rssMiB);
  state.counters["app_peak_mib"] = median(r.of(Side::App), &Figures::hwmMiB);
  state.counters["bare_peak_mib"] = median(r.of(Side::Bare), &Figures::hwmMiB);
}
BENCHMARK(EngineUIMemory)->UseManualTime()->Iterations(1);

// The main thread while a 64 MiB call arrives as one request: its longest stall (the time is its median over
// the rounds), set against a small call's round trip in the same process (seq_ratio, the median of the rounds'
// stall / sequential p50), and the whole post's time.
void EngineLargeBodyStall(benchmark::State& state) {
  const Results& r = results();
  const std::vector<Figures> rounds = r.of(Side::AppLarge);
  if (!r.error.empty() || rounds.empty()) {
    for (auto _ : state) {
    }
    const std::string message = !r.error.empty() ? r.error : "application failed: " + r.largeError.substr(0, 300);
    return state.SkipWithError(message.c_str());
  }
  std::vector<double> ratios;
  for (size_t i = 0; i < rounds.size(); ++i) {
    const Figures& f = rounds[i];
    std::fprintf(stderr, "large body round %zu: stall %.1f ms (from %.0f ms), post %.0f ms, small call %.1f us\n",
                 i + 1, f.largeStallMs, f.largeStallAtMs, f.largePostMs, f.seqP50Us);
    ratios.push_back(f.largeStallMs * 1e3 / f.seqP50Us);
  }
  const double stall = median(rounds, &Figures::largeStallMs);
  for (auto _ : state) state.SetIterationTime(stall * 1e-3);
  state.counters["app_stall_ms"] = stall;
  state.counters["app_post_ms"] = median(rounds, &Figures::largePostMs);
  state.counters["seq_us"] = median(rounds, &Figures::seqP50Us);
  state.counters["seq_ratio"] = median(ratios);
  state.counters["rounds"] = static_cast<double>(rounds.size());
}
BENCHMARK(EngineLargeBodyStall)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvy::bench::engine

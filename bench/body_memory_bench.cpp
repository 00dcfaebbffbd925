// Peak memory of one 64 MiB call through the asset chain (transport, processor, binding, reply), sent whole
// and in the page's 512 KiB pieces: the growth of the process's peak resident size while the call is served,
// over the body's size. Baseline from the same run: one copy of the body (a ratio of 1). The call's input
// (the body as the page's request holds it) exists before the measurement starts.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/greet_app.hpp"
#include "tolvy/internal/assetserver/assetserver.hpp"

namespace tolvy::bench {
namespace {

constexpr size_t kBody = size_t{64} << 20;
constexpr size_t kPiece = 512 * 1024;

size_t statusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stoul(line.substr(field.size() + 1));
  }
  return 0;
}

// The growth of the peak resident size over the current one while fn runs, in bytes; 0 when the kernel
// cannot reset the peak.
template <typename Fn>
size_t peakGrowth(Fn&& fn) {
  std::ofstream("/proc/self/clear_refs") << "5";
  const size_t before = statusKiB("VmRSS");
  if (statusKiB("VmHWM") > before + 1024) return 0;
  fn();
  return (statusKiB("VmHWM") - before) * 1024;
}

// A Greet call whose name fills the body to kBody bytes.
std::string bigBody() {
  std::string body = GreetBody("big");
  const size_t at = body.find("Bob");
  body.replace(at, 3, std::string(kBody - body.size() + 3, 'x'));
  return body;
}

base::http::Request request(std::string body, std::vector<std::pair<std::string, std::string>> headers = {}) {
  const size_t length = body.size();
  base::http::Request req = base::http::NewRequest(base::Background(), "POST", "tolvy://localhost/tolvy/runtime",
                                                   std::make_shared<base::http::StringBody>(std::move(body)))
                                .Value();
  req.ContentLength = static_cast<int64_t>(length);
  for (auto& [name, value] : headers) req.Header.Set(name, value);
  return req;
}

void report(benchmark::State& state, size_t subject, size_t baseline) {
  state.counters["peak_MiB"] = static_cast<double>(subject) / (1 << 20);
  state.counters["peak_over_body"] = static_cast<double>(subject) / kBody;
  state.counters["copy_peak_over_body"] = static_cast<double>(baseline) / kBody;
  state.counters["copy_ratio"] = baseline ? static_cast<double>(subject) / static_cast<double>(baseline) : 0;
}

size_t copyOnce() {
  std::string body = bigBody();
  return peakGrowth([&] {
    std::string copy = body;
    benchmark::DoNotOptimize(copy.data());
  });
}

void BigCallPeakMemory(benchmark::State& state) {
  application::App* app = GreetApp();
  for (auto _ : state) {
    const size_t baseline = copyOnce();
    base::http::Request req = request(bigBody());
    DiscardingWriter w;
    const size_t peak = peakGrowth([&] { app->assetServer()->ServeHTTP(w, req); });
    if (w.Status() != 200) return state.SkipWithError("the call failed");
    report(state, peak, baseline);
  }
}
BENCHMARK(BigCallPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BigChunkedCallPeakMemory(benchmark::State& state) {
  application::App* app = GreetApp();
  for (auto _ : state) {
    const size_t baseline = copyOnce();
    const std::string body = bigBody();
    const size_t total = (body.size() + kPiece - 1) / kPiece;
    std::vector<base::http::Request> pieces;
    for (size_t i = 0; i < total; ++i) {
      pieces.push_back(request(body.substr(i * kPiece, kPiece), {{"x-tolvy-chunk-id", "big"},
                                                                 {"x-tolvy-chunk-index", std::to_string(i)},
                                                                 {"x-tolvy-chunk-total", std::to_string(total)}}));
    }
    int status = 0;
    const size_t peak = peakGrowth([&] {
      for (auto& piece : pieces) {
        DiscardingWriter w;
        app->assetServer()->ServeHTTP(w, piece);
        status = w.Status();
      }
    });
    if (status != 200) return state.SkipWithError("the call failed");
    report(state, peak, baseline);
  }
}
BENCHMARK(BigChunkedCallPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvy::bench

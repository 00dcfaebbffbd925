// Large payloads through the whole back-end path (asset chain, runtime transport, message processor,
// binding) against the least any road must do with the same bytes.
//
// PayloadEcho: a call whose one argument is a text of 1 KiB to 16 MiB, answered with the same text,
// against simdjson validating the same body plus one memcpy of it (the "read" baseline). Goal: at 1 MiB
// and above, read_ratio <= 3.
// PayloadChunkedEcho: the same at 1 and 16 MiB, sent in pieces of 512 KiB as pages send large calls.
// PayloadMapKeys: a call whose argument is an object of 10^5 keys decoded to a std::map, against 100 calls
// with 10^3 keys (the same number of keys in all). Goal: small_ratio, the per-key time at 10^5 over the
// per-key time at 10^3, <= 2. PayloadMapKeysMid does the same at 10^4.
#include <benchmark/benchmark.h>

#include <simdjson.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/baseline.hpp"
#include "bench/greet_app.hpp"
#include "tolvy/internal/assetserver/assetserver.hpp"

namespace tolvy::bench {
namespace {

// A request body read from bytes that the benchmark keeps, as a web view hands over bytes it holds.
class ViewBody final : public base::http::Body {
 public:
  explicit ViewBody(std::string_view data) : data_(data) {}
  base::Result<size_t> Read(char* buf, size_t n) override {
    const size_t k = std::min(n, data_.size());
    std::memcpy(buf, data_.data(), k);
    data_.remove_prefix(k);
    return k;
  }

 private:
  std::string_view data_;
};

// Counts what is written, so that a reply can be checked without keeping it.
class CountingWriter final : public base::http::ResponseWriter {
 public:
  base::http::Header& Header() override { return header_; }
  base::Result<size_t> Write(std::string_view data) override {
    if (status_ == 0) WriteHeader(200);
    benchmark::DoNotOptimize(data.data());
    written_ += data.size();
    return data.size();
  }
  void WriteHeader(int status) override {
    if (status_ == 0) status_ = status;
  }
  int Status() const { return status_; }
  size_t Written() const { return written_; }

 private:
  base::http::Header header_;
  int status_ = 0;
  size_t written_ = 0;
};

std::string callBody(std::string_view method, std::string_view args) {
  return R"({"object":0,"method":0,"args":{"call-id":"payload","methodName":")" + std::string(method) +
         R"(","args":)" + std::string(args) + "}}";
}

// One call through the asset chain; the size of the reply, or 0 when it failed.
size_t serve(application::App* app, const base::http::Request& templ, std::string_view body) {
  base::http::Request req = templ;
  req.Body = std::make_shared<ViewBody>(body);
  req.ContentLength = static_cast<int64_t>(body.size());
  CountingWriter w;
  app->assetServer()->ServeHTTP(w, req);
  return w.Status() == 200 ? w.Written() : 0;
}

base::http::Request runtimeRequest() {
  return base::http::NewRequest(base::Background(), "POST", "tolvy://localhost/tolvy/runtime").Value();
}

// Text of the given size, mostly letters with a word break now and then.
std::string text(size_t size) {
  std::string s(size, 'a');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(i % 61 == 60 ? ' ' : 'a' + i % 26);
  return s;
}

// The least any road must do with body: simdjson validating it, plus one memcpy of it.
auto readBaseline(const std::string& body) {
  struct state {
    explicit state(const std::string& b) : body(b), padded(b), copy(b.size()) {}
    const std::string& body;
    simdjson::padded_string padded;
    simdjson::dom::parser parser;
    std::vector<char> copy;
  };
  auto s = std::make_shared<state>(body);
  return [s](int n) {
    return TimeOps(n, [&] {
      simdjson::dom::element doc;
      if (s->parser.parse(s->padded).get(doc) != simdjson::SUCCESS) std::abort();
      std::memcpy(s->copy.data(), s->body.data(), s->body.size());
      benchmark::DoNotOptimize(s->copy.data());
    });
  };
}

void PayloadEcho(benchmark::State& state) {
  application::App* app = GreetApp();
  const size_t size = static_cast<size_t>(state.range(0));
  const std::string payload = text(size);
  const std::string body = callBody("main.PayloadService.Echo", "[\"" + payload + "\"]");
  const base::http::Request templ = runtimeRequest();
  if (serve(app, templ, body) != size) return state.SkipWithError("the Echo call failed");

  auto subject = [&](int n) { return TimeOps(n, [&] { benchmark::DoNotOptimize(serve(app, templ, body)); }); };
  auto read = readBaseline(body);
  const int perRound = static_cast<int>(std::clamp<size_t>((8u << 20) / size, 1, 512));
  RunAgainstBaselines(state, perRound, subject, {{"read", read}});
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * perRound * static_cast<int64_t>(size));
}
BENCHMARK(PayloadEcho)
    ->Arg(1 << 10)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);

// The same echo sent as a page sends a call over 512 KiB: in pieces of 512 KiB, one after another, the
// reply to the last being the call's. Same baseline.
void PayloadChunkedEcho(benchmark::State& state) {
  application::App* app = GreetApp();
  const size_t size = static_cast<size_t>(state.range(0));
  const std::string body = callBody("main.PayloadService.Echo", "[\"" + text(size) + "\"]");
  constexpr size_t kPiece = 512 * 1024;
  const size_t total = (body.size() + kPiece - 1) / kPiece;
  std::vector<base::http::Request> requests;
  for (size_t i = 0; i < total; ++i) {
    base::http::Request req = runtimeRequest();
    req.Header.Set("x-tolvy-chunk-index", std::to_string(i));
    req.Header.Set("x-tolvy-chunk-total", std::to_string(total));
    requests.push_back(std::move(req));
  }
  // Chunk IDs stay taken for a while after their call has run: each call has a new one.
  static int calls = 0;
  auto echo = [&] {
    const std::string id = "bench-" + std::to_string(++calls);
    size_t reply = 0;
    for (size_t i = 0; i < total; ++i) {
      requests[i].Header.Set("x-tolvy-chunk-id", id);
      reply = serve(app, requests[i], std::string_view(body).substr(i * kPiece, kPiece));
    }
    return reply;
  };
  if (echo() != size) return state.SkipWithError("the chunked Echo call failed");

  auto subject = [&](int n) { return TimeOps(n, [&] { benchmark::DoNotOptimize(echo()); }); };
  auto read = readBaseline(body);
  RunAgainstBaselines(state, 1, subject, {{"read", read}});
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
BENCHMARK(PayloadChunkedEcho)
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);

std::string mapArgument(int keys) {
  std::string s = "[{";
  for (int i = 0; i < keys; ++i) {
    if (i > 0) s += ',';
    s += "\"key" + std::to_string(1000000 + i) + "\":" + std::to_string(i);
  }
  return s + "}]";
}

void mapKeys(benchmark::State& state, int keys) {
  application::App* app = GreetApp();
  const std::string big = callBody("main.PayloadService.Keys", mapArgument(keys));
  const std::string small = callBody("main.PayloadService.Keys", mapArgument(1000));
  const base::http::Request templ = runtimeRequest();
  if (serve(app, templ, big) == 0 || serve(app, templ, small) == 0) return state.SkipWithError("Keys failed");
  const int smallCalls = keys / 1000;
  auto subject = [&](int n) { return TimeOps(n, [&] { benchmark::DoNotOptimize(serve(app, templ, big)); }); };
  auto smallRound = [&](int n) {
    return TimeOps(n, [&] {
      for (int i = 0; i < smallCalls; ++i) benchmark::DoNotOptimize(serve(app, templ, small));
    });
  };
  RunAgainstBaselines(state, 2, subject, {{"small", smallRound}});
  state.counters["ns_per_key"] = state.counters["small_ns"].value * state.counters["small_ratio"].value / keys;
}

void PayloadMapKeys(benchmark::State& state) { mapKeys(state, 100000); }
BENCHMARK(PayloadMapKeys)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void PayloadMapKeysMid(benchmark::State& state) { mapKeys(state, 10000); }
BENCHMARK(PayloadMapKeysMid)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvy::bench

namespace tolvy::bench {
namespace {

// Resident kilobytes of the process: "VmRSS" now or "VmHWM" at its peak.
long statusKiB(std::string_view field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long value = -1;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::string_view(line).starts_with(field)) value = std::strtol(line + field.size() + 1, nullptr, 10);
  }
  std::fclose(f);
  return value;
}

// The peak of resident memory while one 64 MiB echo call is served, over the body's size (peak_ratio),
// measured from after the body exists (a web view holds the request's bytes before the back end sees them).
// Run it in a process of its own (--benchmark_filter=PayloadPeakMemory) so that memory freed by earlier
// benchmarks does not hide growth. Goal: peak_ratio <= 2.5.
void PayloadPeakMemory(benchmark::State& state) {
  application::App* app = GreetApp();
  // The text fills a 64 MiB body, the most the transport takes, with the call's envelope around it.
  constexpr size_t kSize = (64u << 20) - 256;
  const std::string body = callBody("main.PayloadService.Echo", "[\"" + text(kSize) + "\"]");
  const base::http::Request templ = runtimeRequest();
  double ratio = 0;
  for (auto _ : state) {
    std::FILE* reset = std::fopen("/proc/self/clear_refs", "w");
    if (reset == nullptr) return state.SkipWithError("cannot reset the peak");
    std::fputs("5", reset);
    std::fclose(reset);
    const long before = statusKiB("VmRSS");
    if (serve(app, templ, body) != kSize) return state.SkipWithError("the Echo call failed");
    const long peak = statusKiB("VmHWM");
    ratio = static_cast<double>(peak - before) * 1024.0 / static_cast<double>(body.size());
  }
  state.counters["peak_ratio"] = ratio;
}
BENCHMARK(PayloadPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvy::bench

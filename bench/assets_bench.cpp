// Serving embedded files through the whole asset chain (asset server, middleware chain, router, file-tree
// server, range-aware content serving, content-type sniffer) into a writer that copies each body write into
// a scratch buffer and keeps nothing, against a plain copy of the same bytes into the same buffer. Goal:
// the 1 MiB file at no less than a quarter of the copy's bandwidth (copy_ratio at most 4).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/baseline.hpp"
#include "tolvy/base/http/request.hpp"
#include "tolvy/embedded/bench_assets.hpp"
#include "tolvy/internal/assetserver/assetserver.hpp"
#include "tolvy/internal/assetserver/fileserver.hpp"

namespace tolvy::bench {
namespace {

// Copies what it is given, as a write into a socket or a pipe would, and forgets it.
class discardingWriter final : public base::http::ResponseWriter {
 public:
  explicit discardingWriter(std::string& scratch) : scratch_(scratch) {}
  base::http::Header& Header() override { return header_; }
  base::Result<size_t> Write(std::string_view data) override {
    if (status_ == 0) WriteHeader(base::http::kStatusOK);
    for (size_t at = 0; at < data.size(); at += scratch_.size()) {
      const size_t n = std::min(scratch_.size(), data.size() - at);
      std::memcpy(scratch_.data(), data.data() + at, n);
    }
    benchmark::ClobberMemory();
    written_ += data.size();
    return data.size();
  }
  void WriteHeader(int status) override {
    if (status_ == 0) status_ = status;
  }
  int status() const { return status_; }
  size_t written() const { return written_; }

 private:
  base::http::Header header_;
  std::string& scratch_;
  int status_ = 0;
  size_t written_ = 0;
};

void ServeEmbeddedFile(benchmark::State& state, std::string_view name, int perRound) {
  const base::EmbedFS tree = embedded::bench_assets();
  const base::Result<std::string_view> file = tree.ReadFile(name);
  if (!file) return state.SkipWithError(file.Err().Message().c_str());
  auto server = internal::assetserver::NewAssetServer({
      .Handler = internal::assetserver::NewAssetFileServer(tree),
      // As the application builds it: the application's own link, passing through.
      .Middleware = internal::assetserver::ChainMiddleware({[](base::http::HandlerPtr next) { return next; }}),
      .Logger = nullptr,  // discards, as with Assets.DisableLogging
  });
  auto req = base::http::NewRequest(base::Background(), "GET", "/" + std::string(name));
  if (!server || !req) return state.SkipWithError("set-up failed");
  std::string scratch(256 * 1024, '\0');

  bool ok = true;
  auto serveRound = [&](int n) {
    return TimeOps(n, [&] {
      discardingWriter w(scratch);
      (*server)->ServeHTTP(w, *req);
      ok = ok && w.status() == 200 && w.written() == file->size();
    });
  };
  auto copyRound = [&](int n) {
    return TimeOps(n, [&] {
      for (size_t at = 0; at < file->size(); at += scratch.size()) {
        std::memcpy(scratch.data(), file->data() + at, std::min(scratch.size(), file->size() - at));
      }
      benchmark::ClobberMemory();
    });
  };
  RunAgainstBaselines(state, perRound, serveRound, {{"copy", copyRound}});
  if (!ok) return state.SkipWithError("a reply was not the whole file");
  // The reported time is per request, so one iteration counts as one request in the rates.
  const auto requests = static_cast<int64_t>(state.iterations());
  state.SetItemsProcessed(requests);  // requests per second
  state.SetBytesProcessed(requests * static_cast<int64_t>(file->size()));
  if (const double copyNs = state.counters["copy_ns"]; copyNs > 0) {
    state.counters["copy_bytes_per_second"] = static_cast<double>(file->size()) / (copyNs * 1e-9);
  }
}

void ServeEmbedded1MiB(benchmark::State& state) { ServeEmbeddedFile(state, "bundle.js", 16); }
void ServeEmbedded4KiB(benchmark::State& state) { ServeEmbeddedFile(state, "chunk.js", 256); }
BENCHMARK(ServeEmbedded1MiB)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(ServeEmbedded4KiB)->UseManualTime()->Iterations(400)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tolvy::bench

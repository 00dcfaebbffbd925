// The application's side of the engine benchmarks: the benchmark page (page/index.html) in the product's own
// window, its calls bound methods of EngineBenchService reached through the page runtime. It is what
// engine_bench.cpp measures against the bare engine (bare_webkit.cpp).
//
// Usage: tolvy_bench_engine_app [query]. Prints one "engine-bench {...}" line when the page is done and
// exits.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "bench/engine/figures.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/main_thread.hpp"
#include "tolvy/application/windows/webview_window_options.hpp"
#include "tolvy/base/exit.hpp"
#include "tolvy/base/slog/handler.hpp"
#include "tolvy/base/slog/text_handler.hpp"
#include "tolvy/base/slog/writer.hpp"
#include "tolvy/embedded/engine_bench_page.hpp"
#include "tolvy/internal/assetserver/fileserver.hpp"

namespace {

tolvy::bench::engine::Arrivals& arrivals() {
  static auto* a = new tolvy::bench::engine::Arrivals;
  return *a;
}

// The page's calls; each notes its arrival, then answers as the bare engine's handler does.
class EngineBenchService {
 public:
  std::string Ready(const std::string& text) { return greet("Ready", text); }
  std::string Warm(const std::string& text) { return greet("Warm", text); }
  std::string Seq(const std::string& text) { return greet("Seq", text); }
  std::string Burst(const std::string& text) { return greet("Burst", text); }
  std::string Echo(std::string text) {
    arrivals().Arrive("Echo");
    return text;
  }
  // The large body (?large=<MiB>): LargeStart begins watching the main thread, the page then posts one body
  // of that size to Large in a single request, and LargeEnd notes the longest wait of a task handed to the
  // main thread meanwhile (large_stall_ms), when that wait began (large_stall_at_ms, from LargeStart) and the
  // whole post's time (large_post_ms).
  std::string LargeStart(const std::string& text) {
    stop_ = false;
    longestNs_ = 0;
    longestAtNs_ = 0;
    started_ = std::chrono::steady_clock::now();
    watcher_ = std::thread([this] {
      while (!stop_) {
        const auto posted = std::chrono::steady_clock::now();
        tolvy::application::InvokeSync([] {});
        const int64_t waited = (std::chrono::steady_clock::now() - posted).count();
        if (waited > longestNs_) {
          longestNs_ = waited;
          longestAtNs_ = (posted - started_).count();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    return greet("LargeStart", text);
  }
  size_t Large(const std::string& text) { return text.size(); }
  std::string LargeEnd(const std::string& text) {
    const auto took = std::chrono::steady_clock::now() - started_;
    stop_ = true;
    if (watcher_.joinable()) watcher_.join();
    arrivals().Note("large_stall_ms", static_cast<double>(longestNs_) / 1e6);
    arrivals().Note("large_stall_at_ms", static_cast<double>(longestAtNs_) / 1e6);
    arrivals().Note("large_post_ms", std::chrono::duration<double, std::milli>(took).count());
    return greet("LargeEnd", text);
  }
  std::string Fail(const std::string& text) {
    std::fprintf(stderr, "application page: %s\n", text.c_str());
    finish(1);
    return {};
  }
  std::string Done(const std::string&) {
    finish(0);
    return {};
  }

 private:
  static std::string greet(const std::string& phase, const std::string& text) {
    arrivals().Arrive(phase);
    return "Hello, " + text + "!";
  }
  // The figures go out and the process ends here: the run is over and nothing else is measured.
  static void finish(int code) {
    std::fputs(arrivals().Report().c_str(), stdout);
    tolvy::base::Exit(code);
  }

  std::thread watcher_;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> longestNs_{0}, longestAtNs_{0};
  std::chrono::steady_clock::time_point started_;
};
TOLVY_SERVICE(EngineBenchService, Ready, Warm, Seq, Burst, Echo, LargeStart, Large, LargeEnd, Fail, Done);

}  // namespace

int main(int argc, char** argv) {
  using namespace tolvy;
  static const base::EmbedFS page = embedded::engine_bench_page();
  application::App* app = application::New({
      .Name = "Engine Bench",
      .Services = {application::NewService(std::make_shared<EngineBenchService>())},
      // TOLVY_BENCH_LOG=1 shows the application's log, to find out why a run did not finish.
      .Logger = std::getenv("TOLVY_BENCH_LOG") == nullptr
                    ? base::slog::DiscardLogger()
                    : std::make_shared<base::slog::Logger>(base::slog::NewTextHandler(
                          base::slog::StderrWriter(), {.Level = base::slog::Level::Debug})),
      .Assets = {.Handler = internal::assetserver::NewAssetFileServer(page)},
  });
  app->Window.NewWithOptions({
      .Title = "engine bench",
      .Width = 1024,
      .Height = 768,
      .URL = "/index.html" + std::string(argc > 1 ? argv[1] : ""),
  });
  if (base::Error err = app->Run()) {
    std::fprintf(stderr, "%s\n", err.Message().c_str());
    return 1;
  }
  return 0;
}

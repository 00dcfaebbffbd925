// Window methods through the asset chain: Window.Name (answered without the main thread) and Window.Size
// (one hop to the main thread), beside a Greet call and one InvokeSync round trip in the same run. Goals:
// Name at most 1.5x Greet (greet_ratio <= 1.5); Size at most 1.25x Greet plus the round trip
// (size_goal <= 1.25).
#include <benchmark/benchmark.h>

#include <thread>

#include "bench/baseline.hpp"
#include "bench/greet_app.hpp"
#include "tolvy/application/app/main_thread.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/internal/assetserver/assetserver.hpp"
#include "tolvy/toolkit/driver/driver.hpp"
#include "tolvy/toolkit/runloop.hpp"

namespace tolvy::bench {
namespace {

// A page of the window "bench" calling one window method, with a fresh body each time.
class WindowCaller {
 public:
  WindowCaller(application::App* app, int method)
      : app_(app), body_(R"({"object":6,"method":)" + std::to_string(method) + "}") {
    template_ = base::http::NewRequest(base::Background(), "POST", "tolvy://localhost/tolvy/runtime").Value();
    template_.Header.Set("X-Tolvy-Window-Name", "bench");
  }
  bool Call() {
    base::http::Request req = template_;
    req.Body = std::make_shared<base::http::StringBody>(body_);
    req.ContentLength = static_cast<int64_t>(body_.size());
    DiscardingWriter w;
    app_->assetServer()->ServeHTTP(w, req);
    return w.Status() == 200;
  }

 private:
  application::App* app_;
  std::string body_;
  base::http::Request template_;
};

void WindowNameAndSize(benchmark::State& state) {
  application::App* app = GreetApp();
  // The product's own window answers: its operations hop to the main thread, which must run the loop; the
  // rounds run on a worker.
  std::thread worker([&state, app] {
    auto window = app->Window.NewWithOptions({.Name = "bench", .Width = 800, .Height = 600});
    if (!toolkit::Driver::WaitFor([&] { return window->NativeWindow() != nullptr; })) {
      state.SkipWithError("the window did not open");
      toolkit::StopMain();
      return;
    }
    ChainCaller greet(app, "bench-window");
    WindowCaller name(app, 18), size(app, 37);
    bool failed = !greet.Call() || !name.Call() || !size.Call();
    int64_t sum = 0;
    auto round = [&failed](auto& caller) {
      return [&caller, &failed](int n) {
        return TimeOps(n, [&] { failed = !caller.Call() || failed; });
      };
    };
    auto invoke = [&](int n) {
      return TimeOps(n, [&] { sum = application::InvokeSyncWithResult([&] { return sum + 1; }); });
    };
    if (!failed) {
      RunAgainstBaselines(state, 256, round(name), {{"greet", round(greet)}, {"size", round(size)}, {"invoke", invoke}});
    }
    if (failed) state.SkipWithError("a call failed");
    auto& c = state.counters;
    if (c.count("size_ns") && c.count("greet_ns") && c.count("invoke_ns")) {
      c["size_goal"] = c["size_ns"].value / (c["greet_ns"].value + c["invoke_ns"].value);
    }
    benchmark::DoNotOptimize(sum);
    window->Close();
    toolkit::StopMain();
  });
  toolkit::RunMain();
  worker.join();
}
BENCHMARK(WindowNameAndSize)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tolvy::bench

// A file drag over a window: one drag-over update that goes through, from the native entry to the window's
// web view, beside formatting the same script with {fmt} and looking the window up by its ID, in the same
// run. Goal: at most the baseline (ratio <= 1).
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <thread>

#include "bench/baseline.hpp"
#include "bench/greet_app.hpp"
#include "tolvy/application/app/main_thread.hpp"
#include "tolvy/application/windows/webview_drag_darwin_native.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/toolkit/driver/driver.hpp"
#include "tolvy/toolkit/runloop.hpp"

namespace tolvy::bench {
namespace {

void DragOverUpdate(benchmark::State& state) {
  application::App* app = GreetApp();
  // Without a throttle timer every move of 5 points or more is sent at once, so each update measured is one
  // that reaches the page.
  application::native::setDragTimerSource(
      [](std::chrono::milliseconds, const std::function<void()>&) -> std::shared_ptr<base::Timer> { return nullptr; });
  // The drag entries run on the main thread, which runs the loop; the rounds are posted from a worker.
  std::thread worker([&state, app] {
    auto window = app->Window.NewWithOptions({.Name = "drag", .Width = 800, .Height = 600, .EnableFileDrop = true});
    if (!toolkit::Driver::WaitFor([&] { return window->NativeWindow() != nullptr; })) {
      state.SkipWithError("the window did not open");
      toolkit::StopMain();
      return;
    }
    const uint32_t id = window->ID();
    size_t sink = 0;
    auto update = [id](int n) {
      return application::InvokeSyncWithResult([&] {
        int x = 0;
        return TimeOps(n, [&] {
          x = x == 0 ? 10 : 0;  // a move of 10: sent at once
          application::native::macosOnDragOver(id, x, 40);
        });
      });
    };
    auto formatted = [&sink, app, id](int n) {
      return application::InvokeSyncWithResult([&] {
        int x = 0;
        return TimeOps(n, [&] {
          x = x == 0 ? 10 : 0;
          std::string script = fmt::format("window._tolvy.handleDragOver({},{})", x, 40);
          sink += script.size() + (app->Window.GetByID(id) != nullptr ? 1 : 0);
        });
      });
    };
    // Steady state: the page's script record reaches its full size once (its first touch of fresh memory
    // is a one-off per web view), and the window is cached.
    update(40000);
    RunAgainstBaselines(state, 256, update, {{"fmt_lookup", formatted}});
    benchmark::DoNotOptimize(sink);
    application::native::clearWindowDragCache(id);
    window->Close();
    toolkit::StopMain();
  });
  toolkit::RunMain();
  worker.join();
  application::native::setDragTimerSource(nullptr);
}
BENCHMARK(DragOverUpdate)->UseManualTime()->Iterations(200)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace tolvy::bench

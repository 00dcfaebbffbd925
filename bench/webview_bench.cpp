// The web-view hop: a page's Greet call from the toolkit web view (the Driver's page request) through the
// native scheme handler, the request queue, its task, the asset chain, the transport, the processor and
// the binding, to the last byte of the reply streamed back through the scheme task; beside the same call
// through the in-process chain alone (asset server, transport, processor, binding), measured in the same
// run. chain_ratio is the cost of the whole road over the chain alone; goal: at most 2. A call that finds
// other requests waiting crosses threads four times (to the main thread, to the request loop, to the
// request's task, back to the page); a lone call, as here, three times, since the loop serves the last
// request it takes on its own task. handoffs_ratio compares it with four bare condition-variable handoffs
// between threads, the floor of the longer road; main_trip is one round trip through the main thread's loop;
// road is the lone call's three crossings with no work between them (page to the main thread's loop, to a
// pool task, back to the page): road_ratio is the call over the crossings it cannot do without.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/baseline.hpp"
#include "bench/greet_app.hpp"
#include "tolvy/application/windows/webview_handlers_darwin_native.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/base/go.hpp"
#include "tolvy/toolkit/driver/driver.hpp"
#include "tolvy/toolkit/runloop.hpp"

namespace tolvy::bench {
namespace {

// A page of a registered window: a toolkit web view that reports to the back end with the window's ID.
class benchPage {
 public:
  explicit benchPage(application::App* app) {
    auto window = application::NewWindow({.Name = "bench"});
    app->Window.Add(window);
    view_ = toolkit::Driver::OnMain([id = window->ID()] {
      auto view = toolkit::MakeWebView({}, {});
      application::native::attachWebviewHandlers(*view, id);
      return view;
    });
  }
  ~benchPage() {
    toolkit::Driver::OnMain([&] { view_.reset(); });
  }

  // One Greet call from the page, to the last byte of its reply.
  bool Call(const std::shared_ptr<const std::string>& body) {
    auto task = toolkit::Driver::Request(*view_, {.URL = "tolvy://localhost/tolvy/runtime",
                                                  .HTTPMethod = "POST",
                                                  .HTTPHeaderFields = {{"Content-Type", "application/json"}},
                                                  .HTTPBody = body});
    return task->WaitDone() && task->GetState() == toolkit::URLSchemeTask::State::Finished &&
           task->ReceivedData() == "Hello, Bob!";
  }

 private:
  std::shared_ptr<toolkit::WebView> view_;
};

// Runs rounds on a worker while the main thread runs the loop that the page's requests start on.
void withMainLoop(const std::function<void()>& rounds) {
  std::thread worker([&] {
    rounds();
    toolkit::StopMain();
  });
  toolkit::RunMain();
  worker.join();
}

void WebViewGreetCall(benchmark::State& state) {
  application::App* app = GreetApp();
  withMainLoop([&] {
    benchPage page(app);
    ChainCaller chain(app, "chain-1");
    auto body = std::make_shared<const std::string>(GreetBody("page-1"));
    if (!page.Call(body) || !chain.Call()) return state.SkipWithError("the Greet call failed");
    std::atomic<int> failures{0};
    auto subject = [&](int n) { return TimeOps(n, [&] { failures += page.Call(body) ? 0 : 1; }); };
    auto inProcess = [&](int n) { return TimeOps(n, [&] { benchmark::DoNotOptimize(chain.Call()); }); };
    EchoThread echo;
    int64_t token = 0;
    auto handoffs = [&](int n) { return TimeOps(n, [&] { token = echo.Call(echo.Call(token)); }); };
    // Hands `send` a signal to pass on and waits until something has called it.
    std::mutex mu;
    std::condition_variable cv;
    auto trip = [&](auto send) {
      bool done = false;
      send([&] {
        std::lock_guard lock(mu);
        done = true;
        cv.notify_one();
      });
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return done; });
    };
    // A round trip through the main thread's loop: the part of the road that a condition variable does
    // not stand for.
    auto mainTrip = [&](int n) {
      return TimeOps(n, [&] { trip([](auto signal) { toolkit::PostToMain(signal); }); });
    };
    // The lone call's three crossings with nothing done on the way: to the main thread's loop, from there
    // to a pool task, from that task back to the waiting page. Its threads land on the CPUs the way the
    // call's own do, which the handoffs between two threads need not (a scheduler may keep such a pair on
    // one CPU, where each handoff is a local switch).
    auto road = [&](int n) {
      return TimeOps(n, [&] { trip([](auto signal) { toolkit::PostToMain([signal] { base::Go(signal); }); }); });
    };
    RunAgainstBaselines(state, 128, subject,
                        {{"chain", inProcess}, {"handoffs", handoffs}, {"main_trip", mainTrip}, {"road", road}});
    benchmark::DoNotOptimize(token);
    if (failures > 0) state.SkipWithError("a Greet call through the web view failed");
  });
}
BENCHMARK(WebViewGreetCall)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

// Eight pages calling at once, against eight callers of the in-process chain at once and against one page
// alone.
void WebViewGreetCallEightCallers(benchmark::State& state) {
  application::App* app = GreetApp();
  withMainLoop([&] {
    benchPage page(app);
    std::vector<std::shared_ptr<const std::string>> bodies;
    std::vector<std::unique_ptr<ChainCaller>> chains;
    for (int i = 0; i < ConcurrentRounds::kCallers; ++i) {
      bodies.push_back(std::make_shared<const std::string>(GreetBody("page-" + std::to_string(i))));
      chains.push_back(std::make_unique<ChainCaller>(app, "chain-" + std::to_string(i)));
    }
    auto aloneBody = std::make_shared<const std::string>(GreetBody("page-alone"));
    std::atomic<int> failures{0};
    const std::function<void(int)> viaPage = [&](int i) {
      if (!page.Call(bodies[static_cast<size_t>(i)])) ++failures;
    };
    const std::function<void(int)> viaChain = [&](int i) {
      if (!chains[static_cast<size_t>(i)]->Call()) ++failures;
    };
    ConcurrentRounds rounds;
    auto eight = [&](int n) { return rounds.Round(n, viaPage); };
    auto chainEight = [&](int n) { return rounds.Round(n, viaChain); };
    auto one = [&](int n) { return TimeOps(n, [&] { failures += page.Call(aloneBody) ? 0 : 1; }); };
    RunAgainstBaselines(state, 64, eight, {{"chain", chainEight}, {"one_page", one}});
    if (failures > 0) state.SkipWithError("a concurrent Greet call failed");
  });
}
BENCHMARK(WebViewGreetCallEightCallers)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tolvy::bench

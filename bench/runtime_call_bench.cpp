// A page's call of main.GreetService.Greet through the whole back-end path (asset chain, runtime
// transport, message processor, binding) against the cost of just parsing the same request body and
// writing the reply with the JSON library. Goals: one call at most 8x that baseline (json_ratio <= 8);
// eight concurrent callers at least 4x the calls per second of one (speedup >= 4).
#include <benchmark/benchmark.h>

#include <atomic>
#include <barrier>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/baseline.hpp"
#include "tolvy/application/app.hpp"
#include "tolvy/base/http/request.hpp"
#include "tolvy/base/json.hpp"
#include "tolvy/base/slog/handler.hpp"
#include "tolvy/internal/assetserver/assetserver.hpp"
#include "tolvy/toolkit/driver.hpp"

namespace {

class GreetService {
 public:
  std::string Greet(const std::string& name) { return "Hello, " + (name.empty() ? "World" : name) + "!"; }
};
TOLVY_SERVICE(GreetService, Greet);

}  // namespace

namespace tolvy::bench {
namespace {

// Keeps the status and drops the body, as a scheme task that hands bytes to the web view would.
class discardingWriter final : public base::http::ResponseWriter {
 public:
  base::http::Header& Header() override { return header_; }
  base::Result<size_t> Write(std::string_view data) override {
    if (status_ == 0) WriteHeader(200);
    benchmark::DoNotOptimize(data.data());
    return data.size();
  }
  void WriteHeader(int status) override {
    if (status_ == 0) status_ = status;
  }
  int status() const { return status_; }

 private:
  base::http::Header header_;
  int status_ = 0;
};

std::string greetBody(const std::string& callID) {
  return R"({"object":0,"method":0,"args":{"call-id":")" + callID +
         R"(","methodName":"main.GreetService.Greet","args":["Bob"]}})";
}

// The application, run once so that its services are bound; calls do not need the loop afterwards.
application::App* benchApp() {
  static application::App* app = [] {
    auto quiet = std::make_shared<base::slog::Logger>(std::make_shared<base::slog::DiscardHandler>());
    application::App* a = application::New({
        .Services = {application::NewService(std::make_shared<GreetService>())},
        .Logger = quiet,
    });
    std::thread os([] {
      toolkit::Driver::OnMain([] {});
      toolkit::Driver::StopLoop();
    });
    (void)a->Run();
    os.join();
    return a;
  }();
  return app;
}

// One caller's requests, each with a fresh body under the caller's own call ID.
class caller {
 public:
  caller(application::App* app, const std::string& callID) : app_(app), body_(greetBody(callID)) {
    // Each caller's requests carry a context of their own, as requests from different pages do.
    auto [ctx, cancel] = base::WithCancel(base::Background());
    cancel_ = cancel;
    auto req = base::http::NewRequest(ctx, "POST", "tolvy://localhost/tolvy/runtime");
    template_ = std::move(req).Value();
  }
  bool call() {
    base::http::Request req = template_;
    req.Body = std::make_shared<base::http::StringBody>(body_);
    req.ContentLength = static_cast<int64_t>(body_.size());
    discardingWriter w;
    app_->assetServer()->ServeHTTP(w, req);
    return w.status() == 200;
  }

 private:
  application::App* app_;
  std::string body_;
  base::CancelFunc cancel_;
  base::http::Request template_;
};

// Parse the body and write the reply, nothing else.
double parseAndReply(int n, const std::string& body) {
  return TimeOps(n, [&] {
    base::Result<base::JSON> parsed = base::json::Parse<base::JSON>(body);
    const std::string& name = (*parsed)["args"]["args"][0].get_ref<const std::string&>();
    discardingWriter w;
    w.Header().Set("Content-Type", "text/plain");
    w.WriteHeader(200);
    (void)w.Write("Hello, " + name + "!");
  });
}

void GreetCall(benchmark::State& state) {
  application::App* app = benchApp();
  caller one(app, "bench-1");
  if (!one.call()) return state.SkipWithError("the Greet call failed");
  const std::string body = greetBody("bench-1");
  auto subject = [&](int n) { return TimeOps(n, [&] { benchmark::DoNotOptimize(one.call()); }); };
  auto json = [&](int n) { return parseAndReply(n, body); };
  RunAgainstBaselines(state, 256, subject, {{"json", json}});
}
BENCHMARK(GreetCall)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

// Runs fn(caller index) n times on each of kCallers threads at once; returns the wall time of a round
// scaled to n operations (the time per operation at that concurrency, times n).
class concurrentRounds {
 public:
  static constexpr int kCallers = 8;

  concurrentRounds() : start_(kCallers + 1), done_(kCallers + 1) {
    for (int i = 0; i < kCallers; ++i) {
      threads_.emplace_back([this, i] {
        for (;;) {
          start_.arrive_and_wait();
          if (stop_) return;
          for (int k = 0; k < n_; ++k) (*fn_)(i);
          done_.arrive_and_wait();
        }
      });
    }
  }
  ~concurrentRounds() {
    stop_ = true;
    start_.arrive_and_wait();
    for (auto& t : threads_) t.join();
  }
  double round(int n, const std::function<void(int)>& fn) {
    n_ = n;
    fn_ = &fn;
    const auto t0 = std::chrono::steady_clock::now();
    start_.arrive_and_wait();
    done_.arrive_and_wait();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kCallers;
  }

 private:
  // Written before a round starts; the barrier orders them for the callers.
  int n_ = 0;
  const std::function<void(int)>* fn_ = nullptr;
  bool stop_ = false;
  std::barrier<> start_, done_;
  std::vector<std::thread> threads_;
};

// Eight callers at once against one caller alone. The same pair is measured for the parse-and-reply
// baseline, whose speedup is what this machine allows at the moment (other processes share its cores).
void GreetCallEightCallers(benchmark::State& state) {
  application::App* app = benchApp();
  std::vector<std::unique_ptr<caller>> callers;
  for (int i = 0; i < concurrentRounds::kCallers; ++i) {
    callers.push_back(std::make_unique<caller>(app, "bench-" + std::to_string(i)));
  }
  caller alone(app, "bench-alone");
  const std::string body = greetBody("bench-1");

  std::atomic<int> failures{0};
  const std::function<void(int)> greet = [&](int i) {
    if (!callers[static_cast<size_t>(i)]->call()) ++failures;
  };
  const std::function<void(int)> json = [&](int) { parseAndReply(1, body); };
  concurrentRounds rounds;
  auto eight = [&](int n) { return rounds.round(n, greet); };
  auto one = [&](int n) { return TimeOps(n, [&] { benchmark::DoNotOptimize(alone.call()); }); };
  auto jsonEight = [&](int n) { return rounds.round(n, json); };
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

/*
 * Starts one application for the whole process and gives benchmarks a way to call its runtime
 * endpoint. GreetApp builds it with the greet and payload services, and ChainCaller replays a
 * prepared POST with a Greet body through the asset server. DiscardingWriter keeps only the
 * status. ConcurrentRounds parks kCallers threads on two barriers, so each Round releases them
 * together and waits until all have finished.
 */
#include "bench/greet_app.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

#include "tolvy/base/slog/handler.hpp"
#include "tolvy/internal/assetserver/assetserver.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace {

class GreetService {
 public:
  // An empty name yields "Hello, World!"; "Bob" yields "Hello, Bob!".
  std::string Greet(const std::string& name) { return "Hello, " + (name.empty() ? "World" : name) + "!"; }
};
TOLVY_SERVICE(GreetService, Greet);

// Large arguments and results: a text handed back as it came, and a map that is only counted.
class PayloadService {
 public:
  std::string Echo(std::string text) { return text; }
  size_t Keys(const std::map<std::string, int>& values) { return values.size(); }
};
TOLVY_SERVICE(PayloadService, Echo, Keys);

}  // namespace

namespace tolvy::bench {

application::App* GreetApp() {
  // A static local initialised by a lambda runs once, even when benchmarks call GreetApp from
  // several threads.
  static application::App* app = [] {
    auto quiet = base::slog::DiscardLogger();
    application::App* a = application::New({
        .Services = {application::NewService(std::make_shared<GreetService>()),
                     application::NewService(std::make_shared<PayloadService>())},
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

std::string GreetBody(const std::string& callID) {
  return R"({"object":0,"method":0,"args":{"call-id":")" + callID +
         R"(","methodName":"main.GreetService.Greet","args":["Bob"]}})";
}

base::Result<size_t> DiscardingWriter::Write(std::string_view data) {
  // WriteHeader keeps only the first status, so a body written without a status counts as 200.
  if (status_ == 0) WriteHeader(200);
  benchmark::DoNotOptimize(data.data());
  return data.size();
}

ChainCaller::ChainCaller(application::App* app, const std::string& callID) : app_(app), body_(GreetBody(callID)) {
  // Each caller's requests carry a context of their own, as requests from different pages do.
  auto [ctx, cancel] = base::WithCancel(base::Background());
  cancel_ = cancel;
  auto req = base::http::NewRequest(ctx, "POST", "tolvy://localhost/tolvy/runtime");
  template_ = std::move(req).Value();
}

bool ChainCaller::Call() {
  // Each call copies the template so the body set below never touches it. Every call from this
  // caller shares its context.
  base::http::Request req = template_;
  req.Body = std::make_shared<base::http::StringBody>(body_);
  req.ContentLength = static_cast<int64_t>(body_.size());
  DiscardingWriter w;
  app_->assetServer()->ServeHTTP(w, req);
  return w.Status() == 200;
}

// Each barrier counts kCallers workers plus the one thread that calls Round or the destructor.
ConcurrentRounds::ConcurrentRounds() : start_(kCallers + 1), done_(kCallers + 1) {
  for (int i = 0; i < kCallers; ++i) {
    threads_.emplace_back([this, i] {
      for (;;) {
        start_.arrive_and_wait();
        // stop_ is checked only after the start barrier, so the destructor sets it and then
        // arrives to release every worker into return.
        if (stop_) return;
        for (int k = 0; k < n_; ++k) (*fn_)(i);
        done_.arrive_and_wait();
      }
    });
  }
}

ConcurrentRounds::~ConcurrentRounds() {
  stop_ = true;
  start_.arrive_and_wait();
  for (auto& t : threads_) t.join();
}

double ConcurrentRounds::Round(int n, const std::function<void(int)>& fn) {
  n_ = n;
  fn_ = &fn;
  const auto t0 = std::chrono::steady_clock::now();
  start_.arrive_and_wait();
  done_.arrive_and_wait();
  // Dividing by kCallers gives the time per operation times n. For example, 8 threads each making
  // 100 calls in 0.8 ms yields 0.1 ms.
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kCallers;
}

}  // namespace tolvy::bench

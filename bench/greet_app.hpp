// The Greet application shared by the runtime-call benchmarks: one per process, since an application runs
// once. Its GreetService is bound as main.GreetService.Greet.
#pragma once

#include <barrier>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tolvy/application/app/app.hpp"
#include "tolvy/base/http/handler.hpp"
#include "tolvy/base/http/request.hpp"

namespace tolvy::bench {

// The application, run once so that its services are bound (main.GreetService.Greet, and
// main.PayloadService.Echo and .Keys for large payloads) and its dispatch loops run; calls need neither
// its run nor the main loop afterwards, except where the main thread is on their way.
application::App* GreetApp();

// A call of main.GreetService.Greet with "Bob", under callID.
std::string GreetBody(const std::string& callID);

// Keeps the status and drops the body, as a scheme task that hands bytes to the web view would.
class DiscardingWriter final : public base::http::ResponseWriter {
 public:
  base::http::Header& Header() override { return header_; }
  base::Result<size_t> Write(std::string_view data) override;
  void WriteHeader(int status) override {
    if (status_ == 0) status_ = status;
  }
  int Status() const { return status_; }

 private:
  base::http::Header header_;
  int status_ = 0;
};

// One caller of the in-process chain (asset server, transport, processor, binding), each call with a fresh
// body under the caller's own call ID.
class ChainCaller {
 public:
  ChainCaller(application::App* app, const std::string& callID);
  bool Call();

 private:
  application::App* app_;
  std::string body_;
  base::CancelFunc cancel_;
  base::http::Request template_;
};

// Runs fn(caller index) n times on each of kCallers threads at once; Round returns the wall time of a
// round scaled to n operations (the time per operation at that concurrency, times n).
class ConcurrentRounds {
 public:
  static constexpr int kCallers = 8;

  ConcurrentRounds();
  ~ConcurrentRounds();
  double Round(int n, const std::function<void(int)>& fn);

 private:
  // Written before a round starts; the barrier orders them for the callers.
  int n_ = 0;
  const std::function<void(int)>* fn_ = nullptr;
  bool stop_ = false;
  std::barrier<> start_, done_;
  std::vector<std::thread> threads_;
};

}  // namespace tolvy::bench

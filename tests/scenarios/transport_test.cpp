// How New puts a transport to work: started with the message processor, its middleware or its own asset
// serving, its role as the carrier of events, and its stop as the first shutdown task.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/runtime/message_processor.hpp"
#include "tolvy/application/runtime/transport.hpp"
#include "tolvy/base/http/recorder.hpp"
#include "tolvy/internal/assetserver/assetserver.hpp"
#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::application {
namespace {

using toolkit::Driver;

// Shared log of what the transport and the shutdown hooks did, in order. The mutex guards it
// because entries also arrive from threads other than the test's, such as the event dispatch that
// the first test has to wait for.
std::mutex orderLock;
std::vector<std::string> order;

void record(std::string entry) {
  std::lock_guard lock(orderLock);
  order.push_back(std::move(entry));
}

// Joins the entries with "; " after each one, so the entries start and event ping give "start;
// event ping; ". Nothing clears the log, so each comparison sees every entry recorded so far in
// the process.
std::string recorded() {
  std::lock_guard lock(orderLock);
  std::string line;
  for (const auto& entry : order) line += entry + "; ";
  return line;
}

// A transport that serves the assets itself and carries events to pages.
class ownTransport final : public AssetServerTransport, public TolvyEventListener {
 public:
  // Each error is handed back by Start, Stop and ServeAssets in that order. The nullptr defaults
  // make all three succeed, and the death tests pass an error to make one of them fail.
  explicit ownTransport(base::Error startError = nullptr, base::Error stopError = nullptr,
                        base::Error serveError = nullptr)
      : startError_(std::move(startError)), stopError_(std::move(stopError)), serveError_(std::move(serveError)) {}

  std::string JSClient() override { return "/* own */"; }
  // Keeps the processor so the test can call it directly. It records "start" before returning the
  // configured error, so a failing start still shows in the log.
  base::Error Start(const base::Context&, std::shared_ptr<MessageProcessor> processor) override {
    processor_ = std::move(processor);
    record("start");
    return startError_;
  }
  base::Error Stop() override {
    record("transport stop");
    return stopError_;
  }
  // Keeps the handler it is given, so the test can check that New hands over the application's own
  // asset server.
  base::Error ServeAssets(base::http::HandlerPtr handler) override {
    assets_ = std::move(handler);
    return serveError_;
  }
  // Records "event <name>", which is how the test sees app->Event.Emit arrive at the transport.
  void DispatchTolvyEvent(const std::shared_ptr<const CustomEvent>& event) override { record("event " + event->Name); }

  // Public so the test can read what New handed over.
  std::shared_ptr<MessageProcessor> processor_;
  base::http::HandlerPtr assets_;

 private:
  base::Error startError_, stopError_, serveError_;
};

TEST(TransportScenario, ACustomTransportIsStartedHandedTheAssetsAndCarriesEvents) {
  auto transport = std::make_shared<ownTransport>();
  App* app = New({.Transport = transport});
  // Exactly one entry: New started the transport once and nothing else was recorded yet.
  EXPECT_EQ(recorded(), "start; ");
  ASSERT_NE(transport->processor_, nullptr);
  EXPECT_EQ(transport->assets_, app->assetServer());

  // The processor it was given executes calls; the HTTP transport's endpoint is not in the chain.
  auto args = std::make_shared<Args>();
  // The arguments have a method name but no call-id, so the processor rejects them with the
  // message checked below. This shows the processor is live without going through HTTP.
  args->UnmarshalJSON(R"({"methodName":"x"})");
  base::Result<RuntimeResult> result =
      transport->processor_->HandleRuntimeCallWithIDs(base::Background(), RuntimeRequest{.Args = args});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.Err().Message(), "Invalid binding call: missing argument 'call-id'");
  auto req = base::http::NewRequest(base::Background(), "POST", "/tolvy/runtime",
                                    std::make_shared<base::http::StringBody>(R"({"object":0,"method":0})"));
  ASSERT_TRUE(req.Ok());
  base::http::ResponseRecorder rec;
  app->assetServer()->ServeHTTP(rec, *req);
  EXPECT_NE(rec.Code(), 422);

  app->Event.Emit("ping");
  // Events reach the transport asynchronously, so the test waits. On a timeout it prints the log.
  EXPECT_TRUE(Driver::WaitFor([] { return recorded() == "start; event ping; "; })) << recorded();
}

TEST(TransportScenarioDeathTest, StoppingTheTransportIsTheFirstShutdownTaskAndItsFailureIsReported) {
  // The child process passes only if Run ends it with status 0, because returning from Run would
  // reach _Exit(3). The expected stderr shows the order: the transport stops first, its failure
  // goes to ErrorHandler wrapped as "failed to stop custom transport", then OnShutdown runs, and
  // PostShutdown prints the whole log last.
  EXPECT_EXIT(
      {
        App* app = New({
            .OnShutdown = [] { record("option"); },
            .PostShutdown = [] { std::fprintf(stderr, "clean-up: %s\n", recorded().c_str()); },
            .ErrorHandler = [](const base::Error& err) { record("error: " + err.Message()); },
            .Transport = std::make_shared<ownTransport>(nullptr, base::NewError("stuck")),
        });
        std::thread([] {
          // This waits for an empty task on the main thread before asking to quit, so that the
          // quit request comes after Run's main loop is serving.
          Driver::OnMain([] {});
          Driver::RequestQuit();
        }).detach();
        app->Run();
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0),
      "clean-up: start; transport stop; error: failed to stop custom transport: stuck; option; ");
}

// A failed Start ends New with exit status 1 and the wrapped message.
TEST(TransportScenarioDeathTest, ATransportThatCannotStartOrServeTheAssetsIsFatal) {
  EXPECT_EXIT(New({.Transport = std::make_shared<ownTransport>(base::NewError("no port"))}),
              ::testing::ExitedWithCode(1), "failed to start custom transport: no port");
  // Here Start succeeds and only ServeAssets fails, which is just as fatal and has a message of
  // its own.
  EXPECT_EXIT(New({.Transport = std::make_shared<ownTransport>(nullptr, nullptr, base::NewError("read-only"))}),
              ::testing::ExitedWithCode(1), "failed to configure transport for serving assets: read-only");
}

}  // namespace
}  // namespace tolvy::application

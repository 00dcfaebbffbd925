// Services started by a whole application: order, failure, binding, routes and shutdown.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/quit.hpp"
#include "tolvy/base/http/recorder.hpp"
#include "tolvy/internal/assetserver/assetserver.hpp"
#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace {

namespace base = tolvy::base;
using tolvy::application::ServiceOptions;

// What happened, in order, across threads.
class Journal {
 public:
  // The lock gives entries from different threads a single order.
  void Add(std::string entry) {
    std::lock_guard lock(mu_);
    entries_.push_back(std::move(entry));
  }
  // Returns a copy taken under the lock, so callers can read it while services keep adding.
  std::vector<std::string> Entries() {
    std::lock_guard lock(mu_);
    return entries_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> entries_;
};

// A function-local static, created on first use and shared by every Recorded service in the
// process.
Journal& journal() {
  static Journal j;
  return j;
}

// A service that records its start-up and shutdown and fails them on request.
class Recorded {
 public:
  // Null errors mean that start-up and shutdown succeed.
  explicit Recorded(std::string name, base::Error startError = nullptr, base::Error stopError = nullptr)
      : name_(std::move(name)), startError_(std::move(startError)), stopError_(std::move(stopError)) {}
  std::string ServiceName() const { return name_; }
  base::Error ServiceStartup(const base::Context& ctx, const ServiceOptions&) {
    // A start whose context is already cancelled is marked as such in the journal.
    journal().Add("start " + name_ + (ctx.Done() ? " (cancelled)" : ""));
    return startError_;
  }
  base::Error ServiceShutdown() {
    journal().Add("stop " + name_);
    return stopError_;
  }

 private:
  std::string name_;
  base::Error startError_;
  base::Error stopError_;
};
TOLVY_SERVICE(Recorded);

class GreetService {
 public:
  std::string Greet(const std::string& name) { return "Hello " + name + "!"; }
};
TOLVY_SERVICE(GreetService, Greet);

class Web {
 public:
  // The path it sees, "/x" for "/web/x", shows that the route prefix is removed before the
  // service's handler runs.
  void ServeHTTP(base::http::ResponseWriter& w, base::http::Request& r) {
    (void)w.Write("web saw " + r.Method + " " + r.URL.Path);
  }
};
TOLVY_SERVICE(Web);

}  // namespace

namespace tolvy::application {
namespace {

using toolkit::Driver;

// Asked on the main thread, which answers once its loop runs.
bool loopRunning() {
  // The lambda runs on the main thread and its result is returned to the caller.
  return Driver::OnMain([] { return toolkit::Application::Shared().IsRunning(); });
}

Service recorded(std::string name, base::Error startError = nullptr, base::Error stopError = nullptr) {
  return NewService(std::make_shared<Recorded>(std::move(name), std::move(startError), std::move(stopError)));
}

// B fails, so C never starts and only A, which did start, is stopped. The error wraps its cause so
// that Is matches it, the app's context is done, and a second Run is refused.
TEST(ServicesScenario, AServiceThatFailsToStartEndsTheRunAndThoseStartedShutDown) {
  const base::Error cause = base::NewError("no database");
  App* app = New({.Services = {recorded("A"), recorded("B", cause), recorded("C")}});
  base::Error err = app->Run();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "error starting service 'B': no database");
  EXPECT_TRUE(base::Is(err, cause));
  EXPECT_EQ(journal().Entries(), (std::vector<std::string>{"start A", "start B", "stop A"}));
  EXPECT_TRUE(app->Context().Done());
  EXPECT_EQ(app->Run().Message(), "application is running or a previous run has failed");
}

TEST(ServicesScenario, AServiceThatCannotBeBoundEndsTheRun) {
  // A GreetService passed by value cannot have its methods bound, which fails its start after A
  // has started, so A is stopped.
  App* app = New({.Services = {recorded("A"), NewService(GreetService{})}});
  base::Error err = app->Run();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(),
            "error starting service 'main.GreetService': cannot bind service methods: main.GreetService is a named "
            "type, not a pointer to named type");
  EXPECT_EQ(journal().Entries(), (std::vector<std::string>{"start A", "stop A"}));
}

TEST(ServicesScenario, RunningServicesAreBoundAndShutDownInReverseOrderOnce) {
  std::mutex mu;
  std::vector<std::string> errors;
  App* app = New({
      .Services = {recorded("A"), NewService(std::make_shared<GreetService>()),
                   recorded("C", nullptr, base::NewError("disk full"))},
      .ErrorHandler =
          [&](const base::Error& e) {
            std::lock_guard lock(mu);
            errors.push_back(e.Message());
          },
  });
  // Registered after New but before Run, D starts last and is stopped first.
  app->RegisterService(recorded("D"));
  tests::RunAppWith(app, [&] {
    ASSERT_TRUE(loopRunning());
    // The bound method is looked up by the name "main.GreetService.Greet" and called with a
    // one-element JSON array.
    const BoundMethod* greet = app->bindings().Get("main.GreetService.Greet");
    ASSERT_NE(greet, nullptr);
    base::JSON args = base::JSON::array({"World"});
    auto result = greet->Method(base::Background(), args.get_ref<const base::JSON::array_t&>());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Values, std::vector<base::JSON>{"Hello World!"});
    // Registering during the run is refused through the ErrorHandler instead of failing the call.
    app->RegisterService(recorded("late"));
  });
  const std::vector<std::string> expected{"start A", "start C", "start D", "stop D", "stop C", "stop A"};
  EXPECT_EQ(journal().Entries(), expected);
  // C's stop error is reported, and shutdown still goes on to stop A.
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "services must be registered before running the application. Service 'late' will not be "
                        "registered.",
                        "error shutting down service 'C': disk full"}));
  // The clean-up's own service shutdown finds nothing left to shut down.
  cleanup();
  // The journal is unchanged after cleanup, so each service was stopped once.
  EXPECT_EQ(journal().Entries(), expected);
}

base::http::ResponseRecorder serve(App* app, std::string_view method, std::string_view target) {
  auto req = base::http::NewRequest(base::Background(), method, target);
  EXPECT_TRUE(req.Ok());
  base::http::ResponseRecorder rec;
  app->assetServer()->ServeHTTP(rec, *req);
  return rec;
}

// Before Run, /web/x falls through to the front-end handler, since routes are mounted as services
// start. During the run, Web gets its own requests, "files" has no HTTP handler and answers 503,
// and a service with no route leaves paths to the front end.
TEST(ServicesScenario, RoutedServicesAreMountedInTheAssetChainWithTheirOwnHandlerOrA503) {
  App* app = New({
      .Services = {NewServiceWithOptions(std::make_shared<Web>(), {.Route = "/web"}),
                   NewServiceWithOptions(std::make_shared<Recorded>("files"), {.Route = "/files"}),
                   recorded("unrouted")},
      .Assets = {.Handler = base::http::HandlerFunc(
                     [](base::http::ResponseWriter& w, base::http::Request&) { (void)w.Write("front end"); })},
  });
  // Routes are mounted as the services start.
  EXPECT_EQ(serve(app, "GET", "/web/x").Body(), "front end");
  tests::RunAppWith(app, [&] {
    ASSERT_TRUE(loopRunning());
    EXPECT_EQ(serve(app, "PUT", "/web/x").Body(), "web saw PUT /x");
    base::http::ResponseRecorder files = serve(app, "GET", "/files/a.txt");
    EXPECT_EQ(files.Code(), 503);
    EXPECT_EQ(files.Body(), "Service 'files' does not handle HTTP requests\n");
    EXPECT_EQ(serve(app, "GET", "/unrouted").Body(), "front end");
  });
}

}  // namespace
}  // namespace tolvy::application

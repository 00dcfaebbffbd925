// The example application driven in-process.
#include "examples/server/example.hpp"

#include <gtest/gtest.h>

#include "examples/server/greet_service.hpp"
#include "tests/support/run_app.hpp"
#include "tests/support/stderr_file.hpp"
#include "tolvy/base/http/recorder.hpp"
#include "tolvy/internal/assetserver/assetserver.hpp"
#include "tolvy/base/http/request.hpp"
#include "tolvy/base/slog/handler.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace {

using tolvy::tests::StderrFile;
using tolvy::toolkit::Driver;

// An empty name falls back to "World" rather than producing "Hello, !".
TEST(GreetServiceTest, GreetsByNameOrTheWorld) {
  GreetService service;
  EXPECT_EQ(service.Greet("Bob"), "Hello, Bob!");
  EXPECT_EQ(service.Greet(""), "Hello, World!");
}

// Each expected line starts with a space because the printer puts a prefix before every message.
// Only the text after that prefix is matched.
TEST(ExampleScenario, PrintsTheBannerAndEveryBroadcastWithItsSender) {
  StderrFile err;
  auto* app = tolvy::application::New(example::Options(tolvy::base::slog::DiscardLogger()));
  example::Start(app);
  std::string banner = err.Text();
  EXPECT_NE(banner.find(" Starting Tolvy application in server mode...\n"), std::string::npos) << banner;
  EXPECT_NE(banner.find(" Server mode would serve at http://localhost:8080\n"), std::string::npos);
  EXPECT_NE(banner.find(" Health check would be at http://localhost:8080/health\n"), std::string::npos);
  EXPECT_NE(banner.find(" Press Ctrl+C to stop\n"), std::string::npos);

  auto event = std::make_shared<tolvy::application::CustomEvent>(
      "broadcast", tolvy::base::JSON{{"message", "Hello from browser!"}}, "window-1");
  // The listener's line may appear only after EmitEvent returns, so the test polls stderr with
  // WaitFor instead of reading it once.
  EXPECT_FALSE(app->Event.EmitEvent(event));
  // The event's JSON data, printed with %v, comes out as map[key:value].
  const std::string want = " Received broadcast from window-1: map[message:Hello from browser!]\n";
  EXPECT_TRUE(Driver::WaitFor([&] { return err.Text().find(want) != std::string::npos; })) << err.Text();
}

// The request goes straight to the asset server with no window or page engine. The root path
// yields the embedded index page, which loads the runtime script.
TEST(ExampleScenario, ServesItsPageAtTheRoot) {
  auto* app = tolvy::application::New(example::Options(tolvy::base::slog::DiscardLogger()));
  auto req = tolvy::base::http::NewRequest(tolvy::base::Background(), "GET", "tolvy://localhost/");
  ASSERT_TRUE(req.Ok());
  tolvy::base::http::ResponseRecorder rec;
  app->assetServer()->ServeHTTP(rec, *req);
  EXPECT_EQ(rec.Code(), 200);
  EXPECT_EQ(rec.SentHeader().Get("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(rec.Body().find("<title>Tolvy Headless Example</title>"), std::string::npos);
  EXPECT_NE(rec.Body().find("\"/tolvy/runtime.js\""), std::string::npos);
}

TEST(ExampleScenario, StartsItsServiceWithTheApplication) {
  auto* app = tolvy::application::New(example::Options(tolvy::base::slog::DiscardLogger()));
  // The binding is looked up while the app runs. Its name carries the "main." prefix of a service
  // declared in the global namespace.
  tolvy::tests::RunAppWith(app, [app] { EXPECT_NE(app->bindings().Get("main.GreetService.Greet"), nullptr); });
}

}  // namespace

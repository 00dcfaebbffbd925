// Runtime calls from the page of the product's own window, end to end in one process with no stand-in
// between the web view and the service: toolkit web view, native scheme handler, request queue and task,
// asset chain, transport, message processor, bound method, and the reply streamed back through the scheme
// task. The page is played through the Driver only.
#include <gtest/gtest.h>

#include "tests/support/page_reply.hpp"
#include "tests/support/product_window.hpp"
#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/runtime/runtime_scripts.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/base/slog/handler.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace {

class GreetService {
 public:
  std::string Greet(const std::string& name) { return "Hello, " + name + "!"; }
};
TOLVY_SERVICE(GreetService, Greet);

}  // namespace

namespace tolvy::application {
namespace {

using tests::ExpectReleasedOnce;
using tests::PageReply;
using tests::ReadReply;
using tests::NativeOf;
using tests::ProductWindow;
using tests::RunAppWith;
using toolkit::URLSchemeTask;

constexpr std::string_view kGreetBody =
    R"({"object":0,"method":0,"args":{"call-id":"c1","methodName":"main.GreetService.Greet","args":["Bob"]}})";

toolkit::URLRequest runtimeCall(std::string body, std::map<std::string, std::string> headers = {}) {
  headers.emplace("Content-Type", "application/json");
  return {.URL = "tolvy://localhost/tolvy/runtime",
          .HTTPMethod = "POST",
          .HTTPHeaderFields = std::move(headers),
          .HTTPBody = std::make_shared<const std::string>(std::move(body))};
}

App* greetApp() {
  return New({.Services = {NewService(std::make_shared<GreetService>())}, .Logger = base::slog::DiscardLogger()});
}

TEST(WebViewCallsScenario, AGreetCallFromThePageStreamsBackThroughTheSchemeTask) {
  App* app = greetApp();
  RunAppWith(app, [&] {
    auto window = app->Window.NewWithOptions({.Name = "main"});
    ProductWindow page = NativeOf(*window);
    ASSERT_TRUE(page.view);
    auto task = page.Fetch(runtimeCall(std::string(kGreetBody)));
    ASSERT_TRUE(task);
    PageReply reply = ReadReply(*task);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.contentType, "text/plain");
    EXPECT_EQ(reply.body, "Hello, Bob!");
    EXPECT_EQ(reply.state, URLSchemeTask::State::Finished);
    ExpectReleasedOnce(*task);
  });
}

TEST(WebViewCallsScenario, ACallInThreePiecesAndACallWhoseBodyStreamsInThreePieces) {
  App* app = greetApp();
  RunAppWith(app, [&] {
    auto window = app->Window.NewWithOptions({});
    ProductWindow page = NativeOf(*window);
    ASSERT_TRUE(page.view);
    const std::string body(kGreetBody);
    const std::string pieces[] = {body.substr(0, 30), body.substr(30, 30), body.substr(60)};

    // Chunked: three requests; the first two are acknowledged, the last one carries the reply.
    for (int index = 0; index < 3; ++index) {
      auto task = page.Fetch(runtimeCall(pieces[index], {{"x-tolvy-chunk-id", "call-7"},
                                                         {"x-tolvy-chunk-index", std::to_string(index)},
                                                         {"x-tolvy-chunk-total", "3"}}));
      PageReply reply = ReadReply(*task);
      EXPECT_EQ(reply.status, 200) << index;
      EXPECT_EQ(reply.body, index == 2 ? "Hello, Bob!" : "") << index;
      ExpectReleasedOnce(*task);
    }

    // Streamed: one request whose body the page writes in three pieces while the back end reads it.
    auto stream = std::make_shared<toolkit::PageBodyStream>();
    toolkit::URLRequest streamed = runtimeCall("");
    streamed.HTTPBody = nullptr;
    streamed.HTTPBodyStream = stream;
    auto task = page.Fetch(std::move(streamed));
    for (const std::string& piece : pieces) stream->Write(piece);
    EXPECT_EQ(task->GetState(), URLSchemeTask::State::Started);  // no end yet: the call waits for it
    stream->End();
    PageReply reply = ReadReply(*task);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "Hello, Bob!");
    ExpectReleasedOnce(*task);
  });
}

TEST(WebViewCallsScenario, TheRuntimeScriptsAreServedAndCustomScriptIsRefused) {
  App* app = greetApp();
  RunAppWith(app, [&] {
    auto window = app->Window.NewWithOptions({});
    ProductWindow page = NativeOf(*window);
    ASSERT_TRUE(page.view);
    struct Case {
      std::string path;
      int status;
      std::string body;
    };
    ASSERT_FALSE(runtimeJS().empty());
    const std::vector<Case> cases{
        {"/tolvy/runtime.js", 200, std::string(runtimeJS())},
        {"/tolvy/transport.js", 200, ""},  // the HTTP transport has no client script
        {"/tolvy/custom.js", 404, "404 page not found\n"},
    };
    for (const Case& c : cases) {
      auto task = page.Fetch({.URL = "tolvy://localhost" + c.path});
      PageReply reply = ReadReply(*task);
      EXPECT_EQ(reply.status, c.status) << c.path;
      EXPECT_EQ(reply.body, c.body) << c.path;
      ExpectReleasedOnce(*task);
    }
  });
}

}  // namespace
}  // namespace tolvy::application

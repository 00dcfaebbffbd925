/*
 * Drives runtimeScriptsMiddleware with a stub transport whose client script is a fixed string, a
 * next handler that counts its calls and answers 204, and a writer whose writes all fail. Checks
 * that runtime.js is served with its length and a JavaScript content type, and that transport.js
 * carries the transport's script. Also checks that near-miss paths fall through and that a failed
 * write is logged without stopping the chain.
 */
#include "tolvy/application/runtime/runtime_scripts.hpp"

#include <gtest/gtest.h>

#include "tolvy/application/app/app.hpp"
#include "tests/support/log_recorder.hpp"
#include "tolvy/application/runtime/transport.hpp"
#include "tolvy/base/http/recorder.hpp"
#include "tolvy/base/http/request.hpp"

namespace tolvy::application {
namespace {

class scriptTransport final : public Transport {
 public:
  // A fixed script lets the test compare the served body exactly.
  std::string JSClient() override { return "window.transport=1;"; }
  base::Error Start(const base::Context&, std::shared_ptr<MessageProcessor>) override { return nullptr; }
  base::Error Stop() override { return nullptr; }
};

// A page that went away while the script was on its way: every write fails.
class goneWriter final : public base::http::ResponseWriter {
 public:
  base::http::Header& Header() override { return header_; }
  base::Result<size_t> Write(std::string_view) override { return base::NewError("request has been stopped"); }
  // Records the status so the test can see the header was sent before the body write failed.
  void WriteHeader(int status) override { status_ = status; }
  int status_ = 0;

 private:
  base::http::Header header_;
};

base::http::Request get(std::string_view path) {
  return *base::http::NewRequest(base::Background(), "GET", path);
}

TEST(RuntimeScriptsTest, ServesTheScriptsByExactPathAndPassesEverythingElseOn) {
  auto log = std::make_shared<logRecorder>();
  App* app = New({.Logger = log->Logger()});
  int passedOn = 0;
  auto next = base::http::HandlerFunc([&](base::http::ResponseWriter& w, base::http::Request&) {
    ++passedOn;
    w.WriteHeader(204);
  });
  base::http::HandlerPtr chain = runtimeScriptsMiddleware(*app, std::make_shared<scriptTransport>())(next);

  base::http::ResponseRecorder runtime;
  auto req = get("/tolvy/runtime.js");
  chain->ServeHTTP(runtime, req);
  EXPECT_EQ(runtime.Code(), 200);
  EXPECT_EQ(runtime.Body(), runtimeJS());
  EXPECT_EQ(runtime.SentHeader().Get("Content-Length"), std::to_string(runtimeJS().size()));
  EXPECT_NE(runtime.SentHeader().Get("Content-Type").find("javascript"), std::string::npos);

  base::http::ResponseRecorder transport;
  req = get("/tolvy/transport.js");
  chain->ServeHTTP(transport, req);
  EXPECT_EQ(transport.Body(), "window.transport=1;");

  // A trailing slash or a change of case does not match, because paths are compared exactly, so
  // all three reach next.
  for (const char* other : {"/tolvy/runtime.js/", "/tolvy/Runtime.js", "/index.html"}) {
    base::http::ResponseRecorder rec;
    req = get(other);
    chain->ServeHTTP(rec, req);
    EXPECT_EQ(rec.Code(), 204) << other;
  }
  // Only these three paths reached next; the middleware itself answered both script requests.
  EXPECT_EQ(passedOn, 3);

  // A failed write is logged and the application goes on.
  goneWriter gone;
  req = get("/tolvy/runtime.js");
  chain->ServeHTTP(gone, req);
  EXPECT_EQ(gone.status_, 200);
  EXPECT_TRUE(log->Saw("unable to serve runtime.js error=request has been stopped"));
}

}  // namespace
}  // namespace tolvy::application

// The asset server as pages meet it: routing, the websocket refusal, the built-in index pages, the
// middleware chain and the records it writes.
#include "tolvy/internal/assetserver/assetserver.hpp"

#include <gtest/gtest.h>

#include "tolvy/internal/assetserver/default_index.hpp"
#include "tolvy/internal/assetserver/fixtures_test.hpp"
#include "tolvy/internal/assetserver/logging.hpp"

namespace tolvy::internal::assetserver {
namespace {

using base::http::HandlerFunc;
using base::http::HandlerPtr;
using base::http::Request;
using base::http::ResponseWriter;
using testing::serve;

// Records a non-fatal failure when construction reports an error.
std::shared_ptr<AssetServer> newServer(Options options) {
  auto server = NewAssetServer(std::move(options));
  EXPECT_TRUE(server.Ok());
  return *server;
}

TEST(AssetServerTest, AWebsocketUpgradeIsRefusedBeforeAnyHandler) {
  bool called = false;
  auto server = newServer({.Handler = HandlerFunc([&](ResponseWriter&, Request&) { called = true; })});
  server->AttachServiceHandler("/ws", HandlerFunc([&](ResponseWriter&, Request&) { called = true; }));
  // The header name is lower case and its value mixed case, yet the refusal happens for a service
  // route, the root and a plain asset path alike.
  for (const char* target : {"/ws/chat", "/", "/app.js"}) {
    auto rec = serve(*server, target, {{"Connection", "Upgrade"}, {"upgrade", "WebSocket"}});
    EXPECT_EQ(rec.Code(), 501) << target;
    EXPECT_EQ(rec.Body(), "");
  }
  // Neither the application handler nor the service ran for any of the three targets.
  EXPECT_FALSE(called);
}

TEST(AssetServerTest, ServicesSeeTheirPathWithTheRouteCutOff) {
  std::vector<std::string> seen;
  auto record = [&](std::string name) {
    return HandlerFunc([&seen, name](ResponseWriter& w, Request& r) {
      seen.push_back(name + ":" + r.URL.Path);
      (void)w.Write("ok");
    });
  };
  auto server = newServer({.Handler = record("app")});
  server->AttachServiceHandler("/api", record("api"));
  server->AttachServiceHandler("/api/v2", record("v2"));  // shadowed by the earlier, shorter route
  server->AttachServiceHandler("/files/", record("files"));
  // Traced: /api/x gives api:/x, /api gives an empty path, /apix gives api:x, /api/v2/y stays with
  // /api, /files/a%20b reaches files as the decoded "a b", and /files fails the "/files/" prefix
  // and falls to the application handler.
  for (const char* target : {"/api/x", "/api", "/apix", "/api/v2/y", "/files/a%20b", "/files", "/other"}) {
    EXPECT_EQ(serve(*server, target).Body(), "ok");
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"api:/x", "api:", "api:x", "api:/v2/y", "files:a b", "app:/files",
                                            "app:/other"}));
}

TEST(AssetServerTest, WithoutAHandlerTheRootGetsTheBuiltInPageForTheLanguage) {
  auto server = newServer({});
  struct Case {
    std::string language;
    std::string_view mustContain;
  };
  // Chinese is chosen from a list starting with zh-CN; en-US and an empty header get the English
  // page; fr and upper-case ZH get the bare 20-byte text "index.html not found".
  const Case cases[] = {
      {"zh-CN,zh;q=0.9", "页面未找到 - Tolvy"},
      {"en-US", "<title>Page Not Found - Tolvy</title>"},
      {"", "Missing index.html file"},
      {"fr", "index.html not found"},
      {"ZH", "index.html not found"},  // letter case counts
  };
  for (const Case& c : cases) {
    for (const char* target : {"/", "/index.html"}) {
      SCOPED_TRACE(c.language + " " + target);
      auto rec = serve(*server, target, {{"accept-language", c.language}});
      EXPECT_EQ(rec.Code(), 200);
      EXPECT_EQ(rec.SentHeader().Get("Content-Type"), "text/html; charset=utf-8");
      EXPECT_NE(rec.Body().find(c.mustContain), std::string::npos);
      EXPECT_EQ(rec.SentHeader().Get("Content-Length"), std::to_string(rec.Body().size()));
      EXPECT_EQ(rec.Body(), defaultIndexHTML(c.language));
    }
  }
  EXPECT_EQ(defaultIndexHTML("fr").size(), 20u);
  EXPECT_EQ(defaultIndexHTML("en"), defaultIndexHTML(""));
  EXPECT_NE(defaultIndexHTML("en"), defaultIndexHTML("zh"));

  // Only root paths get the built-in page; any other path gets the default not-found handler's
  // text.
  auto other = serve(*server, "/other");
  EXPECT_EQ(other.Code(), 404);
  EXPECT_EQ(other.Body(), "404 page not found\n");
}

TEST(AssetServerTest, TheBuiltInPagesLinkOnlyToConfiguredAddressesAndRunNoScript) {
  for (const char* language : {"en", "zh"}) {
    const std::string page(defaultIndexHTML(language));
    SCOPED_TRACE(language);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("@TOLVY_"), std::string::npos);  // every placeholder was filled at build time
    EXPECT_NE(page.find("<details>"), std::string::npos);
    // Each link runs from just past the opening quote, 6 characters after the match start, to the
    // next quote.
    for (size_t at = page.find("href=\""); at != std::string::npos; at = page.find("href=\"", at + 1)) {
      const std::string link = page.substr(at + 6, page.find('"', at + 6) - at - 6);
      // Only an empty link or one of the two addresses configured at build time is allowed.
      EXPECT_TRUE(link.empty() || link == TOLVY_DOCUMENTATION_URL || link == TOLVY_COMMUNITY_URL) << link;
    }
  }
}

// The handler's 404 for the root is dropped with its headers and replaced by the English page
// chosen from en-GB; for any other path its reply goes out as written.
TEST(AssetServerTest, AHandlersNotFoundForTheRootIsReplacedButOtherPathsKeepIt) {
  auto handler = HandlerFunc([](ResponseWriter& w, Request&) {
    w.Header().Set("X-Handler", "secret");
    w.Header().Set("Content-Type", "text/plain");
    w.WriteHeader(404);
    (void)w.Write("nothing here");
  });
  auto server = newServer({.Handler = handler});
  auto root = serve(*server, "/", {{"accept-language", "en-GB"}});
  EXPECT_EQ(root.Code(), 200);
  EXPECT_EQ(root.Body(), defaultIndexHTML("en"));
  EXPECT_EQ(root.SentHeader().Get("Content-Type"), "text/html; charset=utf-8");
  EXPECT_FALSE(root.SentHeader().Has("X-Handler"));

  auto other = serve(*server, "/other");
  EXPECT_EQ(other.Code(), 404);
  EXPECT_EQ(other.Body(), "nothing here");
  EXPECT_EQ(other.SentHeader().Get("X-Handler"), "secret");
}

TEST(AssetServerTest, RepliesWithoutATypeAreSniffed) {
  // The handler writes a body with neither a type nor a status; the sniffer supplies 200 and a
  // type from the content, on the root path and on a plain path alike.
  auto server = newServer({.Handler = HandlerFunc([](ResponseWriter& w, Request&) { (void)w.Write("<html>hi"); })});
  for (const char* target : {"/", "/page"}) {
    auto rec = serve(*server, target);
    EXPECT_EQ(rec.Code(), 200);
    EXPECT_EQ(rec.SentHeader().Get("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(rec.Body(), "<html>hi");
  }
}

TEST(AssetServerTest, TheChainRunsFirstMiddlewareOutermostAroundTheRouter) {
  std::vector<std::string> trace;
  auto tracing = [&](std::string name) -> base::http::Middleware {
    return [&trace, name](HandlerPtr next) {
      return HandlerFunc([&trace, name, next](ResponseWriter& w, Request& r) {
        trace.push_back(name + ">");
        next->ServeHTTP(w, r);
        trace.push_back("<" + name);
      });
    };
  };
  // A link of the chain may answer on its own.
  base::http::Middleware answering = [](HandlerPtr next) {
    return HandlerFunc([next](ResponseWriter& w, Request& r) {
      if (r.URL.Path == "/tolvy/runtime") {
        (void)w.Write("runtime");
        return;
      }
      next->ServeHTTP(w, r);
    });
  };
  auto server = newServer({
      .Handler = HandlerFunc([&](ResponseWriter& w, Request&) {
        trace.push_back("handler");
        (void)w.Write("app");
      }),
      .Middleware = ChainMiddleware({tracing("a"), nullptr, tracing("b"), answering}),
  });
  EXPECT_EQ(serve(*server, "/page").Body(), "app");
  EXPECT_EQ(trace, (std::vector<std::string>{"a>", "b>", "handler", "<b", "<a"}));
  trace.clear();
  EXPECT_EQ(serve(*server, "/tolvy/runtime").Body(), "runtime");
  // The answering link writes without calling next, so the handler never runs but the outer links
  // still unwind.
  EXPECT_EQ(trace, (std::vector<std::string>{"a>", "b>", "<b", "<a"}));
}

TEST(AssetServerTest, HandlersLogThroughTheRequestContextAndEveryRequestIsRecorded) {
  auto records = std::make_shared<testing::recordingHandler>();
  auto logger = std::make_shared<base::slog::Logger>(records);
  auto server = newServer({
      .Handler = HandlerFunc([](ResponseWriter& w, Request& r) {
        logInfo(r.Context(), "inside", "path", r.URL.Path);
        w.WriteHeader(202);
      }),
      .Logger = logger,
  });
  // The escaped path "/a%20b" is decoded for handlers ("/a b") while the debug record keeps the
  // escaped form.
  auto req = testing::newRequest("/a%20b?q=1", {{"x-tolvy-window-name", "main"}, {"x-tolvy-window-id", "7"}});
  base::http::ResponseRecorder rec;
  server->ServeHTTP(rec, req);
  EXPECT_EQ(rec.Code(), 202);
  EXPECT_FALSE(req.Context().Value(kAssetServerLogger).has_value());  // the caller's request is its own again

  auto inside = records->Find("inside");
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_EQ(testing::attrTexts(inside[0]), (std::vector<std::string>{"path=/a b"}));
  auto request = records->Find("Asset Request:");
  ASSERT_EQ(request.size(), 1u);
  EXPECT_EQ(request[0].Level, base::slog::Level::Debug);
  auto attrs = testing::attrTexts(request[0]);
  ASSERT_EQ(attrs.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(attrs.begin(), attrs.begin() + 5),
            (std::vector<std::string>{"windowName=main", "windowID=7", "code=202", "method=GET", "path=/a%20b"}));
  // The duration's value varies between runs, so only its key is checked.
  EXPECT_EQ(request[0].Attrs[5].Key, "duration");

  // Outside a server there is no logger in the context, and logging there is harmless.
  logInfo(base::Background(), "nowhere");
  EXPECT_TRUE(records->Find("nowhere").empty());
}

// A writer whose body writes fail, as when the page went away.
class brokenWriter final : public ResponseWriter {
 public:
  base::http::Header& Header() override { return header_; }
  base::Result<size_t> Write(std::string_view) override { return base::NewError("page went away"); }
  // Keeps only the first status, so the test can see which status went out first.
  void WriteHeader(int status) override {
    if (status_ == 0) status_ = status;
  }
  int status_ = 0;

 private:
  base::http::Header header_;
};

TEST(AssetServerTest, FailedWritesAreLogged) {
  auto records = std::make_shared<testing::recordingHandler>(base::slog::Level::Info);
  auto server = newServer({
      .Handler = HandlerFunc([](ResponseWriter& w, Request&) { (void)w.Write("short body"); }),
      .Logger = std::make_shared<base::slog::Logger>(records),
  });
  brokenWriter w;
  auto req = testing::newRequest("/page?x=1");
  server->ServeHTTP(w, req);
  auto flushed = records->Find("Error writing response data.");
  ASSERT_EQ(flushed.size(), 1u);
  // The failed write surfaces when the sniffer completes, and is logged once with the full request
  // URI.
  EXPECT_EQ(testing::attrTexts(flushed[0]), (std::vector<std::string>{"uri=/page?x=1", "error=page went away"}));

  // The built-in page goes out with ServeFile; its failure is logged under the file's name.
  auto bare = newServer({.Logger = std::make_shared<base::slog::Logger>(records)});
  brokenWriter w2;
  auto root = testing::newRequest("/");
  // Without a handler the root page is written by writeBlob; ServeFile's body write fails and the
  // later 500 from serveError is ignored by the writer.
  bare->ServeHTTP(w2, root);
  auto blob = records->Find("Error writing file content.");
  ASSERT_EQ(blob.size(), 1u);
  EXPECT_EQ(testing::attrTexts(blob[0]), (std::vector<std::string>{"filename=index.html", "error=page went away"}));
  EXPECT_EQ(w2.status_, 200);  // the status was already out when the body failed
}

TEST(AssetServerTest, OptionsValidateAndLogDetails) {
  // An empty Options fails; either field alone passes, even a chain of no middleware.
  EXPECT_EQ(Options{}.Validate().Message(), "AssetServer options invalid: either Handler or Middleware must be set");
  EXPECT_FALSE(Options{.Handler = base::http::NotFoundHandler()}.Validate());
  EXPECT_FALSE(Options{.Middleware = ChainMiddleware({})}.Validate());

  auto records = std::make_shared<testing::recordingHandler>();
  ::unsetenv("FRONTEND_DEVSERVER_URL");
  newServer({.Handler = base::http::NotFoundHandler(), .Logger = std::make_shared<base::slog::Logger>(records)})
      ->LogDetails();
  ::setenv("FRONTEND_DEVSERVER_URL", "http://localhost:5173", 1);
  newServer({.Middleware = ChainMiddleware({}), .Logger = std::make_shared<base::slog::Logger>(records)})->LogDetails();
  ::unsetenv("FRONTEND_DEVSERVER_URL");
  // The first record comes from a handler-only server with the variable unset, the second from a
  // middleware-only server with it set, which adds devServerURL.
  auto details = records->Find("AssetServer Info:");
  ASSERT_EQ(details.size(), 2u);
  EXPECT_EQ(details[0].Level, base::slog::Level::Info);
  EXPECT_EQ(testing::attrTexts(details[0]), (std::vector<std::string>{"middleware=false", "handler=true"}));
  EXPECT_EQ(testing::attrTexts(details[1]),
            (std::vector<std::string>{"middleware=true", "handler=false", "devServerURL=http://localhost:5173"}));
}

}  // namespace
}  // namespace tolvy::internal::assetserver

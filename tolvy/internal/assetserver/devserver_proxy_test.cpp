#include "tolvy/internal/assetserver/devserver_proxy.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <curl/curl.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "tolvy/internal/assetserver/assetserver.hpp"
#include "tolvy/internal/assetserver/fixtures_test.hpp"
#include "tolvy/internal/assetserver/webview/webview.hpp"
#include "tolvy/toolkit/driver/driver.hpp"
#include "tolvy/toolkit/webview.hpp"

namespace tolvy::internal::assetserver {
namespace {

using base::http::Request;
using testing::attrTexts;
using testing::recordingHandler;
using toolkit::Driver;

// A development server on 127.0.0.1.
class devServer {
 public:
  // Binding at construction fixes the port, so url() works before start and the proxy can be built
  // while handlers are still being registered on svr.
  devServer() { port_ = svr.bind_to_any_port("127.0.0.1"); }
  ~devServer() { stop(); }
  void start() {
    // listen_after_bind runs the accept loop on this thread until svr.stop() is called.
    thread_ = std::thread([this] { svr.listen_after_bind(); });
    // A stop before the server loop runs would be lost, and the join would wait for ever.
    Driver::WaitFor([this] { return svr.is_running(); });
  }
  // The joinable check lets the destructor call stop even when start never ran or an earlier stop
  // already joined the thread.
  void stop() {
    svr.stop();
    if (thread_.joinable()) thread_.join();
  }
  std::string url(std::string_view path = "") const { return "http://127.0.0.1:" + std::to_string(port_) + std::string(path); }
  int port() const { return port_; }

  httplib::Server svr;

 private:
  int port_ = 0;
  std::thread thread_;
};

// A port on 127.0.0.1 that nothing listens on.
int closedPort() {
  // Binding to port 0 lets the kernel pick a free port; getsockname reads it back, and closing
  // without listen leaves nothing there, so connecting to it is refused.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// Dereferences the result unchecked; the tests pass only URLs written out in full.
base::URL parse(const std::string& text) { return *base::ParseURL(text); }

// Serves through the asset server, as the application does, so the request's context carries the logger.
struct proxyFixture {
  // The constructor body runs after log's member initializer, so log already exists when it is
  // wrapped in the Logger that the asset server hands to each request.
  explicit proxyFixture(const std::string& target, retryTransport transport = {}) {
    server = *NewAssetServer({.Handler = newExternalAssetsHandler(parse(target), std::move(transport)),
                              .Logger = std::make_shared<base::slog::Logger>(log)});
  }
  base::http::ResponseRecorder serve(Request req) {
    base::http::ResponseRecorder rec;
    server->ServeHTTP(rec, req);
    return rec;
  }
  std::shared_ptr<recordingHandler> log = std::make_shared<recordingHandler>();
  std::shared_ptr<AssetServer> server;
};

// Target "/base?x=1" and request "/a?y=2" must reach the server as path "/base/a" and target
// "/base/a?x=1&y=2": target's path then the request's, target's query first.
TEST(DevServerProxyTest, JoinsPathAndQueryForwardsHeadersAndPassesA404) {
  devServer dev;
  std::mutex mu;
  httplib::Request seen;
  int requests = 0;
  // The handler runs on httplib's thread; it copies the request under mu and the test reads it
  // under the same lock after the reply.
  dev.svr.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(mu);
      seen = req;
      ++requests;
    }
    res.status = 404;
    res.set_header("X-Up", "1");
    res.set_header("Keep-Alive", "timeout=5");
    res.set_content("missing", "text/plain");
  });
  dev.start();
  proxyFixture proxy(dev.url("/base?x=1"));

  Request req = testing::newRequest("/a?y=2", {{"Connection", "X-Drop"},
                                               {"X-Drop", "1"},
                                               {"Proxy-Authorization", "secret"},
                                               {"X-Keep", "k"},
                                               {"Accept-Encoding", "gzip"}});
  req.RemoteAddr = "192.0.2.1:1234";
  auto rec = proxy.serve(std::move(req));

  // A 404 from the server is a reply, not a failure: it passes through, and no proxy error is
  // logged.
  EXPECT_EQ(rec.Code(), 404);
  // The page asked for gzip: the body passes as the server compressed it, undecoded.
  EXPECT_EQ(rec.SentHeader().Get("Content-Encoding"), "gzip");
  EXPECT_TRUE(rec.Body().starts_with("\x1f\x8b")) << rec.Body();
  EXPECT_EQ(rec.SentHeader().Get("X-Up"), "1");
  // Keep-Alive, set by the server's handler, must not reach the page.
  EXPECT_FALSE(rec.SentHeader().Has("Keep-Alive"));
  std::lock_guard lock(mu);
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(seen.path, "/base/a");
  EXPECT_EQ(seen.target, "/base/a?x=1&y=2");
  EXPECT_EQ(seen.get_header_value("X-Keep"), "k");
  EXPECT_EQ(seen.get_header_value("Accept-Encoding"), "gzip");
  EXPECT_EQ(seen.get_header_value("X-Forwarded-For"), "192.0.2.1");
  // X-Drop is named in Connection, so it is dropped along with Proxy-Authorization, while X-Keep
  // and Accept-Encoding pass.
  EXPECT_FALSE(seen.has_header("X-Drop"));
  EXPECT_FALSE(seen.has_header("Proxy-Authorization"));
  EXPECT_FALSE(seen.has_header("User-Agent"));
  EXPECT_TRUE(proxy.log->Find("[ExternalAssetHandler] Proxy error").empty());
}

TEST(DevServerProxyTest, ARequestBodyArrivesOnceAndARedirectIsNotFollowed) {
  devServer dev;
  std::atomic<int> posts{0};
  std::string received;
  dev.svr.Post("/upload", [&](const httplib::Request& req, httplib::Response& res) {
    ++posts;
    received = req.body;
    res.set_content("ok", "text/plain");
  });
  dev.svr.Get("/old", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/new", 302); });
  dev.start();
  proxyFixture proxy(dev.url());

  // 307200 bytes of 'b' with a different letter every 1000 bytes, so a repeated or misplaced chunk
  // changes the body: i = 1000 gives 1000 % 26 = 12, that is 'm'.
  std::string body(300 * 1024, 'b');
  for (size_t i = 0; i < body.size(); i += 1000) body[i] = static_cast<char>('a' + i % 26);
  Request post = testing::newRequest("/upload", {}, "POST");
  post.Body = std::make_shared<base::http::StringBody>(body);
  post.ContentLength = static_cast<int64_t>(body.size());
  auto rec = proxy.serve(std::move(post));
  EXPECT_EQ(rec.Code(), 200);
  EXPECT_EQ(rec.Body(), "ok");
  // One POST arriving shows the body was sent once and not retried.
  EXPECT_EQ(posts.load(), 1);
  EXPECT_EQ(received, body);

  // The redirect comes back as 302 with its Location rather than being followed to "/new", which
  // has no handler.
  auto redirect = proxy.serve(testing::newRequest("/old"));
  EXPECT_EQ(redirect.Code(), 302);
  EXPECT_EQ(redirect.SentHeader().Get("Location"), "/new");
}

TEST(DevServerProxyTest, AClosedPortIsTriedFiftyTimesThenAnswered502) {
  std::atomic<int> attempts{0};
  const std::string target = "http://127.0.0.1:" + std::to_string(closedPort());
  // Only onAttempt is set, so maxRetries and delay keep their defaults of 50 attempts and 50 ms.
  proxyFixture proxy(target, {.onAttempt = [&](int) { ++attempts; }});
  auto rec = proxy.serve(testing::newRequest("/index.html"));
  EXPECT_EQ(rec.Code(), 502);
  // The 502 has no body; the cause goes only to the log.
  EXPECT_EQ(rec.Body(), "");
  EXPECT_EQ(attempts.load(), 50);
  auto errors = proxy.log->Find("[ExternalAssetHandler] Proxy error");
  ASSERT_EQ(errors.size(), 1u);
  // The first attribute of the logged record carries socketCause's text for the refusal.
  EXPECT_NE(attrTexts(errors[0])[0].find("connection refused"), std::string::npos) << attrTexts(errors[0])[0];
}

TEST(DevServerProxyTest, AServerThatStartsLateIsReached) {
  // Bound but not yet accepting would still connect: the late server is a port nothing listens on yet.
  const int port = closedPort();
  std::atomic<int> attempts{0};
  proxyFixture proxy("http://localhost:" + std::to_string(port), {.onAttempt = [&](int) { ++attempts; }});
  base::http::ResponseRecorder rec;
  // The page's request blocks in the retry loop, so it runs on its own thread while this one
  // brings the server up; rec is read only after the join.
  std::thread page([&] { rec = proxy.serve(testing::newRequest("/")); });
  // The server comes up while the proxy is retrying.
  ASSERT_TRUE(Driver::WaitFor([&] { return attempts.load() >= 10; }));
  httplib::Server late;
  late.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("up", "text/plain"); });
  // Binding the port closedPort found; the first attempt after listening starts gets through and
  // ends the retries.
  ASSERT_TRUE(late.bind_to_port("127.0.0.1", port));
  std::thread serving([&] { late.listen_after_bind(); });
  page.join();
  late.stop();
  serving.join();
  EXPECT_EQ(rec.Code(), 200);
  EXPECT_EQ(rec.Body(), "up");
  // The count goes up before each attempt connects, so the tenth may already find the server up.
  EXPECT_GE(attempts.load(), 10);
  // Fewer than 50 attempts shows the server was reached before the retries ran out.
  EXPECT_LT(attempts.load(), 50);
}

// A server on 127.0.0.1 that reads each request and ends the connection without a reply: closed (FIN) or
// reset (RST).
class endingServer {
 public:
  // Binds an ephemeral loopback port and listens; the thread accepts until the destructor shuts
  // the socket down.
  explicit endingServer(bool reset) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 64);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this, reset] {
      for (int c; (c = ::accept(fd_, nullptr, nullptr)) >= 0;) {
        // Counts accepted connections, so a test can tell that a failure was not tried again.
        ++connections;
        char buf[4096];
        (void)::read(c, buf, sizeof buf);  // the whole request, so that a plain close sends FIN
        if (reset) {
          // SO_LINGER on with a zero timeout makes close send RST instead of FIN.
          linger rst{1, 0};
          ::setsockopt(c, SOL_SOCKET, SO_LINGER, &rst, sizeof rst);
        }
        ::close(c);
      }
    });
  }
  // shutdown makes the blocked accept fail, ending the loop so the join returns; the socket is
  // closed only after that, so the thread never touches a closed descriptor.
  ~endingServer() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::atomic<int> connections{0};

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// Both cases connect, so they are not refusals: one attempt, one connection, a 502, and libcurl's
// own text as the logged cause, never "refused".
TEST(DevServerProxyTest, AFailureThatIsNotARefusalIsAnswered502AtOnceWithItsCause) {
  struct {
    const char* name;
    bool reset;
    const char* cause;
  } cases[] = {
      {"closed without a reply", false, "Empty reply from server"},
      {"reset", true, "Connection reset by peer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    endingServer server(c.reset);
    std::atomic<int> attempts{0};
    proxyFixture proxy(server.url(), {.onAttempt = [&](int) { ++attempts; }});
    auto rec = proxy.serve(testing::newRequest("/"));
    EXPECT_EQ(rec.Code(), 502);
    EXPECT_EQ(attempts.load(), 1);
    EXPECT_EQ(server.connections.load(), 1);
    auto errors = proxy.log->Find("[ExternalAssetHandler] Proxy error");
    ASSERT_EQ(errors.size(), 1u);
    const std::string text = attrTexts(errors[0])[0];
    EXPECT_NE(text.find(c.cause), std::string::npos) << text;
    EXPECT_EQ(text.find("refused"), std::string::npos) << text;
  }
}

// An upgrade is answered 501 by the proxy; zero requests on the server shows it was never
// forwarded.
TEST(DevServerProxyTest, AWebSocketUpgradeIsRefusedBeforeTheServerSeesIt) {
  devServer dev;
  std::atomic<int> requests{0};
  dev.svr.Get(".*", [&](const httplib::Request&, httplib::Response&) { ++requests; });
  dev.start();
  proxyFixture proxy(dev.url());
  auto rec = proxy.serve(testing::newRequest("/hmr", {{"Upgrade", "websocket"}, {"Connection", "Upgrade"}}));
  EXPECT_EQ(rec.Code(), 501);
  EXPECT_EQ(requests.load(), 0);
}

// The variable is unset right after the handler is built so later tests see none; the handler
// keeps the parse error and answers with its message plus a newline.
TEST(DevServerProxyTest, AnUnparsableVariableAnswersEveryRequest500) {
  ::setenv("FRONTEND_DEVSERVER_URL", "://no-scheme", 1);
  auto handler = devServerHandlerFromEnvironment();
  ::unsetenv("FRONTEND_DEVSERVER_URL");
  ASSERT_NE(handler, nullptr);
  auto log = std::make_shared<recordingHandler>();
  auto server = *NewAssetServer({.Handler = handler, .Logger = std::make_shared<base::slog::Logger>(log)});
  base::http::ResponseRecorder rec;
  Request req = testing::newRequest("/app.js");
  server->ServeHTTP(rec, req);
  const std::string parseError = base::ParseURL("://no-scheme").Err().Message();
  EXPECT_EQ(rec.Code(), 500);
  EXPECT_EQ(rec.Body(), parseError + "\n");
  auto records = log->Find("[ExternalAssetHandler] Invalid FRONTEND_DEVSERVER_URL. Should be valid URL");
  ASSERT_EQ(records.size(), 1u);
  // The record carries exactly one attribute, "error", holding the parse error.
  ASSERT_EQ(records[0].Attrs.size(), 1u);
  EXPECT_EQ(records[0].Attrs[0].Key, "error");
  EXPECT_NE(attrTexts(records[0])[0].find(parseError), std::string::npos);
  // With the variable unset, no handler is made.
  EXPECT_EQ(devServerHandlerFromEnvironment(), nullptr);
}

// Only CURLE_COULDNT_CONNECT with ECONNREFUSED counts as refused; errno 0 has no cause text, and
// timeouts, resets and unreachable networks are not retried.
TEST(DevServerProxyTest, OnlyARefusedConnectionIsRetriedAndEachFailureKeepsItsCause) {
  // An unreachable server is not a refusing one: it is answered at once, with its own cause.
  struct {
    int curlCode;
    long osErrno;
    bool refused;
    const char* cause;
  } failures[] = {
      {CURLE_COULDNT_CONNECT, ECONNREFUSED, true, "connection refused"},
      {CURLE_COULDNT_CONNECT, ENETUNREACH, false, "network is unreachable"},
      {CURLE_COULDNT_CONNECT, EHOSTUNREACH, false, "no route to host"},
      {CURLE_COULDNT_CONNECT, 0, false, ""},
      {CURLE_RECV_ERROR, ECONNRESET, false, "connection reset by peer"},
      {CURLE_SEND_ERROR, EPIPE, false, "broken pipe"},
      {CURLE_OPERATION_TIMEDOUT, ETIMEDOUT, false, "connection timed out"},
  };
  for (const auto& f : failures) {
    EXPECT_EQ(isRefused(f.curlCode, f.osErrno), f.refused) << f.cause;
    EXPECT_EQ(socketCause(f.osErrno), f.cause);
  }

  struct {
    const char* target;
    bool ipv4;
  } dials[] = {
      {"http://localhost:5173", true},   {"http://localhost", true},         {"http://127.0.0.1:3000", true},
      {"http://localhost.dev:5173", false}, {"http://localhostx", false},  {"http://[::1]:5173", false},
      {"http://example.test", false},
  };
  for (const auto& d : dials) EXPECT_EQ(dialsIPv4Only(parse(d.target)), d.ipv4) << d.target;
}

// The web view's side: the page reads a streamed reply as it comes.
class pageRequests final : public toolkit::URLSchemeHandler {
 public:
  void StartURLSchemeTask(toolkit::WebView&, toolkit::URLSchemeTask& task) override {
    requests.push_back(webview::NewRequest(&task));
  }
  void StopURLSchemeTask(toolkit::WebView&, toolkit::URLSchemeTask&) override {}
  std::vector<std::shared_ptr<webview::Request>> requests;
};

// A page's GET of url through the proxy, served on a worker as the application serves it.
struct pageLoad {
  // maker and view are member-initialized before this body runs; Driver::Request makes the view
  // start a task, which StartURLSchemeTask turns into the request taken here.
  pageLoad(const proxyFixture& proxy, const std::string& url) {
    view->SetURLSchemeHandler(maker, "tolvy");
    task = toolkit::Driver::Request(*view, {.URL = url, .HTTPMethod = "GET"});
    std::shared_ptr<webview::Request> req = std::move(maker->requests.back());
    maker->requests.clear();
    // The worker owns the server and the request, and drops its reference to the request as soon
    // as serving ends.
    worker = std::thread([server = proxy.server, req = std::move(req)]() mutable {
      server->ServeWebViewRequest(req);
      req.reset();
    });
  }
  std::shared_ptr<pageRequests> maker = std::make_shared<pageRequests>();
  std::shared_ptr<toolkit::WebView> view = toolkit::MakeWebView({}, {});
  std::shared_ptr<toolkit::URLSchemeTask> task;
  std::thread worker;
};

// The server waits to write its last chunk until the page holds the first, so reading "first;"
// while lastSent is false shows the proxy passed the first chunk on before the reply was complete.
TEST(DevServerProxyTest, AStreamedReplyReachesTheWebViewChunkByChunk) {
  devServer dev;
  std::atomic<bool> pageHasFirst{false};
  std::atomic<bool> lastSent{false};
  dev.svr.Get("/events", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
      sink.write("first;", 6);
      // The last chunk waits until the page holds the first (bounded, so a fault fails instead of hanging).
      Driver::WaitFor([&] { return pageHasFirst.load(); }, std::chrono::seconds(10));
      lastSent = true;
      sink.write("last", 4);
      sink.done();
      return true;
    });
  });
  dev.start();
  proxyFixture proxy(dev.url());

  pageLoad load(proxy, "tolvy://localhost/events");
  auto& task = load.task;
  std::optional<std::string> first = task->ReadData();
  EXPECT_FALSE(lastSent.load());
  pageHasFirst = true;
  load.worker.join();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, "first;");
  EXPECT_EQ(task->ReceivedData(), "first;last");
  EXPECT_EQ(task->GetState(), toolkit::URLSchemeTask::State::Finished);
}

// The provider promises 100 bytes and stops after 10; by then the status has gone out, so the
// proxy aborts the reply and the page's load fails.
TEST(DevServerProxyTest, AServerThatDropsTheConnectionMidBodyFailsThePagesLoad) {
  devServer dev;
  dev.svr.Get("/app.js", [](const httplib::Request&, httplib::Response& res) {
    // Promises 100 bytes, sends 10, then drops the connection.
    res.set_content_provider(100, "text/javascript", [](size_t offset, size_t, httplib::DataSink& sink) {
      // On the second call, at offset 10, returning false ends the response short of its length.
      if (offset > 0) return false;
      sink.write("0123456789", 10);
      return true;
    });
  });
  dev.start();
  proxyFixture proxy(dev.url());
  pageLoad load(proxy, "tolvy://localhost/app.js");
  load.worker.join();
  EXPECT_EQ(load.task->GetState(), toolkit::URLSchemeTask::State::Failed);
  // The task is released after the failure.
  EXPECT_TRUE(load.task->WaitDeallocated());
  auto errors = proxy.log->Find("[ExternalAssetHandler] Proxy error");
  ASSERT_EQ(errors.size(), 1u);
  // The abort is logged once, by the proxy, and not again by the asset server as a 500.
  EXPECT_EQ(proxy.log->Find("Error processing request (HttpResponse=500)").size(), 0u) << "logged once, by the proxy";
}

}  // namespace
}  // namespace tolvy::internal::assetserver

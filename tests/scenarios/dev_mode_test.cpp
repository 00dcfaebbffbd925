// Development mode: the wait for the front-end development server at the start of a run, the watcher
// notice at clean-up, and the proxy that serves the front end from that server.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "tests/support/log_recorder.hpp"
#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/dev/dev_mode.hpp"
#include "tolvy/base/embed.hpp"
#include "tolvy/base/http/recorder.hpp"
#include "tolvy/base/slog/text_handler.hpp"
#include "tolvy/base/slog/writer.hpp"
#include "tolvy/internal/assetserver/assetserver.hpp"
#include "tolvy/internal/assetserver/fileserver.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::application {
namespace {

using toolkit::Driver;

// A development server that fails its first connections (closing them unanswered) and then answers 500.
class flakyServer {
 public:
  // Tests development mode against local servers. flakyServer listens on a loopback port chosen by
  // the kernel, closes its first failures connections unanswered and answers each later one with
  // an empty 500. Setting FRONTEND_DEVSERVER_URL turns development mode on: the run then waits for
  // the server, logging its retries, and ends with code 1 after five retries, while clean-up
  // prints the watcher notice before PostShutdown runs. The death tests run the app in a child
  // process and match its standard error, which is why they log through stderrLogger. The proxy
  // test sends requests straight into the app's asset server.
  explicit flakyServer(int failures) : failures_(failures) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    // Binding with port 0 lets the kernel choose; getsockname reads back the port it chose.
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // Shutting down and closing the listening socket makes accept fail, so serve returns and the
  // join can finish.
  ~flakyServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  int connections() const { return connections_.load(); }

 private:
  void serve() {
    for (;;) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      // Every accepted connection is counted, answered or not; the first failures are closed
      // without reading.
      if (++connections_ <= failures_) {
        ::close(c);
        continue;
      }
      // The request is read once so the reply follows it; its content is ignored.
      char buf[4096];
      (void)::read(c, buf, sizeof buf);
      // The reply has no body and closes the connection; sizeof minus one leaves out the string's
      // terminating NUL.
      const char reply[] = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      (void)::write(c, reply, sizeof reply - 1);
      ::close(c);
    }
  }
  int failures_;
  int fd_ = -1;
  int port_ = 0;
  // Atomic because serve increments it on its own thread while the test reads it.
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// Text logger on standard error, where EXPECT_EXIT matches the death tests' patterns.
std::shared_ptr<base::slog::Logger> stderrLogger() {
  return std::make_shared<base::slog::Logger>(
      base::slog::NewTextHandler(std::make_shared<base::slog::FdWriter>(STDERR_FILENO)));
}

// Two dropped connections, then a 500: an HTTP answer, even an error one, counts as the server
// being up, and the log shows Waiting with the URL, one Retrying line and Connected.
TEST(DevModeScenario, AServerAnsweringFromTheThirdTryIsWaitedFor) {
  flakyServer server(2);
  ::setenv("FRONTEND_DEVSERVER_URL", server.url().c_str(), 1);
  auto log = std::make_shared<logRecorder>();
  App* app = New({.Logger = log->Logger()});
  tests::RunAppWith(app, [&] {
    // The connection is made during the run, so its log line is awaited inside it.
    ASSERT_TRUE(Driver::WaitFor([&] { return log->Saw("Connected to frontend dev server!"); }));
  });
  EXPECT_TRUE(devMode());
  // Two connections closed unanswered plus the one answered with 500.
  EXPECT_EQ(server.connections(), 3);
  std::vector<std::string> dev;
  for (const auto& line : log->Lines()) {
    if (line.starts_with("Waiting") || line.starts_with("Retrying") || line.starts_with("Connected")) dev.push_back(line);
  }
  EXPECT_EQ(dev, (std::vector<std::string>{"Waiting for frontend dev server to start... url=" + server.url(),
                                           "Retrying...", "Connected to frontend dev server!"}));
}

// With the variable unset, devMode is false and nothing about waiting is logged.
TEST(DevModeScenario, WithoutTheVariableTheRunWaitsForNothing) {
  ::unsetenv("FRONTEND_DEVSERVER_URL");
  auto log = std::make_shared<logRecorder>();
  App* app = New({.Logger = log->Logger()});
  tests::RunAppWith(app, [] {});
  EXPECT_FALSE(devMode());
  for (const auto& line : log->Lines()) EXPECT_FALSE(line.starts_with("Waiting for frontend")) << line;
}

TEST(DevModeScenario, OnlyHTTPAndHTTPSAreAskedFor) {
  // A file URL is rejected with a message that names the scheme.
  base::Error err = getDevServer("file:///etc/hostname");
  ASSERT_TRUE(err);
  EXPECT_NE(err.Message().find("file"), std::string::npos) << err.Message();
}

// With 1000 failures every connection the run makes is dropped, so the child must exit with code 1
// after five Retrying lines and a message naming the URL.
TEST(DevModeScenarioDeathTest, AServerThatNeverAnswersIsFatalAfterFiveRetries) {
  // The death test's child runs the test again, with a server of its own.
  flakyServer server(1000);
  const std::string url = server.url();
  // The _Exit(3) after Run makes a run that returns, instead of exiting, fail the exit-code check.
  EXPECT_EXIT(
      {
        ::setenv("FRONTEND_DEVSERVER_URL", url.c_str(), 1);
        App* app = New({.Logger = stderrLogger()});
        app->Run();
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(1),
      "Retrying(.|\n)*Retrying(.|\n)*Retrying(.|\n)*Retrying(.|\n)*Retrying(.|\n)*unable to connect to frontend "
      "server. Please check it is running - FRONTEND_DEVSERVER_URL='http://127.0.0.1:[0-9]+/'");
}

// With a server that answers at once, a quit requested from another thread ends the child with
// code 0, and the watcher notice must come before the PostShutdown log line.
TEST(DevModeScenarioDeathTest, CleanUpRemindsOfTheWatcherBeforePostShutdown) {
  flakyServer server(0);
  const std::string url = server.url();
  EXPECT_EXIT(
      {
        ::setenv("FRONTEND_DEVSERVER_URL", url.c_str(), 1);
        App* app = nullptr;
        app = New({.Logger = stderrLogger(), .PostShutdown = [&app] { app->info("post-shutdown ran"); }});
        std::thread([] {
          // Returns once the main thread has run a call, so the quit is requested after the run
          // has started.
          Driver::OnMain([] {});
          Driver::RequestQuit();
        }).detach();
        app->Run();
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0),
      "The application has terminated, but the watcher is still running\\.(.|\n)*To terminate the watcher, press "
      "CTRL\\+C(.|\n)*post-shutdown ran");
}

// Page requests are forwarded to the development server instead of the embedded index.html, while
// /tolvy/runtime.js is served without reaching it.
TEST(DevModeScenario, TheProxyServesTheFrontEndButNotTheRuntimeScript) {
  httplib::Server dev;
  std::atomic<int> requests{0};
  std::string lastPath;
  dev.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    ++requests;
    lastPath = req.path;
    res.set_content("<!doctype html><title>from dev server</title>", "text/html");
  });
  // bind_to_any_port returns the port chosen; listening then runs on its own thread until stop.
  const int port = dev.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { dev.listen_after_bind(); });
  // Waits until the server listens, so the first proxied request is not refused.
  ASSERT_TRUE(Driver::WaitFor([&] { return dev.is_running(); }));
  ::setenv("FRONTEND_DEVSERVER_URL", ("http://127.0.0.1:" + std::to_string(port)).c_str(), 1);
  // An embedded index.html with other content, so a body from the development server shows that
  // the proxy answered.
  static const base::EmbeddedFile files[] = {{"index.html", "embedded", 8}};
  App* app = New({.Assets = {.Handler = internal::assetserver::NewAssetFileServer(base::EmbedFS(files))}});

  auto get = [&](std::string_view target) {
    auto req = base::http::NewRequest(base::Background(), "GET", target);
    base::http::ResponseRecorder rec;
    // The request goes straight to the asset server's handler, with no network between test and
    // app, and the recorder keeps the response.
    app->assetServer()->ServeHTTP(rec, *req);
    return rec;
  };
  auto page = get("/index.html");
  EXPECT_EQ(page.Code(), 200);
  EXPECT_NE(page.Body().find("from dev server"), std::string::npos);
  // Exactly one request reached the development server so far.
  EXPECT_EQ(requests.load(), 1);
  auto runtime = get("/tolvy/runtime.js");
  EXPECT_EQ(runtime.Code(), 200);
  EXPECT_FALSE(runtime.Body().empty());
  EXPECT_EQ(runtime.Body().find("from dev server"), std::string::npos);
  EXPECT_EQ(requests.load(), 1) << "the runtime script never reaches the development server";
  // stop makes listen_after_bind return, so the serving thread can be joined.
  dev.stop();
  serving.join();
}

}  // namespace
}  // namespace tolvy::application

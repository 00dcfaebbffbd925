/*
 * Drives AssetServer::ServeWebViewRequest end to end through a toolkit web view. The requestMaker
 * scheme handler captures each webview::Request the view starts. The fixture's request() hands
 * that request to a worker thread, which serves it and drops it; the thread is joined at once
 * unless the caller asks for it back. The tests then check the task's response, data, state and
 * releases, along with the records of a shared log handler. They cover what a handler's request
 * looks like and how a missing status, a thrown exception, an invalid method, a taken reply and a
 * stop from the main thread each end the task.
 */
#include <gtest/gtest.h>

#include <thread>

#include "tolvy/base/http/body.hpp"
#include "tolvy/internal/assetserver/assetserver.hpp"
#include "tolvy/internal/assetserver/fixtures_test.hpp"
#include "tolvy/internal/assetserver/webview/webview.hpp"
#include "tolvy/toolkit/driver/driver.hpp"
#include "tolvy/toolkit/webview.hpp"

namespace tolvy::internal::assetserver {
namespace {

using base::http::Request;
using base::http::ResponseWriter;
using testing::attrTexts;
using testing::recordingHandler;
using toolkit::URLSchemeTask;

// Captures each request the view starts instead of serving it, so the fixture can take the newest
// one and serve it itself; stopping a task closes the task's body stream when it has one.
class requestMaker final : public toolkit::URLSchemeHandler {
 public:
  void StartURLSchemeTask(toolkit::WebView&, URLSchemeTask& task) override {
    requests.push_back(webview::NewRequest(&task));
  }
  void StopURLSchemeTask(toolkit::WebView&, URLSchemeTask& task) override {
    if (const auto& stream = task.Request().HTTPBodyStream) stream->Close();
  }
  std::vector<std::shared_ptr<webview::Request>> requests;
};

class ServeWebViewRequestTest : public ::testing::Test {
 protected:
  // Registered for the "tolvy" scheme that every test URL uses; this has to happen before any
  // request, or Driver::Request would not reach maker_.
  void SetUp() override { view_->SetURLSchemeHandler(maker_, "tolvy"); }

  // Each call replaces server_, so a test may serve later requests with another handler, as the
  // late-fault loop does; the log handler is shared, so its records add up across servers.
  void makeServer(base::http::HandlerFn handler) {
    server_ = *NewAssetServer({.Handler = base::http::HandlerFunc(std::move(handler)),
                               .Logger = std::make_shared<base::slog::Logger>(log_)});
  }
  // The page asks; the request is served on a worker, as the intake's task would.
  std::shared_ptr<URLSchemeTask> request(toolkit::URLRequest r, std::thread* serving = nullptr) {
    // Starting the task on the view calls StartURLSchemeTask, which pushes the new request onto
    // the back of maker_->requests.
    auto task = toolkit::Driver::Request(*view_, std::move(r));
    // The request is moved out and popped, so the vector does not keep it alive after the worker
    // drops it.
    std::shared_ptr<webview::Request> req = std::move(maker_->requests.back());
    maker_->requests.pop_back();
    // The worker owns its copies of the server and the request and drops the request before it
    // ends, so the task's release can be checked once serving is over.
    std::thread worker([server = server_, req = std::move(req)]() mutable {
      server->ServeWebViewRequest(req);
      req.reset();
    });
    // With a thread out-parameter the worker is handed back unjoined, for a test that must act on
    // the task while the handler still runs; otherwise request() returns only after serving
    // finished.
    if (serving != nullptr) {
      *serving = std::move(worker);
    } else {
      worker.join();
    }
    return task;
  }

  std::shared_ptr<requestMaker> maker_ = std::make_shared<requestMaker>();
  std::shared_ptr<toolkit::WebView> view_ = toolkit::MakeWebView({}, {});
  std::shared_ptr<recordingHandler> log_ = std::make_shared<recordingHandler>();
  std::shared_ptr<AssetServer> server_;
};

// The page stops a request on the main thread while a worker serves it.
using ServeWebViewRequestConcurrencyTest = ServeWebViewRequestTest;

// The handler must see the POST as a server would: only path and query (the fragment is gone),
// Host still "localhost", the fixed remote address, the length from the Content-Length header and
// the body; its two writes reach the page as one body.
TEST_F(ServeWebViewRequestTest, TheHandlerSeesAServerRequestAndItsReplyStreamsThroughTheTask) {
  Request seen;
  std::string body;
  makeServer([&](ResponseWriter& w, Request& r) {
    body = *base::http::ReadAll(*r.Body, 1024);
    seen = r;
    w.Write("{\"greeting\":");
    w.Write("\"hi\"}");
  });
  auto task = request({.URL = "tolvy://localhost/api/greet?name=Bob#top",
                       .HTTPMethod = "POST",
                       .HTTPHeaderFields = {{"Content-Length", "6"}, {"x-tolvy-window-id", "5"}},
                       .HTTPBody = std::make_shared<const std::string>("\"Bob\"\n")});
  EXPECT_EQ(seen.Method, "POST");
  EXPECT_EQ(seen.URL.String(), "/api/greet?name=Bob");
  EXPECT_EQ(seen.RequestURI, "/api/greet?name=Bob");
  EXPECT_EQ(seen.Host, "localhost");
  EXPECT_EQ(seen.RemoteAddr, "192.0.2.1:1234");
  EXPECT_EQ(seen.ContentLength, 6);
  // The lookup ignores letter case, because the page sent the name as "x-tolvy-window-id".
  EXPECT_EQ(seen.Header.Get("X-Tolvy-Window-Id"), "5");
  EXPECT_EQ(body, "\"Bob\"\n");

  auto response = task->WaitForResponse();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->StatusCode, 200);
  EXPECT_EQ(response->HeaderField("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(task->ReceivedData(), "{\"greeting\":\"hi\"}");
  // The task ends as finished and is deallocated only after the worker has dropped its reference
  // to the request.
  EXPECT_EQ(task->GetState(), URLSchemeTask::State::Finished);
  EXPECT_TRUE(task->Deallocated());
  EXPECT_EQ(task->Releases(), 2);
}

// The handler writes no status, so Done answers 501 with an empty body, and the empty content is
// still given a type.
TEST_F(ServeWebViewRequestTest, AHandlerThatWritesNothingIsAnsweredWith501) {
  makeServer([](ResponseWriter&, Request&) {});
  auto task = request({.URL = "tolvy://localhost/nothing"});
  auto response = task->WaitForResponse();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->StatusCode, 501);
  EXPECT_EQ(response->HeaderField("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(task->ReceivedData(), "");
  EXPECT_TRUE(task->Deallocated());
}

// An exception thrown before any status becomes a 500 whose body is the exception's message plus a
// newline; the log record carries the URI without scheme and host.
TEST_F(ServeWebViewRequestTest, AnExceptionInAHandlerIsAnswered500AndLoggedAndTheTaskReleased) {
  makeServer([](ResponseWriter&, Request&) { throw std::runtime_error("handler broke"); });
  auto task = request({.URL = "tolvy://localhost/broken?x=1"});
  auto response = task->WaitForResponse();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->StatusCode, 500);
  EXPECT_EQ(response->HeaderField("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(task->ReceivedData(), "handler broke\n");
  EXPECT_TRUE(task->Deallocated());
  auto records = log_->Find("Error processing request (HttpResponse=500)");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(attrTexts(records[0]), (std::vector<std::string>{"details=/broken?x=1", "error=handler broke"}));

  // After the status was written the reply cannot turn into a 500: the load fails, so that the page never
  // takes the cut reply for a whole one. What was still held never reaches the page; what was flushed did.
  for (const bool flushed : {false, true}) {
    SCOPED_TRACE(flushed ? "flushed" : "held");
    // Unflushed, the status and the bytes are still held back when the throw comes, so the page
    // gets no response at all; flushed, it got both before the load fails.
    makeServer([flushed](ResponseWriter& w, Request&) {
      w.Header().Set("Content-Type", "text/plain");
      w.Write("partial");
      if (flushed) base::http::Flush(w);
      throw std::runtime_error("late");
    });
    auto late = request({.URL = "tolvy://localhost/late"});
    // WaitDone returns once the task has ended, here in the failed state rather than finished.
    ASSERT_TRUE(late->WaitDone());
    EXPECT_EQ(late->GetState(), URLSchemeTask::State::Failed);
    auto response = late->WaitForResponse(std::chrono::milliseconds(0));
    EXPECT_EQ(response.has_value(), flushed);
    EXPECT_EQ(late->ReceivedData(), flushed ? "partial" : "");
    EXPECT_TRUE(late->Deallocated());
  }
  // There are three records: one from the first case and one from each round of the loop, since in
  // both rounds a status went out and the error is not an abort.
  EXPECT_EQ(log_->Find("Error processing request (HttpResponse=500)").size(), 3u);
}

// NewRequest rejects the method, so processWebViewRequest answers 500 before any handler runs,
// with the "HTTP-Request: " prefix it adds in front of the error text.
TEST_F(ServeWebViewRequestTest, AnInvalidMethodIsAnswered500) {
  makeServer([](ResponseWriter&, Request&) { ADD_FAILURE() << "the handler must not run"; });
  auto task = request({.URL = "tolvy://localhost/x", .HTTPMethod = "BAD METHOD"});
  EXPECT_EQ(task->WaitForResponse()->StatusCode, 500);
  EXPECT_EQ(task->ReceivedData(), "HTTP-Request: net/http: invalid method \"BAD METHOD\"\n");
  EXPECT_TRUE(task->Deallocated());
}

// A handler that takes its reply returns with the request still open; the reply is answered from another
// thread later, and one taken but dropped unanswered is completed as a reply without a status. Only the
// handler of a web-view request, once, can take it.
TEST_F(ServeWebViewRequestTest, AHandlerMayTakeItsReplyAndAnswerItAfterReturning) {
  std::shared_ptr<LateReply> taken;
  // Starts as true so that the check below fails if the handler never ran.
  bool second = true;
  makeServer([&](ResponseWriter&, Request&) {
    // The first call marks the reply as taken, so the second call on the same request returns
    // null.
    taken = AnswerLater();
    second = AnswerLater() != nullptr;
  });
  auto task = request({.URL = "tolvy://localhost/later"});
  ASSERT_TRUE(taken);
  EXPECT_FALSE(second);
  // The reply was taken, so ServeWebViewRequest returned without calling Done and the task is
  // still only started.
  EXPECT_EQ(task->GetState(), URLSchemeTask::State::Started) << "answered when the handler returned";
  // The reply is answered on another thread after the handler returned; Done finishes the task
  // with what was written.
  std::thread([reply = std::move(taken)] {
    reply->Writer().Header().Set("Content-Type", "text/plain");
    reply->Writer().Write("late");
    reply->Done();
  }).join();
  EXPECT_EQ(task->WaitForResponse()->StatusCode, 200);
  EXPECT_EQ(task->ReceivedData(), "late");
  EXPECT_EQ(task->GetState(), URLSchemeTask::State::Finished);
  EXPECT_TRUE(task->Deallocated());

  // Here the handler takes the reply again; resetting the last reference destroys it, and the
  // destructor runs Done, which answers 501 because no status was written.
  auto dropped = request({.URL = "tolvy://localhost/later"});
  taken.reset();
  EXPECT_EQ(dropped->WaitForResponse()->StatusCode, 501);
  EXPECT_TRUE(dropped->Deallocated());

  // The test thread never serves a request, so serving is null on it.
  EXPECT_EQ(AnswerLater(), nullptr) << "no web-view request is served on this thread";
}

// The worker flushes "first" and waits until the main thread has stopped the task; its next write
// must then fail, and the task is still released as it would be after a normal end.
TEST_F(ServeWebViewRequestConcurrencyTest, AStopFromTheMainThreadEndsTheWritesOfAHandlerOnAWorker) {
  std::atomic<bool> stopped{false};
  std::atomic<bool> writeFailed{false};
  makeServer([&](ResponseWriter& w, Request&) {
    w.Header().Set("Content-Type", "text/plain");
    w.Write("first");
    base::http::Flush(w);  // a handler that streams sends what the page is to have now
    while (!stopped) std::this_thread::yield();
    writeFailed = !w.Write("second");
  });
  std::thread serving;
  auto task = request({.URL = "tolvy://localhost/stream"}, &serving);
  // ReadData returns the flushed bytes while the handler is still running on the worker.
  ASSERT_EQ(task->ReadData(), "first");
  toolkit::Driver::StopRequest(*view_, *task);
  stopped = true;
  // Joining before the checks makes sure the worker's write and its release have both happened.
  serving.join();
  EXPECT_TRUE(writeFailed);
  EXPECT_TRUE(task->Deallocated());
  EXPECT_EQ(task->Releases(), 2);
}

}  // namespace
}  // namespace tolvy::internal::assetserver

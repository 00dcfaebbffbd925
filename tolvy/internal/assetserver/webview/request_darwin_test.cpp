#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tolvy/base/http/body.hpp"
#include "tolvy/internal/assetserver/webview/request_darwin.hpp"
#include "tolvy/internal/assetserver/webview/webview.hpp"
#include "tolvy/toolkit/driver/driver.hpp"
#include "tolvy/toolkit/webview.hpp"

namespace tolvy::internal::assetserver::webview {
namespace {

using toolkit::URLSchemeTask;

// The native scheme handler's part: every task becomes a request, as the request intake makes it.
class requestMaker final : public toolkit::URLSchemeHandler {
 public:
  void StartURLSchemeTask(toolkit::WebView&, URLSchemeTask& task) override {
    requests.push_back(NewRequest(&task));
  }
  void StopURLSchemeTask(toolkit::WebView&, URLSchemeTask& task) override {
    // As the native delegate does: a stopped task's body stream is closed.
    if (const auto& stream = task.Request().HTTPBodyStream) {
      const auto status = stream->Status();
      if (status != toolkit::StreamStatus::NotOpen && status != toolkit::StreamStatus::Closed) stream->Close();
    }
  }
  std::vector<std::shared_ptr<Request>> requests;
};

class RequestTest : public ::testing::Test {
 protected:
  RequestTest() { view_->SetURLSchemeHandler(maker_, "tolvy"); }

  // Starts a page request and returns the task with the request made for it.
  std::pair<std::shared_ptr<URLSchemeTask>, std::shared_ptr<Request>> start(toolkit::URLRequest r) {
    auto task = toolkit::Driver::Request(*view_, std::move(r));
    auto req = maker_->requests.back();
    maker_->requests.pop_back();
    return {task, req};
  }

  std::shared_ptr<requestMaker> maker_ = std::make_shared<requestMaker>();
  std::shared_ptr<toolkit::WebView> view_ = toolkit::MakeWebView({}, {});
};

// Body reads on a worker while the page writes or stops on the main thread.
using RequestConcurrencyTest = RequestTest;

std::string readAll(base::http::Body& body) {
  base::Result<std::string> all = base::http::ReadAll(body, 1 << 20);
  return all ? *all : "error: " + all.Err().Message();
}

TEST_F(RequestTest, TheRequestReadsTheTaskAndTheReplyStreamsBackWithJoinedHeaders) {
  auto [task, req] = start({.URL = "tolvy://localhost/api?x=1",
                            .HTTPMethod = "POST",
                            .HTTPHeaderFields = {{"content-type", "application/json"}, {"X-Tolvy-Client-Id", "c1"}},
                            .HTTPBody = std::make_shared<const std::string>(R"({"a":1})")});
  EXPECT_EQ(task->RetainCount(), 2);
  EXPECT_EQ(*req->URL(), "tolvy://localhost/api?x=1");
  EXPECT_EQ(*req->Method(), "POST");
  base::http::Header header = *req->Header();
  EXPECT_EQ(header.Get("Content-Type"), "application/json");
  EXPECT_EQ(header.Get("x-tolvy-client-id"), "c1");
  auto body = *req->Body();
  ASSERT_TRUE(body);
  EXPECT_EQ(readAll(*body), R"({"a":1})");
  EXPECT_EQ(*req->Body(), body);  // one body per request

  ResponseWriter& rw = req->Response();
  EXPECT_EQ(&req->Response(), &rw);
  rw.Header().Add("Set-Cookie", "a=1");
  rw.Header().Add("Set-Cookie", "b=2");
  rw.Header().Set("Content-Type", "text/plain");
  ASSERT_TRUE(rw.Write("Hello, "));
  ASSERT_TRUE(rw.Write("Bob!"));
  rw.WriteHeader(404);  // too late to be sent, but recorded
  EXPECT_EQ(rw.Code(), 404);
  EXPECT_FALSE(req->Close());

  auto response = task->WaitForResponse();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->StatusCode, 200);
  EXPECT_EQ(response->HeaderField("Set-Cookie"), "a=1, b=2");
  EXPECT_EQ(response->HeaderField("Content-Type"), "text/plain");
  // Held until the end, the two writes reach the page as one piece.
  EXPECT_EQ(task->ReadData(), "Hello, Bob!");
  EXPECT_EQ(task->GetState(), URLSchemeTask::State::Finished);
  EXPECT_TRUE(task->Deallocated());
  EXPECT_FALSE(req->Close());  // a second close does nothing
  EXPECT_EQ(task->Releases(), 2);
}

// The engine's own fields may repeat a name, in any case: the header has one value per name, the values
// joined in the order they came.
TEST_F(RequestTest, ARepeatedRequestFieldIsOneValueJoined) {
  struct engineFields final : toolkit::URLRequestHeaders {
    void ForEach(const std::function<void(std::string_view, std::string_view)>& f) const override {
      f("Accept", "text/html");
      f("x-tag", "a");
      f("X-Tag", "b");
      f("X-TAG", "c");
    }
  };
  auto [task, req] = start({.URL = "tolvy://localhost/",
                            .HTTPHeaderFields = {{"Origin", "tolvy://localhost"}},
                            .HTTPHeaderSource = std::make_shared<const engineFields>()});
  const base::http::Header header = *req->Header();
  EXPECT_EQ(header.Len(), 3u);
  EXPECT_EQ(header.Values("X-Tag"), (std::vector<std::string>{"a, b, c"}));
  EXPECT_EQ(header.Get("Accept"), "text/html");
  EXPECT_EQ(header.Get("Origin"), "tolvy://localhost");
  EXPECT_FALSE(req->Close());
}

// As from an HTTP server, a written status waits for the first write, a flush or the end, and goes out
// with the headers as they were when it was written.
// As from a server, the status, headers and first bytes are held until the end, a flush or more bytes than
// the writer holds, so that a reply given at once reaches the page in one piece.
TEST_F(RequestTest, TheStatusGoesOutWithAFlushTheEndOrMoreThanTheHeldBytes) {
  const std::string big(responseWriter::kHeld + 1, 'b');
  struct Case {
    const char* name;
    std::function<void(ResponseWriter&)> send;
    URLSchemeTask::State after;
    std::string body;
  };
  const Case cases[] = {
      {"small write", [](ResponseWriter& rw) { ASSERT_TRUE(rw.Write("x")); }, URLSchemeTask::State::Started, "x"},
      {"write past the held bytes",
       [&](ResponseWriter& rw) {
         ASSERT_TRUE(rw.Write("x"));
         ASSERT_TRUE(rw.Write(big));
       },
       URLSchemeTask::State::Responded, "x" + big},
      {"write then flush",
       [](ResponseWriter& rw) {
         ASSERT_TRUE(rw.Write("x"));
         dynamic_cast<base::http::Flusher&>(rw).Flush();
       },
       URLSchemeTask::State::Responded, "x"},
      {"flush", [](ResponseWriter& rw) { dynamic_cast<base::http::Flusher&>(rw).Flush(); },
       URLSchemeTask::State::Responded, ""},
      {"finish", [](ResponseWriter& rw) { EXPECT_FALSE(rw.Finish()); }, URLSchemeTask::State::Finished, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [task, req] = start({.URL = "tolvy://localhost/"});
    ResponseWriter& rw = req->Response();
    rw.Header().Set("X-Before", "1");
    rw.WriteHeader(201);
    rw.Header().Set("X-After", "1");
    rw.WriteHeader(404);
    EXPECT_EQ(task->GetState(), URLSchemeTask::State::Started);
    c.send(rw);
    EXPECT_EQ(task->GetState(), c.after);
    EXPECT_FALSE(req->Close());
    EXPECT_EQ(task->GetState(), URLSchemeTask::State::Finished);
    auto response = task->WaitForResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->StatusCode, 201);
    EXPECT_EQ(response->HeaderField("X-Before"), "1");
    EXPECT_EQ(response->HeaderField("X-After"), "");
    EXPECT_EQ(task->ReceivedData(), c.body);
  }
}

TEST_F(RequestTest, AReplyWithoutStatusIsA501AndWritesAfterTheFinishAreRefused) {
  auto [task, req] = start({.URL = "tolvy://localhost/"});
  EXPECT_EQ(*req->Body(), nullptr);
  ResponseWriter& rw = req->Response();
  EXPECT_FALSE(rw.Finish());
  EXPECT_FALSE(rw.Finish());
  base::Result<size_t> late = rw.Write("late");
  ASSERT_FALSE(late);
  EXPECT_EQ(late.Err(), ErrResponseFinished());
  EXPECT_FALSE(req->Close());
  EXPECT_EQ(task->WaitForResponse()->StatusCode, 501);
  EXPECT_EQ(task->ReceivedData(), "");
  EXPECT_TRUE(task->Deallocated());

  auto [emptyTask, emptyBody] = start({.URL = "tolvy://localhost/", .HTTPBody = std::make_shared<const std::string>()});
  auto body = *emptyBody->Body();
  ASSERT_TRUE(body);
  EXPECT_EQ(readAll(*body), "");
}

// The reply's Content-Length holds the handler to it, as a server does: a reply cut short fails rather than
// reaching the page as a short body that looks whole, and bytes past it are not sent.
TEST_F(RequestTest, AReplyIsHeldToTheLengthItsHeaderDeclares) {
  struct Case {
    std::string method;
    int status;
    std::string length;
    std::vector<std::string> writes;
    bool failed;
    std::string received;
  };
  const Case cases[] = {
      {"GET", 200, "100", {"7 bytes"}, true, "7 bytes"},
      {"GET", 200, "7", {"7 b", "ytes"}, false, "7 bytes"},
      {"GET", 200, "3", {"7 bytes"}, false, "7 b"},
      {"GET", 200, "", {"7 bytes"}, false, "7 bytes"},
      {"HEAD", 200, "100", {}, false, ""},
      {"GET", 304, "100", {}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + std::to_string(c.status) + " " + c.length);
    auto [task, req] = start({.URL = "tolvy://localhost/", .HTTPMethod = c.method});
    ResponseWriter& rw = req->Response();
    if (!c.length.empty()) rw.Header().Set("Content-Length", c.length);
    rw.WriteHeader(c.status);
    for (const std::string& piece : c.writes) (void)rw.Write(piece);
    EXPECT_FALSE(rw.Finish());
    EXPECT_FALSE(req->Close());
    ASSERT_TRUE(task->WaitDone());
    EXPECT_EQ(task->GetState() == URLSchemeTask::State::Failed, c.failed) << task->FailureDescription();
    EXPECT_EQ(task->ReceivedData(), c.received);
  }
  auto [task, req] = start({.URL = "tolvy://localhost/"});
  req->Response().Header().Set("Content-Length", "3");
  base::Result<size_t> over = req->Response().Write("7 bytes");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.Err(), ErrContentLength());
  EXPECT_FALSE(req->Close());
}

TEST_F(RequestTest, AStoppedTaskFailsTheWritesButIsStillReleasedOnce) {
  auto [task, req] = start({.URL = "tolvy://localhost/slow"});
  ResponseWriter& rw = req->Response();
  ASSERT_TRUE(rw.Write("first"));
  toolkit::Driver::StopRequest(*view_, *task);
  base::Result<size_t> written = rw.Write("second");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.Err(), ErrRequestStopped());
  EXPECT_FALSE(rw.Finish());
  EXPECT_EQ(task->RetainCount(), 1);
  EXPECT_FALSE(req->Close());
  EXPECT_TRUE(task->Deallocated());
  EXPECT_EQ(task->ReceivedData(), "");  // the first write was held, and a stopped task takes nothing
  EXPECT_EQ(task->GetState(), URLSchemeTask::State::Stopped);
}

TEST_F(RequestTest, DroppingAnUnclosedRequestClosesItOnce) {
  auto [task, req] = start({.URL = "tolvy://localhost/forgotten"});
  req.reset();
  EXPECT_TRUE(task->Deallocated());
  EXPECT_EQ(task->Releases(), 2);
  EXPECT_EQ(task->WaitForResponse()->StatusCode, 501);
  EXPECT_EQ(task->GetState(), URLSchemeTask::State::Finished);
}

TEST_F(RequestConcurrencyTest, AStreamedBodyReadOnAWorkerEndsOnlyWhereThePageEndsIt) {
  auto stream = std::make_shared<toolkit::PageBodyStream>();
  auto [task, req] = start({.URL = "tolvy://localhost/upload", .HTTPMethod = "POST", .HTTPBodyStream = stream});
  auto body = *req->Body();
  ASSERT_TRUE(body);
  std::string got;
  std::thread reader([&] { got = readAll(*body); });
  // Pieces with pauses between them: a moment with nothing ready is not the end of the body.
  stream->Write("one,");
  stream->Write("two,");
  stream->Write("three");
  stream->End();
  reader.join();
  EXPECT_EQ(got, "one,two,three");
  EXPECT_FALSE(req->Close());
  EXPECT_EQ(stream->Status(), toolkit::StreamStatus::Closed);
  EXPECT_TRUE(task->Deallocated());
}

TEST_F(RequestTest, StreamErrorsAndAStopEndTheBodyWithAnError) {
  auto failing = std::make_shared<toolkit::PageBodyStream>();
  auto [failingTask, failingReq] = start({.URL = "tolvy://localhost/a", .HTTPBodyStream = failing});
  auto failingBody = *failingReq->Body();
  failing->Fail();
  EXPECT_EQ(readAll(*failingBody), "error: body: stream error");
  EXPECT_FALSE(failingReq->Close());

  auto stream = std::make_shared<toolkit::PageBodyStream>();
  auto [task, req] = start({.URL = "tolvy://localhost/b", .HTTPBodyStream = stream});
  auto body = *req->Body();
  stream->Write("partial");
  char buf[64];
  ASSERT_EQ(*body->Read(buf, sizeof buf), 7u);
  toolkit::Driver::StopRequest(*view_, *task);
  base::Result<size_t> after = body->Read(buf, sizeof buf);
  ASSERT_FALSE(after);
  EXPECT_EQ(after.Err(), ErrClosedPipe());
  EXPECT_FALSE(req->Close());
  EXPECT_TRUE(task->Deallocated());
}

TEST_F(RequestConcurrencyTest, AStopWakesABodyReadOnAWorker) {
  auto stream = std::make_shared<toolkit::PageBodyStream>();
  auto [task, req] = start({.URL = "tolvy://localhost/wait", .HTTPBodyStream = stream});
  auto body = *req->Body();
  std::atomic<bool> done{false};
  base::Error err;
  std::thread reader([&] {
    char buf[16];
    base::Result<size_t> n = body->Read(buf, sizeof buf);
    err = n ? base::Error() : n.Err();
    done = true;
  });
  toolkit::Driver::StopRequest(*view_, *task);
  reader.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(err, ErrClosedPipe());
  EXPECT_FALSE(req->Close());
  EXPECT_TRUE(task->Deallocated());
}

}  // namespace
}  // namespace tolvy::internal::assetserver::webview

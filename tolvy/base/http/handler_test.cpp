/*
 * Tests the handler helpers against ResponseRecorder: the plain-text reply of Error and its
 * dropped length, the order in which middleware runs, run-time discovery of flushing, which status
 * and headers the recorder keeps as sent, and the standard status texts.
 */
#include "tolvy/base/http/handler.hpp"

#include <gtest/gtest.h>

#include "tolvy/base/http/recorder.hpp"

namespace tolvy::base::http {
namespace {

TEST(HandlerTest, ErrorRepliesWithPlainTextAndDropsLength) {
  ResponseRecorder w;
  w.Header().Set("Content-Length", "12345");
  w.Header().Set("Content-Type", "text/html");
  Error(w, "boom", kStatusInternalServerError);
  EXPECT_EQ(w.Code(), 500);
  EXPECT_EQ(w.Body(), "boom\n");
  EXPECT_EQ(w.SentHeader().Get("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(w.SentHeader().Get("X-Content-Type-Options"), "nosniff");
  EXPECT_FALSE(w.SentHeader().Has("Content-Length"));

  ResponseRecorder nf;
  Request r;
  // NotFoundHandler ignores the request, so a default Request is enough.
  NotFoundHandler()->ServeHTTP(nf, r);
  EXPECT_EQ(nf.Code(), 404);
  EXPECT_EQ(nf.Body(), "404 page not found\n");
}

TEST(HandlerTest, MiddlewareWrapsInOrder) {
  auto tag = [](std::string name) -> Middleware {
    return [name](HandlerPtr next) {
      return HandlerFunc([name, next](ResponseWriter& w, Request& r) {
        w.Header().Add("X-Trace", name);
        next->ServeHTTP(w, r);
      });
    };
  };
  HandlerPtr app = HandlerFunc([](ResponseWriter& w, Request& r) { (void)w.Write(r.URL.Path); });
  // tag("outer") wraps the result of tag("inner"), so outer runs first and adds its X-Trace value
  // before inner does.
  HandlerPtr chain = tag("outer")(tag("inner")(app));
  ResponseRecorder w;
  Request r;
  r.URL.Path = "/x";
  chain->ServeHTTP(w, r);
  EXPECT_EQ(w.SentHeader().Values("X-Trace"), (std::vector<std::string>{"outer", "inner"}));
  EXPECT_EQ(w.Body(), "/x");
}

// A writer without flushing, as some wrappers are.
class plainWriter final : public ResponseWriter {
 public:
  http::Header& Header() override { return header_; }
  Result<size_t> Write(std::string_view data) override { return data.size(); }
  void WriteHeader(int) override {}

 private:
  http::Header header_;
};

TEST(HandlerTest, FlushIsFoundAtRunTime) {
  ResponseRecorder w;
  EXPECT_TRUE(Flush(w));
  EXPECT_TRUE(w.Flushed());
  EXPECT_EQ(w.Code(), 200);  // flushing commits the status
  plainWriter plain;
  // plainWriter does not derive from Flusher, so the dynamic_cast in Flush finds nothing.
  EXPECT_FALSE(Flush(plain));
}

TEST(HandlerTest, RecorderKeepsFirstStatusAndHeadersAsSent) {
  ResponseRecorder w;
  EXPECT_EQ(w.Code(), 0);
  w.Header().Set("X-Before", "1");
  (void)w.Write("a");
  w.Header().Set("X-After", "1");
  // This second call is counted but ignored: the status already sent stays 200.
  w.WriteHeader(500);
  (void)w.Write("b");
  EXPECT_EQ(w.Code(), 200);
  EXPECT_EQ(w.WriteHeaderCalls(), 2);
  EXPECT_EQ(w.Body(), "ab");
  EXPECT_TRUE(w.SentHeader().Has("X-Before"));
  EXPECT_FALSE(w.SentHeader().Has("X-After"));
  EXPECT_FALSE(w.SentHeader().Has("Content-Type"));  // the recorder sniffs nothing
}

TEST(StatusTest, TextsOfStandardCodes) {
  EXPECT_EQ(StatusText(200), "OK");
  EXPECT_EQ(StatusText(206), "Partial Content");
  EXPECT_EQ(StatusText(404), "Not Found");
  EXPECT_EQ(StatusText(416), "Requested Range Not Satisfiable");
  EXPECT_EQ(StatusText(418), "I'm a teapot");
  EXPECT_EQ(StatusText(422), "Unprocessable Entity");
  EXPECT_EQ(StatusText(501), "Not Implemented");
  // A code with no standard text gives an empty string.
  EXPECT_EQ(StatusText(299), "");
}

}  // namespace
}  // namespace tolvy::base::http

// The two response-writer wrappers on their own: the content-type sniffer and the fallback writer.
#include <gtest/gtest.h>

#include <string>

#include "tolvy/base/http/recorder.hpp"
#include "tolvy/internal/assetserver/content_type_sniffer.hpp"
#include "tolvy/internal/assetserver/fallback_response_writer.hpp"

namespace tolvy::internal::assetserver {
namespace {

using base::http::HandlerFunc;
using base::http::Request;
using base::http::ResponseRecorder;
using base::http::ResponseWriter;

// A body shorter than 512 bytes stays buffered in the sniffer: Write reports all 10 bytes as
// accepted, but nothing reaches the recorder until complete(). complete() then picks the type from
// the buffered bytes and sends status 200 followed by the body.
TEST(ContentTypeSnifferTest, HoldsBackAShortBodyUntilCompleted) {
  ResponseRecorder rec;
  contentTypeSniffer sniffer(rec);
  ASSERT_EQ(*sniffer.Write("<p>hi</p>!"), 10u);
  EXPECT_FALSE(rec.WroteHeader());
  // The sniffer reports 200 although WriteHeader was never called; complete() sends this status.
  EXPECT_EQ(sniffer.status(), 200);
  ASSERT_EQ(*sniffer.complete(), 10u);
  EXPECT_EQ(rec.Code(), 200);
  EXPECT_EQ(rec.SentHeader().Get("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(rec.Body(), "<p>hi</p>!");
  // Completing again sends nothing more.
  EXPECT_EQ(*sniffer.complete(), 0u);
  EXPECT_EQ(rec.Body(), "<p>hi</p>!");
}

// A Content-Type set before WriteHeader makes the sniffer skip sniffing, so the status goes out at
// once. A second WriteHeader is dropped, and the recorder sees exactly one WriteHeader call.
TEST(ContentTypeSnifferTest, AReplyWithATypePassesStraightThrough) {
  ResponseRecorder rec;
  contentTypeSniffer sniffer(rec);
  sniffer.Header().Set("Content-Type", "application/json");
  sniffer.WriteHeader(201);
  EXPECT_EQ(rec.Code(), 201);
  sniffer.WriteHeader(500);  // only the first status counts
  ASSERT_EQ(*sniffer.Write("{}"), 2u);
  EXPECT_EQ(rec.Body(), "{}");
  EXPECT_EQ(rec.SentHeader().Get("Content-Type"), "application/json");
  EXPECT_EQ(rec.WriteHeaderCalls(), 1);
}

// The body is the PNG signature plus 700 filler bytes, 708 bytes in all, so 512 falls inside the
// filler whatever the piece size.
TEST(ContentTypeSnifferTest, SniffsTheFirst512BytesOfPiecewiseOrWholeWrites) {
  const std::string body = "\x89PNG\r\n\x1a\n" + std::string(700, 'x');
  // With pieces of 100, the writes ending at 100 through 500 send nothing, and the write ending at
  // 600 is the first to send the header. With pieces of 511, the first write is held back and the
  // second sends everything.
  for (size_t piece : {size_t{1}, size_t{100}, size_t{511}, size_t{512}, body.size()}) {
    SCOPED_TRACE(piece);
    ResponseRecorder rec;
    contentTypeSniffer sniffer(rec);
    size_t accepted = 0;
    for (size_t at = 0; at < body.size(); at += piece) {
      accepted += *sniffer.Write(std::string_view(body).substr(at, piece));
      // The status goes out as soon as 512 bytes are known, never before.
      EXPECT_EQ(rec.WroteHeader(), std::min(at + piece, body.size()) >= 512);
    }
    // complete() must still succeed after the header has already gone out, and the final body must
    // match byte for byte for every piece size.
    ASSERT_TRUE(sniffer.complete().Ok());
    EXPECT_EQ(accepted, body.size());
    EXPECT_EQ(rec.SentHeader().Get("Content-Type"), "image/png");
    EXPECT_EQ(rec.Body(), body);
  }
}

// A status set by WriteHeader without any body is held back too; complete() sends it with the type
// chosen for zero bytes.
TEST(ContentTypeSnifferTest, AStatusWithoutBodyGetsTheTypeOfEmptyContent) {
  ResponseRecorder rec;
  contentTypeSniffer sniffer(rec);
  sniffer.WriteHeader(404);
  EXPECT_FALSE(rec.WroteHeader());
  ASSERT_TRUE(sniffer.complete().Ok());
  EXPECT_EQ(rec.Code(), 404);
  EXPECT_EQ(rec.SentHeader().Get("Content-Type"), "text/plain; charset=utf-8");

  // Nothing chosen: completing writes nothing at all.
  ResponseRecorder untouched;
  contentTypeSniffer idle(untouched);
  ASSERT_TRUE(idle.complete().Ok());
  EXPECT_FALSE(untouched.WroteHeader());
}

// Flush pushes out the buffered bytes before 512 are known, and the recorder is flushed as well.
TEST(ContentTypeSnifferTest, FlushReleasesHeldBackBytes) {
  ResponseRecorder rec;
  contentTypeSniffer sniffer(rec);
  ASSERT_TRUE(sniffer.Write("data: 1\n\n").Ok());
  sniffer.Flush();
  EXPECT_TRUE(rec.Flushed());
  EXPECT_EQ(rec.Body(), "data: 1\n\n");
  ASSERT_TRUE(sniffer.Write("data: 2\n\n").Ok());
  EXPECT_EQ(rec.Body(), "data: 1\n\ndata: 2\n\n");  // from now on bytes pass straight through
  EXPECT_EQ(&sniffer.Unwrap(), &rec);
}

// Headers set through the wrapper stay in a private map. Once a 404 is written, that map is
// dropped and the fallback runs once with the same request. The fallback's own writes reach the
// recorder with an implicit 200, while headers set on the recorder before wrapping survive.
TEST(FallbackResponseWriterTest, ANotFoundIsAnsweredByTheFallbackWithoutTheHandlersHeaders) {
  ResponseRecorder rec;
  rec.Header().Set("X-Outer", "kept");
  Request req;
  int fallbacks = 0;
  auto fallback = HandlerFunc([&](ResponseWriter& w, Request& r) {
    ++fallbacks;
    EXPECT_EQ(&r, &req);
    w.Header().Set("Content-Type", "text/html; charset=utf-8");
    (void)w.Write("<h1>fallback</h1>");
  });
  fallbackResponseWriter writer(rec, req, *fallback);
  writer.Header().Set("X-Handler", "private");
  writer.Header().Set("Content-Type", "text/plain");
  writer.WriteHeader(404);
  writer.Header().Set("X-Late", "private too");
  // The byte count matches the 19 bytes given, though none of them reach the recorder.
  EXPECT_EQ(*writer.Write("404 page not found\n"), 19u);  // swallowed, reported as written
  writer.WriteHeader(500);

  EXPECT_EQ(fallbacks, 1);
  EXPECT_EQ(rec.Code(), 200);
  EXPECT_EQ(rec.Body(), "<h1>fallback</h1>");
  EXPECT_EQ(rec.SentHeader().Get("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(rec.SentHeader().Get("X-Outer"), "kept");
  EXPECT_FALSE(rec.SentHeader().Has("X-Handler"));
  // A header set after the 404 lands neither in the sent headers nor in the recorder's own map.
  EXPECT_FALSE(rec.Header().Has("X-Late"));
}

// For a status other than 404, the first Write sends an implicit 200 and copies the private
// headers to the recorder, with both Set-Cookie values kept in order.
TEST(FallbackResponseWriterTest, AnyOtherStatusCarriesTheHandlersHeadersToTheWriter) {
  ResponseRecorder rec;
  Request req;
  auto fallback = HandlerFunc([](ResponseWriter&, Request&) { FAIL() << "the fallback must not run"; });
  fallbackResponseWriter writer(rec, req, *fallback);
  writer.Header().Add("Set-Cookie", "a=1");
  writer.Header().Add("Set-Cookie", "b=2");
  EXPECT_FALSE(rec.Header().Has("Set-Cookie"));  // private until the status goes out
  ASSERT_TRUE(writer.Write("body").Ok());
  EXPECT_EQ(rec.Code(), 200);
  EXPECT_EQ(rec.SentHeader().Values("Set-Cookie"), (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_EQ(rec.Body(), "body");
  // After the status the handler edits the writer's own map.
  writer.Header().Set("X-After", "1");
  // Before the status, edits went to the private map; now they reach the recorder's map directly.
  EXPECT_EQ(rec.Header().Get("X-After"), "1");
}

}  // namespace
}  // namespace tolvy::internal::assetserver

// The HTTP transport on its own: endpoint match, request decoding, chunked bodies and their limits, and
// error replies. Calls reach a message processor of an application-less process, so a binding call finds
// no method: its error text shows what the transport decoded.
#include "tolvy/application/runtime/transport_http.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tolvy/application/runtime/transport_http_chunks.hpp"
#include "tolvy/base/http/recorder.hpp"
#include "tolvy/base/slog/handler.hpp"
#include "tolvy/base/sprintf.hpp"

namespace tolvy::application {
namespace {

using base::http::ResponseRecorder;
using Headers = std::vector<std::pair<std::string, std::string>>;

// A call whose reply names the method it asked for.
std::string callBody(std::string_view methodName) {
  return R"({"object":0,"method":0,"args":{"call-id":"c1","methodName":")" + std::string(methodName) + R"("}})";
}
constexpr std::string_view kUnknownMethod = "Binding call failed: unknown bound method name '%s'";

class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    transport_ = NewHTTPTransport({HTTPTransportWithLogger(base::slog::DiscardLogger())});
    auto processor = std::make_shared<MessageProcessor>(base::slog::DiscardLogger());
    ASSERT_FALSE(transport_->Start(base::Background(), processor));
    chain_ = transport_->Handler()(base::http::HandlerFunc([this](base::http::ResponseWriter& w, base::http::Request&) {
      ++passedOn_;
      w.WriteHeader(404);
    }));
  }
  void TearDown() override { transport_->Stop(); }

  ResponseRecorder serve(std::string body, const Headers& headers = {}, std::string_view target = "/tolvy/runtime",
                         std::string_view method = "POST") {
    auto req = base::http::NewRequest(base::Background(), method, target,
                                      std::make_shared<base::http::StringBody>(std::move(body)));
    EXPECT_TRUE(req.Ok());
    for (const auto& [key, value] : headers) req->Header.Set(key, value);
    ResponseRecorder rec;
    chain_->ServeHTTP(rec, *req);
    return rec;
  }
  ResponseRecorder piece(std::string body, const std::string& id, int index, int total) {
    return serve(std::move(body), {{"x-tolvy-chunk-id", id},
                                   {"x-tolvy-chunk-index", std::to_string(index)},
                                   {"x-tolvy-chunk-total", std::to_string(total)}});
  }
  static void expectFailure(const ResponseRecorder& rec, std::string_view text) {
    EXPECT_EQ(rec.Code(), 422) << text;
    EXPECT_EQ(rec.SentHeader().Get("Content-Type"), "text/plain") << text;
    EXPECT_EQ(rec.Body(), text);
  }

  std::shared_ptr<HTTPTransport> transport_;
  base::http::HandlerPtr chain_;
  std::atomic<int> passedOn_{0};
};

TEST_F(TransportTest, OnlyTheExactPathIsTakenWhateverTheMethod) {
  for (std::string_view target : {"/tolvy/runtime/", "/tolvy/runtimex", "/tolvy/runtim", "/index.html"}) {
    EXPECT_EQ(serve(callBody("a"), {}, target).Code(), 404) << target;
  }
  EXPECT_EQ(passedOn_, 4);
  for (std::string_view method : {"POST", "GET", "PUT"}) {
    expectFailure(serve(callBody("a.b.C"), {}, "/tolvy/runtime", method), base::Sprintf(kUnknownMethod, "a.b.C"));
  }
  EXPECT_EQ(passedOn_, 4);
}

TEST_F(TransportTest, MalformedRequestsAreRefusedWithTheirTexts) {
  const struct {
    std::string body;
    Headers headers;
    std::string want;
  } cases[] = {
      {"", {}, "Invalid runtime call: missing object value"},
      {"null", {}, "Invalid runtime call: missing object value"},
      {R"({"object":null,"method":0})", {}, "Invalid runtime call: missing object value"},
      {R"({"object":2})", {}, "Invalid runtime call: missing method value"},
      {"{", {}, "Invalid runtime call: Unable to parse request body as JSON: "},
      {"[1]", {}, "Invalid runtime call: Unable to parse request body as JSON: expected object, got array"},
      {R"({"object":"2","method":0})", {},
       "Invalid runtime call: Unable to parse request body as JSON: field object: expected integer in range "
       "[-2147483648, 2147483647], got string"},
      {R"({"object":2.5,"method":0})", {}, "Invalid runtime call: Unable to parse request body as JSON: field "
                                           "object: expected integer in range [-2147483648, 2147483647], got 2.5"},
      {callBody("x"), {{"x-tolvy-window-id", "abc"}},
       R"(Invalid runtime call: error decoding windowId value: parsing "abc": invalid syntax)"},
      {callBody("x"), {{"x-tolvy-window-id", "-1"}},
       R"(Invalid runtime call: error decoding windowId value: parsing "-1": invalid syntax)"},
      {callBody("x"), {{"x-tolvy-window-id", "4294967296"}},
       R"(Invalid runtime call: error decoding windowId value: parsing "4294967296": value out of range)"},
      {R"({"object":0,"method":0,"args":{"methodName":"x"}})", {},
       "Invalid binding call: missing argument 'call-id'"},
      {R"({"object":0,"method":1,"args":{"call-id":"c"}})", {}, "Invalid binding call: unknown method: 1"},
      {R"({"object":0,"method":0,"args":{"call-id":"c","methodID":-1}})", {},
       "Invalid binding call: error parsing call options: field methodID: expected integer in range [0, "
       "4294967295], got -1"},
      {R"({"object":0,"method":0,"args":{"call-id":"c","args":{}}})", {},
       "Invalid binding call: error parsing call options: field args: expected array, got object"},
      {R"({"object":11,"method":0})", {}, "Invalid runtime call: window '' not found"},
      {R"({"object":11,"method":0})", {{"x-tolvy-window-id", "7"}}, "Invalid runtime call: window '7' not found"},
      {R"({"object":13,"method":0})", {{"x-tolvy-window-name", "main"}},
       "Invalid runtime call: window 'main' not found"},
  };
  for (const auto& c : cases) {
    ResponseRecorder rec = serve(c.body, c.headers);
    EXPECT_EQ(rec.Code(), 422) << c.body;
    EXPECT_EQ(rec.SentHeader().Get("Content-Type"), "text/plain") << c.body;
    EXPECT_TRUE(rec.Body().starts_with(c.want)) << c.body << "\n  got  " << rec.Body() << "\n  want " << c.want;
  }
}

TEST_F(TransportTest, AnEmptyBodyReadsTheQueryWhereBadNumbersAndBadJSONCountAsAbsent) {
  expectFailure(serve("", {}, "/tolvy/runtime?object=0&method=0&args=%7B%22call-id%22%3A%22q%22%2C%22methodName%22"
                              "%3A%22m.Q.M%22%7D"),
                base::Sprintf(kUnknownMethod, "m.Q.M"));
  expectFailure(serve("", {}, "/tolvy/runtime?object=zero&method=0"), "Invalid runtime call: missing object value");
  expectFailure(serve("", {}, "/tolvy/runtime?object=0&method=1.5"), "Invalid runtime call: missing method value");
  expectFailure(serve("", {}, "/tolvy/runtime?object=0&method=0&args=%7Bnot-json"),
                "Invalid binding call: missing argument 'call-id'");
}

TEST_F(TransportTest, WindowIDZeroIsNoWindowID) {
  expectFailure(serve(R"({"object":11,"method":0})", {{"x-tolvy-window-id", "0"}}),
                "Invalid runtime call: window '' not found");
}

TEST_F(TransportTest, APlainBodyOverTheBoundIsRefused) {
  ResponseRecorder rec = serve(std::string(kMaxAssembledSize + 1, ' '));
  expectFailure(rec, "Invalid runtime call: Unable to read request body: http: request body too large");
}

TEST_F(TransportTest, PiecesAreJoinedByIndexAndTheLastOneGetsTheReply) {
  // The name holds two-byte characters and the cuts fall inside them.
  const std::string body = callBody("m.\xC3\x9Cn\xC3\xAF.C");
  const size_t cut1 = body.find('\x9C');
  const size_t cut2 = body.find('\xAF');
  const std::string pieces[] = {body.substr(0, cut1), body.substr(cut1, cut2 - cut1), body.substr(cut2)};
  for (int i : {2, 0}) {
    ResponseRecorder rec = piece(pieces[i], "call-7", i, 3);
    EXPECT_EQ(rec.Code(), 200);
    EXPECT_EQ(rec.Body(), "");
    EXPECT_FALSE(rec.SentHeader().Has("Content-Type"));
  }
  EXPECT_EQ(transport_->pendingChunkedCalls(), 1u);
  expectFailure(piece(pieces[1], "call-7", 1, 3), base::Sprintf(kUnknownMethod, "m.\xC3\x9Cn\xC3\xAF.C"));
  EXPECT_EQ(transport_->pendingChunkedCalls(), 0u);
  // A piece with a total of 1 is a whole call.
  expectFailure(piece(callBody("one"), "call-8", 0, 1), base::Sprintf(kUnknownMethod, "one"));
}

TEST_F(TransportTest, ChunkHeadersOutsideTheLimitsAreRefused) {
  const struct {
    std::string index, total, want;
  } cases[] = {
      {"0", "0", "Invalid runtime call: invalid chunk total: 0"},
      {"0", "1025", "Invalid runtime call: invalid chunk total: 1025"},
      {"0", "", "Invalid runtime call: invalid chunk total: "},
      {"0", "two", "Invalid runtime call: invalid chunk total: two"},
      {"3", "3", "Invalid runtime call: invalid chunk index: 3"},
      {"-1", "3", "Invalid runtime call: invalid chunk index: -1"},
      {"x", "3", "Invalid runtime call: invalid chunk index: x"},
  };
  for (const auto& c : cases) {
    expectFailure(serve("{}", {{"x-tolvy-chunk-id", "h"}, {"x-tolvy-chunk-index", c.index},
                               {"x-tolvy-chunk-total", c.total}}),
                  c.want);
  }
  EXPECT_EQ(transport_->pendingChunkedCalls(), 0u);
  EXPECT_EQ(piece("", "h", 1023, 1024).Code(), 200);
}

TEST_F(TransportTest, APieceOfExactlyOneMebibyteIsTakenAndOneByteMoreIsNot) {
  EXPECT_EQ(piece(std::string(kMaxChunkSize, ' '), "big", 0, 2).Code(), 200);
  expectFailure(piece(std::string(kMaxChunkSize + 1, ' '), "big", 1, 2),
                "Invalid runtime call: unable to read chunk body: http: request body too large");
  // The refused piece left the call's entry as it was.
  EXPECT_EQ(transport_->pendingChunkedCalls(), 1u);
}

TEST_F(TransportTest, AnotherTotalDiscardsTheCallAndTheNextPieceStartsAfresh) {
  EXPECT_EQ(piece("{", "t", 0, 3).Code(), 200);
  expectFailure(piece("}", "t", 1, 4), "Invalid runtime call: inconsistent chunk total");
  EXPECT_EQ(transport_->pendingChunkedCalls(), 0u);
  const std::string body = callBody("fresh");
  EXPECT_EQ(piece(body.substr(0, 5), "t", 0, 2).Code(), 200);
  expectFailure(piece(body.substr(5), "t", 1, 2), base::Sprintf(kUnknownMethod, "fresh"));
}

TEST_F(TransportTest, RepeatedPiecesCountTowardTheBound) {
  // 64 pieces of 1 MiB fill the bound exactly; the same index again passes it.
  const std::string mebibyte(kMaxChunkSize, ' ');
  for (int i = 0; i < 64; ++i) ASSERT_EQ(piece(mebibyte, "r", 0, 2).Code(), 200) << i;
  expectFailure(piece("x", "r", 0, 2), "Invalid runtime call: assembled body too large");
  EXPECT_EQ(transport_->pendingChunkedCalls(), 0u);
}

TEST_F(TransportTest, UnfinishedCallsExpireAfterThirtySeconds) {
  EXPECT_EQ(piece("{", "old", 0, 2).Code(), 200);
  const auto now = std::chrono::steady_clock::now();
  transport_->cleanupChunks(now + std::chrono::seconds(29));
  EXPECT_EQ(transport_->pendingChunkedCalls(), 1u);
  transport_->cleanupChunks(now + std::chrono::seconds(31));
  EXPECT_EQ(transport_->pendingChunkedCalls(), 0u);
}

TEST_F(TransportTest, StopTwiceAndBeforeStartDoNothing) {
  EXPECT_FALSE(transport_->Stop());
  EXPECT_FALSE(transport_->Stop());
  auto fresh = NewHTTPTransport();
  EXPECT_FALSE(fresh->Stop());
  EXPECT_EQ(fresh->JSClient(), "");
}

TEST(PendingChunksTest, OnlyThePieceThatCompletesACallRunsIt) {
  // Two requests carrying the last piece may both hold the entry: the second must not run the call again.
  pendingChunks entry(2, std::chrono::steady_clock::now());
  EXPECT_EQ(entry.add(1, 2, "b", kMaxAssembledSize).outcome, pendingChunks::Outcome::Stored);
  pendingChunks::Result done = entry.add(0, 2, "a", kMaxAssembledSize);
  EXPECT_EQ(done.outcome, pendingChunks::Outcome::Complete);
  EXPECT_EQ(done.body, "ab");
  EXPECT_EQ(entry.add(0, 2, "a", kMaxAssembledSize).outcome, pendingChunks::Outcome::Stored);
  EXPECT_EQ(entry.add(1, 2, "b", kMaxAssembledSize).outcome, pendingChunks::Outcome::Stored);
}

}  // namespace
}  // namespace tolvy::application

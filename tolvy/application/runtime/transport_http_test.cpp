// The HTTP transport on its own: endpoint match, request decoding, chunked bodies and their limits, and
// error replies. Calls reach a message processor of an application-less process, so a binding call finds
// no method: its error text shows what the transport decoded.
#include "tolvy/application/runtime/transport_http.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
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
  // Object 0 with method 0 is a binding call. The process has no application, so the processor
  // finds no method of that name and refuses it with kUnknownMethod filled with the name, which
  // lets a test see exactly what name reached it.
  return R"({"object":0,"method":0,"args":{"call-id":"c1","methodName":")" + std::string(methodName) + R"("}})";
}
// Filled by base::Sprintf with a method name to give the whole 422 body that a test expects.
constexpr std::string_view kUnknownMethod = "Binding call failed: unknown bound method name '%s'";

// Each test gets a fresh transport and processor, so chunk entries and budget never carry over
// from one test to the next.
class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    transport_ = NewHTTPTransport({HTTPTransportWithLogger(base::slog::DiscardLogger())});
    auto processor = std::make_shared<MessageProcessor>(base::slog::DiscardLogger());
    // Start returns an error, and false means none; the ASSERT stops the test before chain_ would
    // wrap a transport that did not start.
    ASSERT_FALSE(transport_->Start(base::Background(), processor));
    // Handler() wraps the next handler. This one counts in passedOn_ every request the transport
    // did not take for itself and answers it with 404.
    chain_ = transport_->Handler()(base::http::HandlerFunc([this](base::http::ResponseWriter& w, base::http::Request&) {
      ++passedOn_;
      w.WriteHeader(404);
    }));
  }
  void TearDown() override { transport_->Stop(); }

  // Sends body to target, by default as a POST to the endpoint. The headers are set after the
  // request is made, so a header given twice keeps its last value.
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
  // The three chunk headers and no window header. Pieces with the same id therefore meet in the
  // same entry, whose key is "0:a" for id "a", as the last check of the budget test relies on.
  ResponseRecorder piece(std::string body, const std::string& id, int index, int total) {
    return serve(std::move(body), {{"x-tolvy-chunk-id", id},
                                   {"x-tolvy-chunk-index", std::to_string(index)},
                                   {"x-tolvy-chunk-total", std::to_string(total)}});
  }
  // The text is streamed after each check so that a failing case names itself.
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
  // Near misses of the path, with or without a trailing slash, fall through to the next handler:
  // four targets give four passes.
  for (std::string_view target : {"/tolvy/runtime/", "/tolvy/runtimex", "/tolvy/runtim", "/index.html"}) {
    EXPECT_EQ(serve(callBody("a"), {}, target).Code(), 404) << target;
  }
  EXPECT_EQ(passedOn_, 4);
  // On the exact path the HTTP method is not checked. GET and PUT reach the processor like POST
  // does, and passedOn_ stays at 4.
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
  // Bodies are matched by prefix because a parse error may add detail after the text the case
  // names. The "{" case, for example, wants only the part that ends after "JSON: ".
  for (const auto& c : cases) {
    ResponseRecorder rec = serve(c.body, c.headers);
    EXPECT_EQ(rec.Code(), 422) << c.body;
    EXPECT_EQ(rec.SentHeader().Get("Content-Type"), "text/plain") << c.body;
    EXPECT_TRUE(rec.Body().starts_with(c.want)) << c.body << "\n  got  " << rec.Body() << "\n  want " << c.want;
  }
}

// With an empty body, object, method and args come from the query, and args is URL-encoded JSON.
// The name m.Q.M coming back shows that all three were read.
TEST_F(TransportTest, AnEmptyBodyReadsTheQueryWhereBadNumbersAndBadJSONCountAsAbsent) {
  expectFailure(serve("", {}, "/tolvy/runtime?object=0&method=0&args=%7B%22call-id%22%3A%22q%22%2C%22methodName%22"
                              "%3A%22m.Q.M%22%7D"),
                base::Sprintf(kUnknownMethod, "m.Q.M"));
  // "zero" is not a number, so object counts as absent instead of raising a parse error.
  expectFailure(serve("", {}, "/tolvy/runtime?object=zero&method=0"), "Invalid runtime call: missing object value");
  // 1.5 is not an integer, so method counts as absent.
  expectFailure(serve("", {}, "/tolvy/runtime?object=0&method=1.5"), "Invalid runtime call: missing method value");
  // args that do not parse count as absent, so the call then fails for its missing call-id.
  expectFailure(serve("", {}, "/tolvy/runtime?object=0&method=0&args=%7Bnot-json"),
                "Invalid binding call: missing argument 'call-id'");
}

// A window ID of 0 gives the same text as a request with no window header: an empty name between
// the quotes.
TEST_F(TransportTest, WindowIDZeroIsNoWindowID) {
  expectFailure(serve(R"({"object":11,"method":0})", {{"x-tolvy-window-id", "0"}}),
                "Invalid runtime call: window '' not found");
}

// A plain body is held to the same bound as an assembled one, and one byte over it fails while the
// body is read.
TEST_F(TransportTest, APlainBodyOverTheBoundIsRefused) {
  ResponseRecorder rec = serve(std::string(kMaxAssembledSize + 1, ' '));
  expectFailure(rec, "Invalid runtime call: Unable to read request body: http: request body too large");
}

TEST_F(TransportTest, PiecesAreJoinedByIndexAndTheLastOneGetsTheReply) {
  // The name holds two-byte characters and the cuts fall inside them.
  const std::string body = callBody("m.\xC3\x9Cn\xC3\xAF.C");
  // Each cut falls on the second byte of a two-byte character, so no piece on its own holds whole
  // characters. Only joining the pieces by index gives the name back byte for byte.
  const size_t cut1 = body.find('\x9C');
  const size_t cut2 = body.find('\xAF');
  const std::string pieces[] = {body.substr(0, cut1), body.substr(cut1, cut2 - cut1), body.substr(cut2)};
  // Pieces 2 and 0 come first: an out-of-order piece and then the first one. Each is acknowledged
  // with an empty 200 and no Content-Type.
  for (int i : {2, 0}) {
    ResponseRecorder rec = piece(pieces[i], "call-7", i, 3);
    EXPECT_EQ(rec.Code(), 200);
    EXPECT_EQ(rec.Body(), "");
    EXPECT_FALSE(rec.SentHeader().Has("Content-Type"));
  }
  // The call waits for piece 1.
  EXPECT_EQ(transport_->pendingChunkedCalls(), 1u);
  expectFailure(piece(pieces[1], "call-7", 1, 3), base::Sprintf(kUnknownMethod, "m.\xC3\x9Cn\xC3\xAF.C"));
  // The completed entry stays in the store for its repeats, but pendingChunkedCalls counts only
  // the calls still waiting.
  EXPECT_EQ(transport_->pendingChunkedCalls(), 0u);
  // A piece with a total of 1 is a whole call.
  expectFailure(piece(callBody("one"), "call-8", 0, 1), base::Sprintf(kUnknownMethod, "one"));
}

// A total must be a number from 1 to 1024 and an index must lie in [0, total). The offending
// header value is echoed, empty or not.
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
  // None of the refused pieces created an entry.
  EXPECT_EQ(transport_->pendingChunkedCalls(), 0u);
  // The highest index of the highest total is taken, even when its piece is empty.
  EXPECT_EQ(piece("", "h", 1023, 1024).Code(), 200);
}

TEST_F(TransportTest, APieceOfExactlyOneMebibyteIsTakenAndOneByteMoreIsNot) {
  // kMaxChunkSize is the bound of one piece, and a piece of exactly that size is stored.
  EXPECT_EQ(piece(std::string(kMaxChunkSize, ' '), "big", 0, 2).Code(), 200);
  expectFailure(piece(std::string(kMaxChunkSize + 1, ' '), "big", 1, 2),
                "Invalid runtime call: unable to read chunk body: http: request body too large");
  // The refused piece left the call's entry as it was.
  EXPECT_EQ(transport_->pendingChunkedCalls(), 1u);
}

TEST_F(TransportTest, AnotherTotalDiscardsTheCallAndTheNextPieceStartsAfresh) {
  EXPECT_EQ(piece("{", "t", 0, 3).Code(), 200);
  // A total of 4 against the 3 of the first piece refuses the piece and drops the whole call (the
  // count falls to 0).
  expectFailure(piece("}", "t", 1, 4), "Invalid runtime call: inconsistent chunk total");
  EXPECT_EQ(transport_->pendingChunkedCalls(), 0u);
  const std::string body = callBody("fresh");
  // The same id then starts a new entry with its own total of 2.
  EXPECT_EQ(piece(body.substr(0, 5), "t", 0, 2).Code(), 200);
  expectFailure(piece(body.substr(5), "t", 1, 2), base::Sprintf(kUnknownMethod, "fresh"));
}

TEST_F(TransportTest, RepeatedPiecesCountTowardTheBound) {
  // 64 pieces of 1 MiB fill the bound exactly; the same index again passes it.
  const std::string mebibyte(kMaxChunkSize, ' ');
  // Each repeat of index 0 replaces the earlier one, yet the entry's size keeps counting the bytes
  // of every piece stored.
  for (int i = 0; i < 64; ++i) ASSERT_EQ(piece(mebibyte, "r", 0, 2).Code(), 200) << i;
  // 64 MiB plus one byte passes the bound, and the call is dropped.
  expectFailure(piece("x", "r", 0, 2), "Invalid runtime call: assembled body too large");
  EXPECT_EQ(transport_->pendingChunkedCalls(), 0u);
}

TEST_F(TransportTest, UnfinishedCallsExpireAfterThirtySeconds) {
  EXPECT_EQ(piece("{", "old", 0, 2).Code(), 200);
  // cleanupChunks takes the current time as an argument, so the test moves the clock instead of
  // waiting.
  const auto now = std::chrono::steady_clock::now();
  transport_->cleanupChunks(now + std::chrono::seconds(29));
  EXPECT_EQ(transport_->pendingChunkedCalls(), 1u);
  transport_->cleanupChunks(now + std::chrono::seconds(31));
  EXPECT_EQ(transport_->pendingChunkedCalls(), 0u);
}

TEST_F(TransportTest, StopTwiceAndBeforeStartDoNothing) {
  // Stop returns an error, and false means none, also for a second Stop.
  EXPECT_FALSE(transport_->Stop());
  EXPECT_FALSE(transport_->Stop());
  auto fresh = NewHTTPTransport();
  EXPECT_FALSE(fresh->Stop());
  // A transport that was never started has no client script.
  EXPECT_EQ(fresh->JSClient(), "");
}

// Adds a piece read from bytes.
pendingChunks::Result add(pendingChunks& entry, int index, int total, std::string bytes,
                          std::chrono::steady_clock::time_point now) {
  // The empty share and the whole assembled bound keep the budget out of these entry-level tests.
  base::http::StringBody body(std::move(bytes));
  return entry.add(index, total, body, {}, kMaxAssembledSize, now);
}

TEST(PendingChunksTest, OnlyThePieceThatCompletesACallRunsItAndLaterPiecesAreRepeats) {
  // Two requests carrying the last piece may both hold the entry: the second must not run the call again.
  const auto now = std::chrono::steady_clock::now();
  // An entry expecting two pieces, with no overhead share.
  pendingChunks entry(2, now);
  // Index 1 comes before index 0, so it is kept on its own.
  EXPECT_EQ(add(entry, 1, 2, "b", now).outcome, pendingChunks::Outcome::Stored);
  pendingChunks::Result done = add(entry, 0, 2, "a", now);
  EXPECT_EQ(done.outcome, pendingChunks::Outcome::Complete);
  // The body is joined by index, not by arrival: "a" then "b".
  EXPECT_EQ(done.body.text, "ab");
  EXPECT_EQ(add(entry, 0, 2, "a", now).outcome, pendingChunks::Outcome::Repeat);
  // Another total after completion is still a repeat, not an inconsistent total.
  EXPECT_EQ(add(entry, 1, 3, "b", now).outcome, pendingChunks::Outcome::Repeat);
}

TEST(PendingChunksTest, ExpiryCountsFromTheLatestPieceAndForgetsACompletedIDToo) {
  chunkStore store;
  const auto t0 = std::chrono::steady_clock::now();
  auto make = [&] { return std::make_shared<pendingChunks>(3, t0); };
  // Each call to make builds a new entry, so comparing pointers later shows whether the store kept
  // the old entry or created a new one.
  std::shared_ptr<pendingChunks> slow = store.loadOrCreate("slow", make);
  ASSERT_EQ(add(*slow, 0, 3, "a", t0).outcome, pendingChunks::Outcome::Stored);
  // The second piece moves slow's expiry to 25 s after t0.
  ASSERT_EQ(add(*slow, 1, 3, "b", t0 + std::chrono::seconds(25)).outcome,
            pendingChunks::Outcome::Stored);
  std::shared_ptr<pendingChunks> done = store.loadOrCreate("done", [&] { return std::make_shared<pendingChunks>(1, t0); });
  ASSERT_EQ(add(*done, 0, 1, "x", t0).outcome, pendingChunks::Outcome::Complete);
  // done is completed, so only slow counts.
  EXPECT_EQ(store.unfinished(), 1u);

  // At 50 s slow has been idle 25 s and stays, while done has been idle 50 s and is removed.
  store.expire(t0 + std::chrono::seconds(50), kChunkExpiry);
  EXPECT_EQ(store.loadOrCreate("slow", make), slow);
  // This lookup stores a new entry under "done", because the old one expired.
  EXPECT_NE(store.loadOrCreate("done", make), done);
  // At 56 s slow has been idle 31 s, past the 30 s expiry.
  store.expire(t0 + std::chrono::seconds(56), kChunkExpiry);
  EXPECT_NE(store.loadOrCreate("slow", make), slow);
}

// A transport whose budget is small enough to fill.
class BudgetTest : public TransportTest {
 protected:
  // Room for three full pieces, overhead included, so two calls holding a mebibyte each leave too
  // little room for a third.
  static constexpr size_t kLimit = 3 * kMaxChunkSize;
  void SetUp() override {
    // The budget is passed in so that tests can read held() directly.
    transport_ = NewHTTPTransport({HTTPTransportWithLogger(base::slog::DiscardLogger()), httpTransportWithBudget(budget_)});
    ASSERT_FALSE(transport_->Start(base::Background(), std::make_shared<MessageProcessor>(base::slog::DiscardLogger())));
    // These tests only send to the exact endpoint path.
    chain_ = transport_->Handler()(nullptr);
  }
  // A request whose header announces length, whatever its body holds.
  ResponseRecorder announced(std::string body, int64_t length, const Headers& headers = {}) {
    auto req = base::http::NewRequest(base::Background(), "POST", "/tolvy/runtime",
                                      std::make_shared<base::http::StringBody>(std::move(body)));
    EXPECT_TRUE(req.Ok());
    req->ContentLength = length;
    for (const auto& [key, value] : headers) req->Header.Set(key, value);
    ResponseRecorder rec;
    chain_->ServeHTTP(rec, *req);
    return rec;
  }
  // Built with the fixture, before SetUp hands it to the transport.
  std::shared_ptr<bodyBudget> budget_ = std::make_shared<bodyBudget>(kLimit);
};

TEST_F(BudgetTest, TheAnnouncedLengthNeitherSizesTheBufferNorChangesWhatIsRead) {
  const std::string body = callBody("m.A.B");
  const std::string want = base::Sprintf(kUnknownMethod, "m.A.B");
  // A gibibyte announced for a small body, a body longer or shorter than announced, and no length.
  for (int64_t length : {int64_t{1} << 30, int64_t{10}, int64_t{0}, static_cast<int64_t>(body.size()), int64_t{-1}}) {
    expectFailure(announced(body, length), want);
    // A plain call gives back all it held once it has been served.
    EXPECT_EQ(budget_->held(), 0u) << length;
  }
  // 256 pieces of one byte that each announce a mebibyte hold little more than their bytes.
  for (int i = 0; i < 256; ++i) {
    // Each piece opens its own call with a total of 2, so all 256 stay pending.
    ResponseRecorder rec = announced("{", kMaxChunkSize, {{"x-tolvy-chunk-id", "p" + std::to_string(i)},
                                                          {"x-tolvy-chunk-index", "0"}, {"x-tolvy-chunk-total", "2"}});
    ASSERT_EQ(rec.Code(), 200) << i;
  }
  // Under 1 KiB per pending call, not the mebibyte each one announced.
  EXPECT_LT(budget_->held(), 256u * 1024);
  // Expiring every entry returns the budget to zero, overhead included.
  transport_->cleanupChunks(std::chrono::steady_clock::now() + kChunkExpiry + std::chrono::seconds(1));
  EXPECT_EQ(budget_->held(), 0u);
}

TEST_F(BudgetTest, PastTheBudgetARequestIsRefusedWhatWasAcceptedStaysAndTheBudgetComesBack) {
  const std::string mebibyte(kMaxChunkSize, ' ');
  ASSERT_EQ(piece(mebibyte, "a", 0, 3).Code(), 200);
  ASSERT_EQ(piece(mebibyte, "b", 0, 3).Code(), 200);
  // Two mebibytes and two entries are held: a third mebibyte, as a piece or as a plain body, does not fit.
  auto expectRefused = [](const ResponseRecorder& rec) {
    EXPECT_EQ(rec.Code(), 503);
    EXPECT_EQ(rec.SentHeader().Get("Content-Type"), "text/plain");
    EXPECT_EQ(rec.Body(), "Invalid runtime call: request refused: runtime endpoint busy: the request bodies it holds "
                          "are at their limit");
  };
  // A full budget answers 503, not 422, and the piece is not stored.
  expectRefused(piece(mebibyte, "a", 1, 3));
  expectRefused(serve(mebibyte + callBody("x")));
  // The refused piece neither created an entry nor dropped call "a".
  EXPECT_EQ(transport_->pendingChunkedCalls(), 2u);
  // A small call still fits, and the refused piece can be sent again once the other call is gone.
  expectFailure(serve(callBody("small")), base::Sprintf(kUnknownMethod, "small"));
  transport_->cleanupChunks(std::chrono::steady_clock::now() + kChunkExpiry + std::chrono::seconds(1));
  EXPECT_EQ(budget_->held(), 0u);
  const std::string body = callBody("later");
  // After expiry the id "a" starts a new call, this time with a total of 2.
  EXPECT_EQ(piece(body.substr(0, 4), "a", 0, 2).Code(), 200);
  expectFailure(piece(body.substr(4), "a", 1, 2), base::Sprintf(kUnknownMethod, "later"));
  // What stays is the completed ID, remembered for its repeats.
  EXPECT_EQ(budget_->held(), chunkEntryCost("0:a"));
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The heap's own count (the sanitizers' allocators keep none) against the budget's: unfinished calls of a
// piece of a few bytes each hold the budget for at least what they cost, and not much more.
TEST_F(BudgetTest, UnfinishedCallsHoldTheBudgetForWhatTheyCostTheHeap) {
  // A one-byte piece and a longer piece, each measured in its own round.
  for (const std::string bytes : {"{", R"({"object":0,"method":0,"args":{"call-id":"x"}})"}) {
    SCOPED_TRACE(bytes);
    // A call made before the counted ones keeps one-time allocations out of the heap delta.
    ASSERT_EQ(piece(bytes, "warm", 0, 2).Code(), 200);
    constexpr int kCalls = 2000;
    // uordblks is the heap's count of bytes handed out, compared before and after against the
    // budget's held().
    const size_t heapBefore = ::mallinfo2().uordblks, heldBefore = budget_->held();
    // Each id differs, so each request creates an entry.
    for (int i = 0; i < kCalls; ++i) ASSERT_EQ(piece(bytes, bytes.substr(0, 1) + "-call-" + std::to_string(i), 0, 2).Code(), 200);
    const size_t cost = ::mallinfo2().uordblks - heapBefore, held = budget_->held() - heldBefore;
    EXPECT_GE(held, cost);
    // Held must lie within 25% above the heap cost: a cost of 400000 bytes allows a held amount
    // from 400000 to 500000.
    EXPECT_LE(held, cost + cost / 4);
    transport_->cleanupChunks(std::chrono::steady_clock::now() + kChunkExpiry + std::chrono::seconds(1));
    EXPECT_EQ(budget_->held(), 0u);
  }
}
#endif

// A call of several large pieces and one small one; its method name fills most of it and comes back in the
// error, so a reply shows the joined body byte for byte.
struct largeCall {
  std::string name;
  std::vector<std::string> pieces;
};
largeCall makeLargeCall() {
  largeCall call;
  // A 300 KiB name cycling a to z; it is checked in full in the error reply.
  call.name.resize(300 * 1024);
  for (size_t i = 0; i < call.name.size(); ++i) call.name[i] = static_cast<char>('a' + i % 26);
  const std::string body = callBody(call.name);
  // Piece 0 is 100 KiB, piece 1 is 30 bytes, piece 2 is 100 KiB, and piece 3 is the rest, about
  // 100 KiB plus the JSON that closes the call.
  const size_t cuts[] = {0, 100 * 1024, 100 * 1024 + 30, 200 * 1024 + 30, body.size()};
  for (size_t i = 0; i + 1 < std::size(cuts); ++i) call.pieces.push_back(body.substr(cuts[i], cuts[i + 1] - cuts[i]));
  return call;
}

TEST_F(BudgetTest, LargePiecesInAnyOrderOrSentAgainJoinIntoTheCallAndTheBudgetComesBack) {
  const largeCall call = makeLargeCall();
  const std::string want = base::Sprintf(kUnknownMethod, call.name);
  // A piece is an index, or an index sent first with other bytes that the right ones then replace.
  struct send {
    int index;
    bool wrong = false;
  };
  const struct {
    std::string what;
    std::vector<send> sends;
  } cases[] = {
      {"in order", {{0}, {1}, {2}, {3}}},
      {"last first", {{3}, {0}, {1}, {2}}},
      {"middle swapped", {{0}, {2}, {1}, {3}}},
      {"reversed", {{3}, {2}, {1}, {0}}},
      {"in-order pieces replaced", {{0, true}, {0}, {1, true}, {1}, {2}, {3}}},
      {"an out-of-order piece replaced", {{0}, {2, true}, {1}, {2}, {3}}},
  };
  for (const auto& c : cases) {
    // One id per case keeps the cases' entries apart.
    const std::string id = "large-" + c.what;
    for (size_t i = 0; i < c.sends.size(); ++i) {
      const send& s = c.sends[i];
      const std::string bytes =
          s.wrong ? std::string(s.index == 0 ? 70 * 1024 : 10, 'x') : call.pieces[static_cast<size_t>(s.index)];
      const ResponseRecorder rec = piece(bytes, id, s.index, 4);
      // Every send before the last one is only acknowledged, and the last one must give back the
      // whole name.
      if (i + 1 < c.sends.size()) {
        EXPECT_EQ(rec.Code(), 200) << c.what << " " << i;
      } else {
        EXPECT_EQ(rec.Body(), want) << c.what;
      }
    }
  }
  // A piece past the bound, read where the call's earlier pieces are, is refused, leaves them as they were
  // and gives its budget back.
  ASSERT_EQ(piece(call.pieces[0], "bound", 0, 4).Code(), 200);
  const size_t held = budget_->held();
  // The oversized piece 1 fails while it is being read.
  expectFailure(piece(std::string(kMaxChunkSize + 1, 'x'), "bound", 1, 4),
                "Invalid runtime call: unable to read chunk body: http: request body too large");
  // The budget drawn for the failed read was given back in full.
  EXPECT_EQ(budget_->held(), held);
  for (int i : {1, 2}) ASSERT_EQ(piece(call.pieces[static_cast<size_t>(i)], "bound", i, 4).Code(), 200);
  // The call completes with the piece 0 stored before the failure.
  EXPECT_EQ(piece(call.pieces[3], "bound", 3, 4).Body(), want);
  transport_->cleanupChunks(std::chrono::steady_clock::now() + kChunkExpiry + std::chrono::seconds(1));
  EXPECT_EQ(budget_->held(), 0u);
}

class TransportConcurrencyTest : public BudgetTest {};

// A body that hands out its first bytes, then waits to be let go before the rest.
class gatedBody final : public base::http::Body {
 public:
  gatedBody(std::string data, size_t before) : data_(std::move(data)), before_(before) {}
  base::Result<size_t> Read(char* buf, size_t n) override {
    // At the gate the reader signals once and then blocks until open().
    if (offset_ == before_) {
      reached_.set_value();
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return open_; });
    }
    // Before the gate a read stops at before_, so no single read crosses it.
    const size_t end = offset_ < before_ ? before_ : data_.size();
    const size_t k = std::min(n, end - offset_);
    std::memcpy(buf, data_.data() + offset_, k);
    offset_ += k;
    return k;
  }
  std::future<void> reached() { return reached_.get_future(); }
  void open() {
    std::lock_guard lock(mu_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::string data_;
  size_t before_;
  size_t offset_ = 0;
  std::promise<void> reached_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

TEST_F(TransportConcurrencyTest, ACallCompletedWhileAPieceIsStillBeingReadInPlaceRunsOnceWithoutIt) {
  const largeCall call = makeLargeCall();
  // Piece 0 is read in place, so piece 1 is the next one that can be read in place.
  ASSERT_EQ(piece(call.pieces[0], "gate", 0, 4).Code(), 200);
  // Piece 1 is read where it belongs, with wrong bytes, and stops half-way; the right piece 1 and the rest
  // complete the call meanwhile.
  auto slow = std::make_shared<gatedBody>(std::string(80 * 1024, 'x'), 40 * 1024);
  std::future<void> reached = slow->reached();
  std::promise<ResponseRecorder> slowReply;
  std::thread reader([&] {
    auto req = base::http::NewRequest(base::Background(), "POST", "/tolvy/runtime", slow);
    req->Header.Set("x-tolvy-chunk-id", "gate");
    req->Header.Set("x-tolvy-chunk-index", "1");
    req->Header.Set("x-tolvy-chunk-total", "4");
    ResponseRecorder rec;
    chain_->ServeHTTP(rec, *req);
    slowReply.set_value(std::move(rec));
  });
  // Waits until the slow request is blocked inside its read.
  reached.wait();
  // The correct piece 1 comes while the slow one is read in place, so it is kept on its own, and
  // that copy completes the call.
  for (int i : {1, 2}) ASSERT_EQ(piece(call.pieces[static_cast<size_t>(i)], "gate", i, 4).Code(), 200);
  EXPECT_EQ(piece(call.pieces[3], "gate", 3, 4).Body(), base::Sprintf(kUnknownMethod, call.name));
  // The slow piece then finishes writing into a buffer the call no longer holds, and is a repeat.
  slow->open();
  reader.join();
  // The id is quoted in the repeat's text.
  EXPECT_EQ(slowReply.get_future().get().Body(), "Invalid runtime call: chunked call \"gate\" has already run");
  transport_->cleanupChunks(std::chrono::steady_clock::now() + kChunkExpiry + std::chrono::seconds(1));
  // The slow piece's share came back as well.
  EXPECT_EQ(budget_->held(), 0u);
}

TEST_F(TransportConcurrencyTest, AOnePieceCallSentFromManyThreadsRunsOnceAndTheBudgetComesBack) {
  constexpr int kThreads = 16;
  std::atomic<int> ran{0}, repeats{0}, refused{0}, other{0};
  const std::string want = base::Sprintf(kUnknownMethod, "same");
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread also leaves a piece of a call of its own: the budget is shared, and 16 of them fit.
      const std::string filler(100 * 1024, ' ');
      const ResponseRecorder first = piece(filler, "own-" + std::to_string(t), 0, 2);
      // A one-piece call under a shared id. The first request to complete it runs it, and every
      // later one finds the completed entry.
      const ResponseRecorder rec = piece(callBody("same"), "same", 0, 1);
      if (rec.Body() == want) {
        ++ran;
      } else if (rec.Body() == "Invalid runtime call: chunked call \"same\" has already run") {
        ++repeats;
      } else if (rec.Code() == 503) {
        ++refused;
      } else {
        ++other;
      }
      // A refused or failed filler is counted as unexpected too.
      if (first.Code() != 200) ++other;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(repeats, kThreads - 1);
  EXPECT_EQ(refused + other, 0);
  // Only the 16 filler calls are waiting; the completed "same" entry is not counted.
  EXPECT_EQ(transport_->pendingChunkedCalls(), size_t{kThreads});
  transport_->cleanupChunks(std::chrono::steady_clock::now() + kChunkExpiry + std::chrono::seconds(1));
  EXPECT_EQ(budget_->held(), 0u);
}

}  // namespace
}  // namespace tolvy::application

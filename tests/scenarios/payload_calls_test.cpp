// Calls with large, deep or unusual arguments and results through the whole asset chain: what pages
// send is decoded strictly, and what a method returns reaches the page as it is or fails the call.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "tests/support/log_recorder.hpp"
#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/base/http/recorder.hpp"
#include "tolvy/base/slog/handler.hpp"
#include "tolvy/base/url.hpp"
#include "tolvy/internal/assetserver/assetserver.hpp"

namespace payload_test {

// The nlohmann macro below maps the fields name and age to JSON keys; decoding needs each listed
// key and ignores extra ones.
struct Person {
  std::string name;
  int age = 0;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Person, name, age)

namespace base = tolvy::base;

// depth nested lists around 1.
base::JSON nested(int depth) {
  // Wraps 1 in depth arrays: depth 0 gives 1, and depth 2 gives [[1]].
  base::JSON v = 1;
  for (int i = 0; i < depth; ++i) {
    base::JSON outer = base::JSON::array();
    outer.push_back(std::move(v));
    v = std::move(outer);
  }
  return v;
}

// Each method is called from a page through the runtime endpoint. The return types decide whether
// a reply is text or JSON, and whether it can be encoded at all.
class Payload {
 public:
  std::string Echo(std::string text) { return text; }
  int Half(int n) { return n / 2; }
  bool Not(bool b) { return !b; }
  int64_t Wide(int64_t n) { return n; }
  uint64_t Unsigned(uint64_t n) { return n; }
  std::string Greet(Person p) { return p.name + " " + std::to_string(p.age); }
  size_t Keys(const std::map<std::string, int>& values) { return values.size(); }
  // For an array this counts elements, so any nested(n) with n ≥ 1 has size 1.
  size_t Size(const base::JSON& v) { return v.size(); }
  // Both values have no JSON form, so returning them fails the call.
  double NaN() { return std::numeric_limits<double>::quiet_NaN(); }
  std::vector<double> Infinite() { return {1, -std::numeric_limits<double>::infinity()}; }
  base::JSON Deep(int depth) { return nested(depth); }
  // Four ways of returning "hi"; only the plain string and Result<string> are answered as
  // text/plain.
  std::string Text() { return "hi"; }
  base::Result<std::string> TextOrError() { return std::string("hi"); }
  std::optional<std::string> MaybeText() { return "hi"; }
  base::JSON AnyText() { return "hi"; }
};
// Registers the listed methods; pages reach them by the name payload_test.Payload.<method>.
TOLVY_SERVICE(Payload, Echo, Half, Not, Wide, Unsigned, Greet, Keys, Size, NaN, Infinite, Deep, Text, TextOrError, MaybeText,
              AnyText);

}  // namespace payload_test

namespace tolvy::application {
namespace {

using base::http::ResponseRecorder;
using payload_test::Payload;
using tests::RunAppWith;

// The request is served in-process by the asset server into a recorder, so no network is involved.
// A bad request is reported, but the recorder is still returned.
ResponseRecorder post(App* app, std::string body) {
  auto req = base::http::NewRequest(base::Background(), "POST", "tolvy://localhost/tolvy/runtime",
                                    std::make_shared<base::http::StringBody>(std::move(body)));
  EXPECT_TRUE(req.Ok());
  ResponseRecorder rec;
  app->assetServer()->ServeHTTP(rec, *req);
  return rec;
}

// The args text is spliced in raw, so tests can send malformed or oversized JSON. For example,
// call("Half", "[8]") gives a body whose methodName is payload_test.Payload.Half and whose args
// are [8].
std::string call(std::string_view method, std::string_view args) {
  return R"({"object":0,"method":0,"args":{"call-id":"p","methodName":"payload_test.Payload.)" + std::string(method) +
         R"(","args":)" + std::string(args) + "}}";
}

// Defaulted equality lets a whole response be compared at once; the operator<< below prints it
// when a comparison fails.
struct Reply {
  int code;
  std::string contentType;
  std::string body;
  bool operator==(const Reply&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Reply& r) {
  return os << r.code << " " << r.contentType << " " << r.body;
}

Reply reply(App* app, std::string body) {
  ResponseRecorder rec = post(app, std::move(body));
  return {rec.Code(), rec.SentHeader().Get("Content-Type"), rec.Body()};
}

// Argument type errors come back as JSON with kind TypeError. The message is spliced raw, so
// callers pass text that is already JSON-escaped.
Reply typeError(std::string message) {
  return {422, "application/json", R"({"message":")" + message + R"(","cause":{},"kind":"TypeError"})"};
}

// By default the log is discarded; one test passes a recorder to check what was logged.
App* payloadApp(std::shared_ptr<base::slog::Logger> logger = base::slog::DiscardLogger()) {
  return New({.Services = {NewService(std::make_shared<Payload>())}, .Logger = std::move(logger)});
}

TEST(PayloadCallsScenario, ArgumentsAreDecodedStrictly) {
  App* app = payloadApp();
  RunAppWith(app, [app] {
    struct Case {
      std::string name;
      std::string body;
      Reply want;
    };
    const std::string limit = "Invalid runtime call: Unable to parse request body as JSON: invalid JSON: nested "
                              "deeper than 1000 levels";
    // The body's own object, its args and the argument list are three levels.
    const std::string depth1000 = base::json::Write(payload_test::nested(1000 - 3));
    const std::string depth1001 = base::json::Write(payload_test::nested(1001 - 3));
    // Malformed or too-deep bodies fail as 422 text/plain, while well-formed bodies with wrong
    // argument types fail as 422 JSON TypeErrors. The map case repeats key "b", yet Keys reports 2
    // distinct keys.
    const Case cases[] = {
        {"int", call("Half", "[8]"), {200, "application/json", "4"}},
        {"integral float for int", call("Half", "[8.0]"), {200, "application/json", "4"}},
        {"fraction for int", call("Half", "[2.5]"),
         typeError("could not parse argument #0: expected integer in range [-2147483648, 2147483647], got 2.5")},
        {"bool", call("Not", "[false]"), {200, "application/json", "true"}},
        {"string for bool", call("Not", R"(["true"])"),
         typeError("could not parse argument #0: expected boolean, got string")},
        {"number for bool", call("Not", "[0]"), typeError("could not parse argument #0: expected boolean, got 0")},
        {"widest int", call("Wide", "[-9223372036854775808]"), {200, "application/json", "-9223372036854775808"}},
        {"past the widest int", call("Wide", "[9223372036854775808]"),
         typeError("could not parse argument #0: expected integer in range [-9223372036854775808, "
                   "9223372036854775807], got 9223372036854775808")},
        // Decided by the number's text: no rounding through a double brings it into range.
        {"below the widest int", call("Wide", "[-9223372036854775809]"),
         typeError("could not parse argument #0: expected integer in range [-9223372036854775808, "
                   "9223372036854775807], got -9223372036854775809")},
        {"above the widest unsigned", call("Unsigned", "[18446744073709551616]"),
         typeError("could not parse argument #0: expected integer in range [0, 18446744073709551615], got "
                   "18446744073709551616")},
        // The same in a body the fast parser leaves to the reference one (deeper than it goes).
        {"below the widest int beside a deep field",
         R"({"deep":)" + base::json::Write(payload_test::nested(60)) + "," + call("Wide", "[-9223372036854775809]").substr(1),
         typeError("could not parse argument #0: expected integer in range [-9223372036854775808, "
                   "9223372036854775807], got -9223372036854775809")},
        {"a fraction a double loses", call("Half", "[2147483646.00000000001]"),
         typeError("could not parse argument #0: expected integer in range [-2147483648, 2147483647], got "
                   "2147483646.00000000001")},
        {"record", call("Greet", R"([{"name":"Ada","age":36}])"), {200, "text/plain", "Ada 36"}},
        // A record ignores fields it does not have, and needs those it has.
        {"record with an unknown field", call("Greet", R"([{"name":"Ada","age":36,"extra":[1]}])"),
         {200, "text/plain", "Ada 36"}},
        {"record without a field", call("Greet", R"([{"name":"Ada"}])"),
         typeError("could not parse argument #0: key 'age' not found")},
        {"map", call("Keys", R"([{"b":1,"a":2,"b":3}])"), {200, "application/json", "2"}},
        {"map with a bad value", call("Keys", R"([{"a":1,"b":"2"}])"),
         typeError(R"(could not parse argument #0: [\"b\"]: expected integer in range [-2147483648, 2147483647], )"
                   "got string")},
        {"depth 1000", call("Size", "[" + depth1000 + "]"), {200, "application/json", "1"}},
        {"depth 1001", call("Size", "[" + depth1001 + "]"), {422, "text/plain", limit}},
        // What a page's JSON.stringify writes for a string with half a UTF-16 pair.
        {"unpaired surrogate", call("Echo", R"(["a\ud800b"])"),
         {422, "text/plain",
          "Invalid runtime call: Unable to parse request body as JSON: invalid JSON: at line 1, column 103: a string "
          "holds an unpaired surrogate (half of a UTF-16 pair, which text cannot carry); last read: '\"a\\ud800b'"}},
    };
    // The case name is streamed so a failure shows which case broke.
    for (const Case& c : cases) EXPECT_EQ(reply(app, c.body), c.want) << c.name;

    // Arguments in the query are decided by their text as well.
    const std::string args = R"({"call-id":"q","methodName":"payload_test.Payload.Wide","args":[-9223372036854775809]})";
    // A GET carries the call escaped in the query string and gets the same range check as the POST
    // body.
    auto req = base::http::NewRequest(base::Background(), "GET",
                                      "tolvy://localhost/tolvy/runtime?object=0&method=0&args=" + base::QueryEscape(args));
    ASSERT_TRUE(req.Ok());
    ResponseRecorder rec;
    app->assetServer()->ServeHTTP(rec, *req);
    EXPECT_EQ((Reply{rec.Code(), rec.SentHeader().Get("Content-Type"), rec.Body()}),
              typeError("could not parse argument #0: expected integer in range [-9223372036854775808, "
                        "9223372036854775807], got -9223372036854775809"));
  });
}

TEST(PayloadCallsScenario, OnlyATextResultIsAnsweredAsText) {
  App* app = payloadApp();
  RunAppWith(app, [app] {
    EXPECT_EQ(reply(app, call("Text", "[]")), (Reply{200, "text/plain", "hi"}));
    EXPECT_EQ(reply(app, call("TextOrError", "[]")), (Reply{200, "text/plain", "hi"}));
    EXPECT_EQ(reply(app, call("MaybeText", "[]")), (Reply{200, "application/json", R"("hi")"}));
    EXPECT_EQ(reply(app, call("AnyText", "[]")), (Reply{200, "application/json", R"("hi")"}));
  });
}

// A result that cannot be encoded fails only that call. The Text call afterwards shows that the
// application still answers.
TEST(PayloadCallsScenario, AResultJSONCannotCarryFailsTheCallAndTheApplicationGoesOn) {
  auto log = std::make_shared<logRecorder>();
  App* app = payloadApp(log->Logger());
  RunAppWith(app, [app] {
    const std::string prefix = "Invalid runtime call: Unable to convert data to JSON: ";
    EXPECT_EQ(reply(app, call("NaN", "[]")), (Reply{422, "text/plain", prefix + "json: unsupported value: NaN"}));
    EXPECT_EQ(reply(app, call("Infinite", "[]")),
              (Reply{422, "text/plain", prefix + "json: unsupported value: -Inf"}));
    // Deep enough to exhaust the stack of a recursive copy or writer.
    EXPECT_EQ(reply(app, call("Deep", "[200000]")),
              (Reply{422, "text/plain", prefix + "json: nested deeper than 1000 levels"}));
    EXPECT_EQ(reply(app, call("Deep", "[1001]")),
              (Reply{422, "text/plain", prefix + "json: nested deeper than 1000 levels"}));
    // nested(1000) is exactly at the limit, so it is written in full as 1000 brackets on each side
    // of 1.
    const Reply atLimit = reply(app, call("Deep", "[1000]"));
    EXPECT_EQ(atLimit.code, 200);
    EXPECT_EQ(atLimit.body, std::string(1000, '[') + "1" + std::string(1000, ']'));
    EXPECT_EQ(reply(app, call("Text", "[]")), (Reply{200, "text/plain", "hi"}));
  });
  // Checked after the run, to show the encoding failure was also logged.
  EXPECT_TRUE(log->Saw("Invalid runtime call: Unable to convert data to JSON: json: unsupported value: NaN"));
}

TEST(PayloadCallsScenario, LargeArgumentsArriveWhole) {
  App* app = payloadApp();
  RunAppWith(app, [app] {
    // Escapes, multi-byte runes and plain runs, across many 8-byte words.
    std::string text;
    std::string json;
    // 3u << 20 is 3,145,728 bytes, so the loop repeats the chunk until the text reaches at least
    // that size.
    while (text.size() < (3u << 20)) {
      text += "plain words here \"quoted\" back\\slash caf\xc3\xa9 \xf0\x9f\x98\x80 tab\t";
      json += R"(plain words here \"quoted\" back\\slash caf\u00e9 \ud83d\ude00 tab\t)";
    }
    EXPECT_EQ(reply(app, call("Echo", "[\"" + json + "\"]")), (Reply{200, "text/plain", text}));
    std::string keys = "[{";
    constexpr int kKeys = 200000;
    // Builds {"k0":0,"k1":1,...}; the i ? test leaves out the comma before the first key.
    for (int i = 0; i < kKeys; ++i) keys += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    EXPECT_EQ(reply(app, call("Keys", keys + "}]")), (Reply{200, "application/json", std::to_string(kKeys)}));
    // The same 200,000-key object decoded as generic JSON also has size 200,000.
    EXPECT_EQ(reply(app, call("Size", keys + "}]")), (Reply{200, "application/json", std::to_string(kKeys)}));
  });
}

}  // namespace
}  // namespace tolvy::application

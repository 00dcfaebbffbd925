// Runtime calls from pages through the whole asset chain of a running application: the transport reads
// real bodies, the message processor dispatches, and bound service methods answer or fail.
#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/support/recording_window.hpp"
#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tests/support/log_recorder.hpp"
#include "tolvy/application/runtime/transport_http.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/base/http/recorder.hpp"
#include "tolvy/base/panic.hpp"
#include "tolvy/base/slog/handler.hpp"
#include "tolvy/internal/assetserver/assetserver.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace {

namespace base = tolvy::base;

class GreetService {
 public:
  // An empty name becomes "World", so "" yields "Hello, World!".
  std::string Greet(const std::string& name) { return "Hello, " + (name.empty() ? "World" : name) + "!"; }
};
TOLVY_SERVICE(GreetService, Greet);

// A result that cannot be made into JSON.
struct Unencodable {};
// Throws, so encoding a Bad result fails inside the call itself.
void to_json(base::JSON&, const Unencodable&) { throw std::runtime_error("cannot encode"); }

// Methods for each way a call can end.
class Probe {
 public:
  // An odd n gives an error and an even one gives n / 2, so one method covers both the value reply
  // and the error reply.
  base::Result<int> Half(int n) {
    if (n % 2 != 0) return base::NewError("odd number");
    return n / 2;
  }
  // Returns two errors; the reply joins their messages with a newline and gives one cause for
  // each.
  std::tuple<base::Error, base::Error> Both() { return {base::NewError("first"), base::NewError("second")}; }
  std::string Boom() { base::Panic("boom"); }
  void Nothing() {}
  double Five() { return 5.0; }
  std::tuple<int, std::string> Pair() { return {1, "two"}; }
  Unencodable Bad() { return {}; }
  // Each run adds one, so tests can count how many times a call actually ran.
  int Count() { return ++counted; }
  // Runs until its context is cancelled or the test releases it.
  std::string Hold(base::Context ctx) {
    ++holding;
    // Checks every 2 ms and stops once the test sets released or the context's WaitFor reports
    // true; the return value tells which of the two ended it.
    while (!released && !ctx.WaitFor(std::chrono::milliseconds(2))) {
    }
    --holding;
    return ctx.Done() ? "cancelled" : "released";
  }

  // The name of the window the call came from, as its context carries it.
  std::string Caller(base::Context ctx) {
    // The context carries the window under "Window" as a shared_ptr; any_cast on a pointer yields
    // null when the value is absent or has another type.
    const std::any value = ctx.Value("Window");
    const auto* window = std::any_cast<std::shared_ptr<tolvy::application::Window>>(&value);
    return window ? (*window)->Name() : "no window";
  }
  // Runs, whatever its context says, until the test releases its slot.
  std::string Stay(int slot) {
    // Stay never looks at a context, so only the test's leave flag ends it, which keeps a call
    // running after it was cancelled or forgotten.
    ++staying[slot];
    while (!leave[slot]) std::this_thread::yield();
    --staying[slot];
    return "left";
  }

  // Atomic because the methods run on request threads while the test thread reads and sets these
  // fields.
  std::atomic<int> counted{0};
  std::atomic<int> holding{0};
  std::atomic<bool> released{false};
  // Two slots let two concurrent Stay calls be told apart and released one at a time.
  std::atomic<int> staying[2]{0, 0};
  std::atomic<bool> leave[2]{false, false};
};
TOLVY_SERVICE(Probe, Half, Both, Boom, Nothing, Five, Pair, Bad, Count, Hold, Caller, Stay);

}  // namespace

namespace tolvy::application {
namespace {

using base::http::ResponseRecorder;
using tests::RunAppWith;
using toolkit::Driver;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Serves a POST to the runtime URL straight through the application's asset server, with the given
// headers and request context, and returns the recorded response.
ResponseRecorder post(App* app, std::string body, const Headers& headers = {},
                      base::Context ctx = base::Background()) {
  auto req = base::http::NewRequest(std::move(ctx), "POST", "tolvy://localhost/tolvy/runtime",
                                    std::make_shared<base::http::StringBody>(std::move(body)));
  EXPECT_TRUE(req.Ok());
  for (const auto& [key, value] : headers) req->Header.Set(key, value);
  ResponseRecorder rec;
  app->assetServer()->ServeHTTP(rec, *req);
  return rec;
}

// Builds a call for object 0, method 0 with raw JSON args; for example, ("r1", "main.Probe.Half",
// "[4]") gives ..."methodName":"main.Probe.Half","args":[4]}}.
std::string callBody(std::string_view callID, std::string_view method, std::string_view args) {
  return base::Sprintf(R"({"object":0,"method":0,"args":{"call-id":"%s","methodName":"%s","args":%s}})", callID,
                       method, args);
}

// The body is streamed into the failure messages, so a wrong code or type shows what came back.
void expectReply(const ResponseRecorder& rec, int code, std::string_view contentType, std::string_view body) {
  EXPECT_EQ(rec.Code(), code) << body;
  EXPECT_EQ(rec.SentHeader().Get("Content-Type"), contentType) << body;
  EXPECT_EQ(rec.Body(), body);
}

TEST(RuntimeCallsScenario, GreetByNameAndByIDAndItsTypeErrors) {
  auto log = std::make_shared<logRecorder>();
  App* app = New({.Services = {NewService(std::make_shared<GreetService>())}, .Logger = log->Logger()});
  RunAppWith(app, [app] {
    expectReply(post(app, R"({"object":0,"method":0,"args":{"call-id":"a1","methodName":"main.GreetService.Greet","args":["Bob"]}})"),
                200, "text/plain", "Hello, Bob!");
    // The same method reached by methodID instead of by name answers the same way.
    expectReply(post(app, R"({"object":0,"method":0,"args":{"call-id":"a2","methodID":1411160069,"args":["Bob"]}})"),
                200, "text/plain", "Hello, Bob!");
    expectReply(post(app, callBody("a3", "main.GreetService.Greet", R"([""])")), 200, "text/plain", "Hello, World!");
    // A wrong argument count is refused before Greet runs, as a JSON TypeError with status 422.
    expectReply(post(app, callBody("a4", "main.GreetService.Greet", R"(["Bob","Alice"])")), 422, "application/json",
                R"({"message":"main.GreetService.Greet expects 1 arguments, got 2","kind":"TypeError"})");
    expectReply(post(app, callBody("a5", "main.GreetService.Greet", "[5]")), 422, "application/json",
                R"({"message":"could not parse argument #0: expected string, got 5","cause":{},"kind":"TypeError"})");
    // A name that no method has is not looked up by ID.
    expectReply(post(app, R"({"object":0,"method":0,"args":{"call-id":"a6","methodName":"main.Nope.Greet","methodID":1411160069}})"),
                422, "text/plain", "Binding call failed: unknown bound method name 'main.Nope.Greet'");
    // An unknown ID is refused as plain text, not as a JSON error.
    expectReply(post(app, R"({"object":0,"method":0,"args":{"call-id":"a7","methodID":7}})"), 422, "text/plain",
                "Binding call failed: unknown bound method id 7");
  });
  // The start line names the method as it was called, here by ID; complete lines carry the args
  // and the result, which is null for a refused call.
  EXPECT_TRUE(log->Saw("Binding call started: id=a2 method=1411160069"));
  EXPECT_TRUE(log->Saw(R"(Binding call complete: id=a1 method=main.GreetService.Greet args=["Bob"] result="Hello, Bob!")"));
  EXPECT_TRUE(log->Saw(R"(Binding call complete: id=a4 method=main.GreetService.Greet args=["Bob","Alice"] result=null)"));
}

TEST(RuntimeCallsScenario, ResultsAndErrorResultsTakeTheirReplyForms) {
  App* app = New({.Services = {NewService(std::make_shared<Probe>())}, .Logger = base::slog::DiscardLogger()});
  RunAppWith(app, [app] {
    // Half(4) is 4 / 2 = 2, sent as the JSON text "2".
    expectReply(post(app, callBody("r1", "main.Probe.Half", "[4]")), 200, "application/json", "2");
    expectReply(post(app, callBody("r2", "main.Probe.Half", "[3]")), 422, "application/json",
                R"({"message":"odd number","cause":{},"kind":"RuntimeError"})");
    // 2.5 does not fit an int, so it is rejected before Half runs as a TypeError, while Half's own
    // error is a RuntimeError.
    expectReply(post(app, callBody("r3", "main.Probe.Half", "[2.5]")), 422, "application/json",
                R"({"message":"could not parse argument #0: expected integer in range [-2147483648, 2147483647], )"
                R"(got 2.5","cause":{},"kind":"TypeError"})");
    expectReply(post(app, callBody("r4", "main.Probe.Both", "[]")), 422, "application/json",
                R"({"message":"first\nsecond","cause":[{},{}],"kind":"RuntimeError"})");
    // A void method answers with {}.
    expectReply(post(app, callBody("r5", "main.Probe.Nothing", "[]")), 200, "application/json", "{}");
    expectReply(post(app, callBody("r6", "main.Probe.Five", "[]")), 200, "application/json", "5");
    // A tuple result is encoded as a JSON array.
    expectReply(post(app, callBody("r7", "main.Probe.Pair", "[]")), 200, "application/json", R"([1,"two"])");
  });
}

// A string from MarshalError becomes the error's cause, nullopt falls back to the default
// marshaller, and text that is not JSON turns the reply into plain text.
TEST(RuntimeCallsScenario, TheApplicationsMarshallerGivesTheCauseAndAnUnencodableOneGivesText) {
  App* app = New({
      .Services = {NewService(std::make_shared<Probe>())},
      .MarshalError = [](const base::Error& err) -> std::optional<std::string> {
        // Chooses by message text, so only Half's odd-number error gets a custom cause.
        if (err.Message() == "odd number") return R"({"code":7})";
        if (err.Message() == "first") return "not json";
        return std::nullopt;
      },
      .Logger = base::slog::DiscardLogger(),
  });
  RunAppWith(app, [app] {
    expectReply(post(app, callBody("m1", "main.Probe.Half", "[3]")), 422, "application/json",
                R"({"message":"odd number","cause":{"code":7},"kind":"RuntimeError"})");
    // Nothing from the option: the default marshaller answers.
    expectReply(post(app, callBody("m2", "main.Probe.Half", R"(["3"])")), 422, "application/json",
                R"({"message":"could not parse argument #0: expected integer in range [-2147483648, 2147483647], )"
                R"(got string","cause":{},"kind":"TypeError"})");
    // "not json" cannot serve as a cause, so the reply falls back to plain text that carries both
    // joined messages.
    expectReply(post(app, callBody("m3", "main.Probe.Both", "[]")), 422, "text/plain",
                "Binding call failed: Bound method returned an error: first\nsecond");
  });
}

// A panic in a bound method, including one while its result is encoded, fails only that call with
// a 422 RuntimeError and reaches ErrorHandler; later calls are still answered.
TEST(RuntimeCallsScenario, APanickingMethodFailsItsCallAndTheApplicationGoesOn) {
  std::mutex mu;
  std::vector<std::string> errors;
  App* app = New({
      .Services = {NewService(std::make_shared<GreetService>()), NewService(std::make_shared<Probe>())},
      .Logger = base::slog::DiscardLogger(),
      .ErrorHandler =
          [&](const base::Error& err) {
            // ErrorHandler may run on request threads, so the list is guarded by the mutex.
            std::lock_guard lock(mu);
            errors.push_back(err.Message());
          },
  });
  RunAppWith(app, [&] {
    expectReply(post(app, callBody("p1", "main.Probe.Boom", "[]")), 422, "application/json",
                R"({"message":"main.Probe.Boom: panic: boom","kind":"RuntimeError"})");
    // A result that cannot be encoded fails the call the same way instead of answering 200 without a body.
    expectReply(post(app, callBody("p2", "main.Probe.Bad", "[]")), 422, "application/json",
                R"({"message":"main.Probe.Bad: panic: cannot encode","kind":"RuntimeError"})");
    expectReply(post(app, callBody("p3", "main.GreetService.Greet", R"(["again"])")), 200, "text/plain",
                "Hello, again!");
  });
  // Read after the run, when both errors have been recorded.
  std::lock_guard lock(mu);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_TRUE(errors[0].starts_with("panic in bound method main.Probe.Boom: boom\n")) << errors[0];
  // The error text goes on to a trace that names the C++ method.
  EXPECT_NE(errors[0].find("Probe::Boom"), std::string::npos) << errors[0];
  EXPECT_TRUE(errors[1].starts_with("panic in bound method main.Probe.Bad: cannot encode\n")) << errors[1];
}

TEST(RuntimeCallsScenario, ARunningCallIDIsAmbiguousAndFreeAgainOnceTheCallReturns) {
  auto probe = std::make_shared<Probe>();
  App* app = New({.Services = {NewService(probe)}, .Logger = base::slog::DiscardLogger()});
  RunAppWith(app, [&] {
    // The request's own cancellation does not reach the method.
    auto [requestCtx, cancelRequest] = base::WithCancel(base::Background());
    ResponseRecorder first;
    // Posted from its own thread because Hold blocks until the test releases it.
    std::thread caller([&, ctx = requestCtx] { first = post(app, callBody("h1", "main.Probe.Hold", "[]"), {}, ctx); });
    ASSERT_TRUE(Driver::WaitFor([&] { return probe->holding == 1; }));
    cancelRequest();
    // While h1 runs, any call with that ID is refused as ambiguous, whatever method it names.
    expectReply(post(app, callBody("h1", "main.GreetService.Greet", R"(["x"])")), 422, "text/plain",
                "Invalid binding call: ambiguous call id: h1");
    probe->released = true;
    caller.join();
    expectReply(first, 200, "text/plain", "released");
    // Once the first h1 has returned its ID is free again, and the first Count gives 1.
    expectReply(post(app, callBody("h1", "main.Probe.Count", "[]")), 200, "application/json", "1");
  });
}

TEST(RuntimeCallsScenario, AChunkedCallSentOutOfOrderRunsOnceWithTheLastPiece) {
  auto probe = std::make_shared<Probe>();
  App* app = New({.Services = {NewService(probe)}, .Logger = base::slog::DiscardLogger()});
  RunAppWith(app, [&] {
    const std::string body = callBody("c", "main.Probe.Count", "[]");
    // Three pieces, chars 0–9, 10–29 and 30 to the end, which rebuild the body when joined in
    // index order.
    const std::string pieces[] = {body.substr(0, 10), body.substr(10, 20), body.substr(30)};
    auto piece = [&](const std::string& id, int index) {
      // Each piece carries its chunk ID, its index and a total of 3.
      return post(app, pieces[index], {{"x-tolvy-chunk-id", id},
                                       {"x-tolvy-chunk-index", std::to_string(index)},
                                       {"x-tolvy-chunk-total", "3"}});
    };
    // Out of order: the call runs when the last missing piece arrives, and that piece gets its reply.
    // The others are acknowledged with an empty 200 (the asset chain's sniffer names its type).
    for (int index : {2, 0}) {
      ResponseRecorder ack = piece("out-of-order", index);
      EXPECT_EQ(ack.Code(), 200);
      EXPECT_EQ(ack.Body(), "");
    }
    expectReply(piece("out-of-order", 1), 200, "application/json", "1");
    // A piece sent again after the call ran is answered as a repeat; the call does not run again.
    expectReply(piece("out-of-order", 1), 422, "text/plain",
                "Invalid runtime call: chunked call \"out-of-order\" has already run");
    // The repeated piece did not run Count a second time.
    EXPECT_EQ(probe->counted, 1);
  });
}

TEST(RuntimeCallsScenario, AChunkedCallThatCannotRunSaysSoAndAOnePieceCallSentTwiceRunsOnce) {
  auto probe = std::make_shared<Probe>();
  App* app = New({.Services = {NewService(probe)}, .Logger = base::slog::DiscardLogger()});
  RunAppWith(app, [&] {
    const std::string body = callBody("c", "main.Probe.Count", "[]");
    const std::string pieces[] = {body.substr(0, 10), body.substr(10, 20), body.substr(30)};
    auto piece = [&](const std::string& id, int index, const std::string& windowID) {
      return post(app, pieces[index], {{"x-tolvy-chunk-id", id},
                                       {"x-tolvy-chunk-index", std::to_string(index)},
                                       {"x-tolvy-chunk-total", "3"},
                                       {"x-tolvy-window-id", windowID}});
    };
    // A piece withheld: the last piece's acknowledgement says how many are missing, so it cannot pass for
    // the call's result.
    EXPECT_EQ(piece("withheld", 0, "1").SentHeader().Get("X-Tolvy-Chunks-Missing"), "2");
    // Pieces 0 and 2 have now arrived: the highest index does not run the call, and the missing
    // count falls from 2 to 1.
    ResponseRecorder last = piece("withheld", 2, "1");
    EXPECT_EQ(last.Code(), 200);
    EXPECT_EQ(last.SentHeader().Get("X-Tolvy-Chunks-Missing"), "1");
    // Another window's piece with the same chunk ID starts a call of its own instead of completing it.
    EXPECT_EQ(piece("withheld", 1, "2").SentHeader().Get("X-Tolvy-Chunks-Missing"), "2");
    // Window 2's piece opened a call of its own with 2 missing, so nothing has run yet.
    EXPECT_EQ(probe->counted, 0);
    // The owner's missing piece completes it.
    expectReply(piece("withheld", 1, "1"), 200, "application/json", "1");

    // A call of one piece, sent twice, runs once.
    auto whole = [&] {
      // A total of 1 makes the single piece the whole call, so it runs at once; Count gives 2
      // because the withheld call ran once before.
      return post(app, body, {{"x-tolvy-chunk-id", "once"}, {"x-tolvy-chunk-index", "0"},
                              {"x-tolvy-chunk-total", "1"}});
    };
    expectReply(whole(), 200, "application/json", "2");
    expectReply(whole(), 422, "text/plain", "Invalid runtime call: chunked call \"once\" has already run");
    EXPECT_EQ(probe->counted, 2);
  });
}

std::string cancelBody(std::string_view callID) {
  // A cancel is a call to object 10, method 0, carrying the call-id to cancel.
  return base::Sprintf(R"({"object":10,"method":0,"args":{"call-id":"%s"}})", callID);
}

Headers fromWindow(const std::shared_ptr<WebviewWindow>& window) {
  // Names the window both ways, by ID and by name.
  return {{"x-tolvy-window-id", std::to_string(window->ID())}, {"x-tolvy-window-name", window->Name()}};
}

TEST(RuntimeCallsScenario, ACallReachesTheWindowItNamesAndItsMethodSeesThatWindow) {
  auto log = std::make_shared<logRecorder>();
  App* app = New({.Services = {NewService(std::make_shared<Probe>())}, .Logger = log->Logger()});
  // Held in a variable until the test ends so that the created windows have a platform.
  auto platform = tests::RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    auto first = app->Window.NewWithOptions({.Name = "first"});
    auto second = app->Window.NewWithOptions({.Name = "second"});
    const std::string caller = callBody("w", "main.Probe.Caller", "[]");
    expectReply(post(app, caller, fromWindow(second)), 200, "text/plain", "second");
    // The name comes first: the ID of another window does not count.
    expectReply(post(app, caller, {{"x-tolvy-window-id", std::to_string(first->ID())},
                                   {"x-tolvy-window-name", "second"}}),
                200, "text/plain", "second");
    // The ID alone is enough to select the window.
    expectReply(post(app, caller, {{"x-tolvy-window-id", std::to_string(second->ID())}}), 200, "text/plain",
                "second");
    // Neither name nor ID: the first window.
    expectReply(post(app, caller), 200, "text/plain", "first");
    // A name or ID that no window has: a binding call runs without a window, other objects are refused.
    expectReply(post(app, caller, {{"x-tolvy-window-name", "ghost"}}), 200, "text/plain", "no window");
    // For objects 11 and 12 an unknown window is refused before any dispatch, unlike the binding
    // call above.
    expectReply(post(app, R"({"object":11,"method":0})", {{"x-tolvy-window-name", "ghost"}}), 422, "text/plain",
                "Invalid runtime call: window 'ghost' not found");
    expectReply(post(app, R"({"object":12,"method":3})", {{"x-tolvy-window-id", "999"}}), 422, "text/plain",
                "Invalid runtime call: window '999' not found");
    // With a real window these calls reach their handlers, which refuse them as unavailable here.
    expectReply(post(app, R"({"object":11,"method":0})", fromWindow(first)), 422, "text/plain",
                "Invalid iOS call: iOS methods not available on this platform");
    expectReply(post(app, R"({"object":12,"method":3})", fromWindow(first)), 422, "text/plain",
                "Invalid Android call: Android methods not available on this platform");
  });
  // The unknown ID was logged.
  EXPECT_TRUE(log->Saw("Window ID not found: id=999"));
}

TEST(RuntimeCallsScenario, ACancelReachesTheRunningMethodAndAnUnknownOneChangesNothing) {
  auto probe = std::make_shared<Probe>();
  App* app = New({.Services = {NewService(probe)}, .Logger = base::slog::DiscardLogger()});
  auto platform = tests::RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    auto window = app->Window.NewWithOptions({.Name = "main"});
    // A cancel for an ID with no running call still answers {}.
    expectReply(post(app, cancelBody("nobody"), fromWindow(window)), 200, "application/json", "{}");
    // A cancel without a call-id is refused.
    expectReply(post(app, R"({"object":10,"method":0,"args":{}})", fromWindow(window)), 422, "text/plain",
                "Invalid binding call: missing argument 'call-id'");

    ResponseRecorder held;
    std::thread caller([&] { held = post(app, callBody("k1", "main.Probe.Hold", "[]"), fromWindow(window)); });
    ASSERT_TRUE(Driver::WaitFor([&] { return probe->holding == 1; }));
    // The cancel reaches Hold's context, so Hold ends with "cancelled" and a 200 reply.
    expectReply(post(app, cancelBody("k1"), fromWindow(window)), 200, "application/json", "{}");
    caller.join();
    expectReply(held, 200, "text/plain", "cancelled");
    // The call removed itself on return: its ID runs again.
    probe->released = true;
    expectReply(post(app, callBody("k1", "main.Probe.Hold", "[]"), fromWindow(window)), 200, "text/plain",
                "released");
  });
}

TEST(RuntimeCallsScenario, ACancelThatOvertakesItsCallKeepsTheMethodFromRunning) {
  auto probe = std::make_shared<Probe>();
  App* app = New({.Services = {NewService(probe)}, .Logger = base::slog::DiscardLogger()});
  auto platform = tests::RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    auto window = app->Window.NewWithOptions({.Name = "main"});
    auto other = app->Window.NewWithOptions({.Name = "other"});
    expectReply(post(app, cancelBody("early"), fromWindow(window)), 200, "application/json", "{}");
    // The cancel arrived first and was kept, so the call is refused before Count ever runs.
    expectReply(post(app, callBody("early", "main.Probe.Count", "[]"), fromWindow(window)), 422, "text/plain",
                "Binding call failed: call early was cancelled before it started: context canceled");
    EXPECT_EQ(probe->counted, 0);
    // The kept cancel was used up; and one kept for another window's call does not touch this window's.
    expectReply(post(app, callBody("early", "main.Probe.Count", "[]"), fromWindow(window)), 200, "application/json",
                "1");
    // A cancel kept for the other window does not stop this window's call with the same ID, which
    // runs and gives 2.
    expectReply(post(app, cancelBody("elsewhere"), fromWindow(other)), 200, "application/json", "{}");
    expectReply(post(app, callBody("elsewhere", "main.Probe.Count", "[]"), fromWindow(window)), 200,
                "application/json", "2");
  });
}

// Under the tsan preset: calls and their cancels sent at once, in either order, never lose the cancel:
// every call ends, either refused before it started or cancelled while it ran.
TEST(CallCancelRaceScenario, EveryCallAndItsCancelSentAtOnceEndsTheCall) {
  auto probe = std::make_shared<Probe>();
  App* app = New({.Services = {NewService(probe)}, .Logger = base::slog::DiscardLogger()});
  auto platform = tests::RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    auto window = app->Window.NewWithOptions({.Name = "main"});
    // 100 call and cancel pairs, each on its own thread, all released together by go so that
    // either may arrive first.
    constexpr int kPairs = 100;
    std::atomic<int> refused{0}, cancelled{0}, other{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kPairs; ++i) {
      const std::string id = "race-" + std::to_string(i);
      threads.emplace_back([&, id] {
        while (!go) std::this_thread::yield();
        // 422 means refused before starting and "cancelled" means stopped while running; anything
        // else, such as "released" after the release below, counts as other.
        ResponseRecorder rec = post(app, callBody(id, "main.Probe.Hold", "[]"), fromWindow(window));
        if (rec.Code() == 422) {
          ++refused;
        } else if (rec.Body() == "cancelled") {
          ++cancelled;
        } else {
          ++other;
        }
      });
      threads.emplace_back([&, id] {
        while (!go) std::this_thread::yield();
        post(app, cancelBody(id), fromWindow(window));
      });
    }
    go = true;
    // Allows up to 60 seconds for every call to end.
    const bool allEnded = Driver::WaitFor([&] { return refused + cancelled + other == kPairs; }, std::chrono::seconds(60));
    probe->released = true;  // frees any call whose cancel was lost, so that the threads can be joined
    for (auto& t : threads) t.join();
    EXPECT_TRUE(allEnded);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(refused + cancelled, kPairs);
  });
}

// Hands the HTTP transport's work on and keeps the processor New gives it.
class keepingTransport final : public Transport, public TransportHTTPHandler {
 public:
  std::string JSClient() override { return inner_->JSClient(); }
  // Keeps the processor it is given, so the test can call CancelWindowCalls on it directly.
  base::Error Start(const base::Context& ctx, std::shared_ptr<MessageProcessor> processor) override {
    processor_ = processor;
    return inner_->Start(ctx, std::move(processor));
  }
  base::Error Stop() override { return inner_->Stop(); }
  base::http::Middleware Handler() override { return inner_->Handler(); }

  std::shared_ptr<MessageProcessor> processor_;

 private:
  // The wrapped HTTP transport does all the actual work.
  std::shared_ptr<HTTPTransport> inner_ = NewHTTPTransport();
};

TEST(RuntimeCallsScenario, CancellingAWindowsCallsForgetsThemWithoutTouchingALaterCallOfTheSameID) {
  auto probe = std::make_shared<Probe>();
  auto transport = std::make_shared<keepingTransport>();
  App* app = New({.Services = {NewService(probe)}, .Logger = base::slog::DiscardLogger(), .Transport = transport});
  auto platform = tests::RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    auto window = app->Window.NewWithOptions({.Name = "main"});
    ResponseRecorder a, b;
    std::thread first([&] { a = post(app, callBody("x", "main.Probe.Stay", "[0]"), fromWindow(window)); });
    ASSERT_TRUE(Driver::WaitFor([&] { return probe->staying[0] == 1; }));
    // Forgets the window's running calls; Stay ignores cancellation, so the first call keeps
    // running.
    transport->processor_->CancelWindowCalls(window->ID());
    // Forgotten: the ID is free although the first call still runs.
    std::thread second([&] { b = post(app, callBody("x", "main.Probe.Stay", "[1]"), fromWindow(window)); });
    ASSERT_TRUE(Driver::WaitFor([&] { return probe->staying[1] == 1; }));
    probe->leave[0] = true;
    first.join();
    expectReply(a, 200, "text/plain", "left");
    // The first call's return did not remove the second, which runs on under the same ID.
    expectReply(post(app, callBody("x", "main.Probe.Count", "[]")), 422, "text/plain",
                "Invalid binding call: ambiguous call id: x");
    probe->leave[1] = true;
    second.join();
    expectReply(b, 200, "text/plain", "left");
  });
}

// Throws while the processor logs an Application call, standing for a fault outside any bound method.
class throwingLog final : public base::slog::Handler, public std::enable_shared_from_this<throwingLog> {
 public:
  // Enabled for every level, so each record reaches Handle.
  bool Enabled(base::slog::Level) const override { return true; }
  base::Error Handle(const base::slog::Record& record) const override {
    // Throws only on the processor's "Runtime call:" record and passes every other record.
    if (record.Message == "Runtime call:") throw std::runtime_error("log exploded");
    return nullptr;
  }
  // Attributes and groups are ignored, and the same handler is returned, so that derived loggers
  // still throw.
  std::shared_ptr<const base::slog::Handler> WithAttrs(std::vector<base::slog::Attr>) const override {
    return shared_from_this();
  }
  std::shared_ptr<const base::slog::Handler> WithGroup(std::string_view) const override {
    return shared_from_this();
  }
};

TEST(RuntimeCallsScenario, APanicInTheProcessorGoesToThePanicHandlerAndFailsTheCall) {
  std::atomic<int> panics{0};
  std::string seen;
  App* app = New({
      .Logger = std::make_shared<base::slog::Logger>(std::make_shared<throwingLog>()),
      .PanicHandler =
          [&](const base::PanicDetails& details) {
            seen = details.Error.Message();
            ++panics;
          },
  });
  // The exception escapes the processor's logging outside any bound method; the call fails with a
  // fixed message, and PanicHandler receives the exception text once.
  expectReply(post(app, R"({"object":2,"method":0})"), 422, "text/plain",
              "Invalid runtime call: runtime panic detected!");
  EXPECT_EQ(panics, 1);
  EXPECT_EQ(seen, "log exploded");
}

}  // namespace
}  // namespace tolvy::application

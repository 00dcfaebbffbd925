// Page calls and back-end events on the real engine: the page's runtime calls bound methods over the
// private scheme, gets their answers, errors and cancellations back, and receives the back end's events.
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "tests/engine/engine_app.hpp"
#include "tolvy/application/app/open_requests.hpp"
#include "tolvy/application/services/service.hpp"
#include "tolvy/application/services/service_declaration.hpp"
#include "tolvy/base/context.hpp"

namespace {

class EngineProbe {
 public:
  std::string Greet(const std::string& name) { return "Hello, " + name + "!"; }
  tolvy::base::Result<int> Half(int n) {
    if (n % 2 != 0) return tolvy::base::NewError("odd number");
    return n / 2;
  }
  std::string Echo(const std::string& text) { return text; }
  size_t Length(const std::string& text) { return text.size(); }
  // Runs until its context is cancelled or the test releases it.
  std::string Hold(tolvy::base::Context ctx) {
    ++started;
    ++holding;
    while (!released && !ctx.WaitFor(std::chrono::milliseconds(2))) {
    }
    --holding;
    if (released) return "released";
    ++cancelled;
    return "cancelled";
  }
  std::atomic<int> started{0};
  std::atomic<int> holding{0};
  std::atomic<int> cancelled{0};
  std::atomic<bool> released{false};
};
TOLVY_SERVICE(EngineProbe, Greet, Half, Echo, Length, Hold);

constexpr char kRuntimePage[] =
    "<!DOCTYPE html><html><body><script type=module>import '/tolvy/runtime.js'; window.runtimeReady = true;"
    "</script></body></html>";

}  // namespace

namespace tolvy::application {
namespace {

using tests::EngineApp;
using tests::kStart;
using toolkit::Driver;

// Runs body once the runtime's page is up in the window of an application with an EngineProbe bound.
void withProbe(const std::function<void(toolkit::WebView&, EngineProbe&, EngineApp&)>& body) {
  auto probe = std::make_shared<EngineProbe>();
  Options options;
  options.Services = {NewService(probe)};
  EngineApp engine({{"/", {"text/html", kRuntimePage}}}, std::move(options));
  engine.Run([&](toolkit::WebView& view) {
    ASSERT_TRUE(Driver::WaitForPage(view, "window.runtimeReady === true", kStart));
    body(view, *probe, engine);
  });
}

TEST(EngineCalls, BoundMethodsAnswerFailAndCancelAndLargeArgumentsComeBackWhole) {
  withProbe([&](toolkit::WebView& view, EngineProbe& probe, EngineApp&) {
    Driver::RunScript(view, R"(
      window.results = {};
      const { Call } = window.tolvy;
      const settle = (name, p) => p.then((v) => { results[name] = {value: v}; },
                                         (e) => { results[name] = {error: e.name, message: String(e.message)}; });
      settle('greet', Call.ByName('main.EngineProbe.Greet', 'Bob'));
      settle('half', Call.ByName('main.EngineProbe.Half', 8));
      settle('odd', Call.ByName('main.EngineProbe.Half', 3));
      // 8 MiB with characters of one to four bytes, so that every piece boundary may split one.
      const unit = 'a\u00e9\u20ac\u{1F600}';
      const big = unit.repeat((8 << 20) / 10);
      Call.ByName('main.EngineProbe.Echo', big).then((v) => { results.echo = {same: v === big, length: v.length}; },
                                                    (e) => { results.echo = {error: String(e)}; });
      window.held = Call.ByName('main.EngineProbe.Hold');
      settle('held', window.held);
    )");
    ASSERT_TRUE(Driver::WaitFor([&] { return probe.holding == 1; }));
    Driver::RunScript(view, "window.held.cancel('test cancels')");
    ASSERT_TRUE(Driver::WaitForPage(view, "Object.keys(window.results).length === 5", std::chrono::seconds(30)));
    const base::JSON r = Driver::RunScript(view, "window.results").Value;
    // Read through pointers: an answer of the wrong kind fails the expectation instead of the process.
    const auto at = [&r](const char* path) { return r.value(base::JSON::json_pointer(path), base::JSON()); };
    EXPECT_EQ(at("/greet/value"), "Hello, Bob!") << r;
    EXPECT_EQ(at("/half/value"), 4) << r;
    EXPECT_NE(at("/odd/message").dump().find("odd number"), std::string::npos) << r;
    EXPECT_EQ(at("/held/error"), "CancelError") << r;
    EXPECT_EQ(at("/echo/same"), true) << r.value("echo", base::JSON());
    EXPECT_TRUE(Driver::WaitFor([&] { return probe.cancelled == 1 && probe.holding == 0; }));
  });
}

TEST(EngineCalls, TenThousandBackEndEventsReachThePageInEmitOrder) {
  EngineApp engine({{"/", {"text/html", kRuntimePage}}});
  engine.Run([&](toolkit::WebView& view) {
    ASSERT_TRUE(Driver::WaitForPage(view, "window.runtimeReady === true", kStart));
    Driver::RunScript(view, "window.got = []; window.tolvy.Events.On('engine:tick', (e) => got.push(e.data));");
    constexpr int kEvents = 10000;
    for (int i = 0; i < kEvents; ++i) engine.App()->Event.Emit("engine:tick", i);
    ASSERT_TRUE(Driver::WaitForPage(view, "window.got.length >= " + std::to_string(kEvents), std::chrono::seconds(60)));
    const base::JSON check = Driver::RunScript(view, "({n: got.length, ordered: got.every((v, i) => v === i)})").Value;
    EXPECT_EQ(check["n"], kEvents);
    EXPECT_EQ(check["ordered"], true);
  });
}

// A reload while three calls are held in their methods: the new page's call is answered.
TEST(EngineCalls, AReloadWithCallsPendingLeavesNothingStuck) {
  withProbe([&](toolkit::WebView& view, EngineProbe& probe, EngineApp&) {
    Driver::RunScript(view, "for (let i = 0; i < 3; i++) window.tolvy.Call.ByName('main.EngineProbe.Hold');");
    ASSERT_TRUE(Driver::WaitFor([&] { return probe.holding == 3; }));
    // Marked, so that the wait below is for the new page, not the old one before the reload takes effect.
    Driver::RunScript(view, "window.oldPage = true;");
    Driver::OnMain([&] { view.Reload(); });
    ASSERT_TRUE(Driver::WaitForPage(view, "window.runtimeReady === true && window.oldPage === undefined", kStart));
    Driver::RunScript(view, "window.tolvy.Call.ByName('main.EngineProbe.Greet', 'again').then((v) => window.after = v)");
    // The old page's methods still run (a stop does not cancel their context); once they return, their
    // answers go to stopped requests, and the new page's call is answered.
    probe.released = true;
    EXPECT_TRUE(Driver::WaitFor([&] { return probe.holding == 0; }));
    EXPECT_TRUE(Driver::WaitForPage(view, "window.after === 'Hello, again!'"));
    EXPECT_EQ(probe.cancelled, 0);
  });
}

// A large body reaches the endpoint a slice per turn of the main loop: the window keeps answering while it
// arrives, and a body past the endpoint's bound is refused as it passes it.
TEST(EngineCalls, ALargeBodyArrivesWithoutHoldingTheMainThread) {
  withProbe([&](toolkit::WebView& view, EngineProbe&, EngineApp&) {
    // Posts a raw call whose one argument is mib MiB long, answered with its length.
    const auto post = [&](int mib) {
      Driver::RunScript(view, "window.answer = undefined; { const head = '{\"object\":0,\"method\":0,\"args\":"
                              "{\"call-id\":\"big\",\"methodName\":\"main.EngineProbe.Length\",\"args\":[\"';"
                              "window.length = " + std::to_string(mib) + " * (1 << 20) - head.length - 4;"
                              "const body = head + 'x'.repeat(window.length) + '\"]}}';"
                              "fetch('/tolvy/runtime', {method: 'POST', body}).then(async (r) => {"
                              " window.answer = r.status + ' ' + (await r.text()); }, (e) => { window.answer = String(e); }); }");
      // The longest wait of a task posted to the main thread while the body arrives.
      std::chrono::steady_clock::duration longest{};
      while (Driver::RunScript(view, "window.answer === undefined").Value == true) {
        const auto posted = std::chrono::steady_clock::now();
        Driver::OnMain([] {});
        longest = std::max(longest, std::chrono::steady_clock::now() - posted);
      }
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(longest).count();
      std::fprintf(stderr, "[ figures ] a %d MiB body: the main thread waited at most %lld ms\n", mib,
                   static_cast<long long>(ms));
      return std::make_pair(Driver::RunScript(view, "window.answer").Value.get<std::string>(), ms);
    };
    const auto [fits, fitsStall] = post(64);
    EXPECT_EQ(fits, "200 " + Driver::RunScript(view, "String(window.length)").Value.get<std::string>());
    // A single turn of the loop once took the whole body: 3.6 s for 64 MiB here.
    EXPECT_LT(fitsStall, 1000);
    const auto [over, overStall] = post(80);
    EXPECT_TRUE(over.starts_with("422 Invalid runtime call: Unable to read request body")) << over.substr(0, 300);
    EXPECT_LT(overStall, 1000);
  });
}

// The engine keeps no limit of its own on the private scheme's requests: a page reaches its window's share of
// open calls directly. At the share, the page's cancels are still taken, and a reload still loads the page
// and frees the share of the calls the old page left running.
TEST(EngineCalls, AtItsShareOfOpenCallsAPageStillCancelsAndReloads) {
  withProbe([&](toolkit::WebView& view, EngineProbe& probe, EngineApp&) {
    const std::string open = "window.held = []; window.settled = []; for (let i = 0; i < " +
                             std::to_string(kMaxWindowRequests) +
                             "; i++) { const p = window.tolvy.Call.ByName('main.EngineProbe.Hold'); held.push(p);"
                             " p.then((v) => settled.push(v), (e) => settled.push(e.name)); }";
    Driver::RunScript(view, open);
    ASSERT_TRUE(Driver::WaitFor([&] { return probe.holding == static_cast<int>(kMaxWindowRequests); },
                                std::chrono::seconds(30)));
    Driver::RunScript(view, "window.held.forEach((p) => p.cancel())");
    // Every method sees its cancel.
    EXPECT_TRUE(Driver::WaitFor([&] { return probe.cancelled == static_cast<int>(kMaxWindowRequests); },
                                std::chrono::seconds(30)))
        << probe.cancelled;

    Driver::RunScript(view, open);
    ASSERT_TRUE(Driver::WaitFor([&] { return probe.holding == static_cast<int>(kMaxWindowRequests); },
                                std::chrono::seconds(30)));
    Driver::RunScript(view, "window.oldPage = true;");
    Driver::OnMain([&] { view.Reload(); });
    ASSERT_TRUE(Driver::WaitForPage(view, "window.runtimeReady === true && window.oldPage === undefined", kStart));
    // The old page's methods still run; the new page's calls are answered beside them.
    EXPECT_EQ(probe.holding, static_cast<int>(kMaxWindowRequests));
    Driver::RunScript(view, "Promise.all([...Array(50).keys()].map((i) => window.tolvy.Call.ByName("
                            "'main.EngineProbe.Greet', String(i)))).then((v) => window.greeted = v.length)");
    EXPECT_TRUE(Driver::WaitForPage(view, "window.greeted === 50"));
    probe.released = true;
    EXPECT_TRUE(Driver::WaitFor([&] { return probe.holding == 0; }));
  });
}

// Past its share, a page's calls wait their turn without a thread: a burst of 500 calls of a method that
// holds all complete once it lets go, and a reload drops the calls the old page left waiting (only the
// methods that had started run on).
TEST(EngineCalls, ABurstPastItsShareWaitsItsTurnAndAReloadDropsTheCallsLeftWaiting) {
  withProbe([&](toolkit::WebView& view, EngineProbe& probe, EngineApp& engine) {
    const uint32_t window = engine.App()->Window.GetByName("main")->ID();
    openRequests& limits = openRequests::process();
    const auto burst = [&](size_t n) {
      Driver::RunScript(view, "window.settled = []; for (let i = 0; i < " + std::to_string(n) +
                                  "; i++) window.tolvy.Call.ByName('main.EngineProbe.Hold').then("
                                  "(v) => settled.push(v), (e) => settled.push(e.name + ': ' + e.message));");
      ASSERT_TRUE(Driver::WaitFor([&] { return probe.holding == static_cast<int>(kMaxWindowRequests) &&
                                               limits.queued(window) == n - kMaxWindowRequests; },
                                  std::chrono::seconds(60)))
          << probe.holding << " holding, " << limits.queued(window) << " waiting";
    };
    burst(500);
    EXPECT_EQ(Driver::RunScript(view, "window.settled.length").Value, 0) << "no call is refused or lost";
    probe.released = true;
    EXPECT_TRUE(Driver::WaitForPage(
        view, "window.settled.length === 500 && window.settled.every((v) => v === 'released')",
        std::chrono::seconds(60)))
        << Driver::RunScript(view, "JSON.stringify(window.settled.filter((v) => v !== 'released').slice(0, 3))")
               .Value.dump();
    EXPECT_EQ(probe.started, 500);
    ASSERT_TRUE(Driver::WaitFor([&] { return probe.holding == 0; }));

    probe.released = false;
    probe.started = 0;
    burst(kMaxWindowRequests + 40);
    Driver::RunScript(view, "window.oldPage = true;");
    Driver::OnMain([&] { view.Reload(); });
    ASSERT_TRUE(Driver::WaitForPage(view, "window.runtimeReady === true && window.oldPage === undefined", kStart));
    EXPECT_TRUE(Driver::WaitFor([&] { return limits.queued(window) == 0 && limits.open(window) == 0; }))
        << limits.queued(window) << " waiting, " << limits.open(window) << " open";
    Driver::RunScript(view, "window.tolvy.Call.ByName('main.EngineProbe.Greet', 'new page').then((v) => window.after = v)");
    EXPECT_TRUE(Driver::WaitForPage(view, "window.after === 'Hello, new page!'"));
    probe.released = true;
    EXPECT_TRUE(Driver::WaitFor([&] { return probe.holding == 0; }));
    EXPECT_EQ(probe.started, static_cast<int>(kMaxWindowRequests)) << "a call the old page left waiting ran";
  });
}

}  // namespace
}  // namespace tolvy::application

// A page that holds calls or bodies open cannot exhaust the process: the calls of one window past its share
// wait their turn without a thread, and are refused with the queue's limits once it is full, while another
// window is served; a thread the system will not make refuses a request instead of ending the process, and
// bodies that stall give their budget back.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/page_reply.hpp"
#include "tests/support/process_status.hpp"
#include "tests/support/product_window.hpp"
#include "tests/support/run_app.hpp"
#include "tests/support/thread_limit.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/open_requests.hpp"
#include "tolvy/application/runtime/transport_http.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/base/exit.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/base/slog/handler.hpp"
#include "tolvy/toolkit/driver/driver.hpp"
#include "tolvy/toolkit/input_stream.hpp"

namespace {

// Calls to Hold wait until the test lets them all go.
struct gate {
  std::mutex mu;
  std::condition_variable cv;
  size_t inside = 0;
  bool open = false;
};
gate& holdGate() {
  static auto* g = new gate;
  return *g;
}

class HoldService {
 public:
  std::string Hold() {
    gate& g = holdGate();
    std::unique_lock lock(g.mu);
    ++g.inside;
    g.cv.wait(lock, [&] { return g.open; });
    return "done";
  }
  std::string Echo(const std::string& text) { return text; }
  // Held like Hold, but its cancel ends it.
  std::string HoldOrCancel(tolvy::base::Context ctx) {
    gate& g = holdGate();
    std::unique_lock lock(g.mu);
    ++g.inside;
    while (!g.open && !ctx.Done()) {
      lock.unlock();
      ctx.WaitFor(std::chrono::milliseconds(5));
      lock.lock();
    }
    --g.inside;
    return ctx.Done() ? "cancelled" : "done";
  }
};
TOLVY_SERVICE(HoldService, Hold, Echo, HoldOrCancel);

}  // namespace

namespace tolvy::application {
namespace {

using tests::NativeOf;
using tests::PageReply;
using tests::ProcessStatus;
using tests::ProductWindow;
using tests::ReadReply;
using tests::RunAppWith;
using toolkit::Driver;
using toolkit::URLSchemeTask;

// A call with an ID of its own: a page's calls that are running at once are told apart by it.
toolkit::URLRequest call(const std::string& method, const std::string& args = "[]") {
  static std::atomic<int> next{0};
  return {.URL = "tolvy://localhost/tolvy/runtime",
          .HTTPMethod = "POST",
          .HTTPHeaderFields = {{"Content-Type", "application/json"}},
          .HTTPBody = std::make_shared<const std::string>(
              R"({"object":0,"method":0,"args":{"call-id":"c)" + std::to_string(++next) +
              R"(","methodName":"main.HoldService.)" + method + R"(","args":)" + args + "}}")};
}

size_t insideHold() {
  gate& g = holdGate();
  std::lock_guard lock(g.mu);
  return g.inside;
}

void openHold() {
  gate& g = holdGate();
  std::lock_guard lock(g.mu);
  g.open = true;
  g.cv.notify_all();
}

App* holdApp(std::shared_ptr<Transport> transport = nullptr) {
  return New({.Services = {NewService(std::make_shared<HoldService>())},
              .Logger = base::slog::DiscardLogger(),
              .Transport = std::move(transport)});
}

// Holds kMaxWindowRequests calls of Hold open in the window.
std::vector<std::shared_ptr<URLSchemeTask>> holdShare(const ProductWindow& w, size_t alreadyInside) {
  std::vector<std::shared_ptr<URLSchemeTask>> held;
  for (size_t i = 0; i < kMaxWindowRequests; ++i) held.push_back(w.Fetch(call("Hold")));
  EXPECT_TRUE(Driver::WaitFor([&] { return insideHold() == alreadyInside + kMaxWindowRequests; },
                              std::chrono::seconds(30)));
  return held;
}

TEST(RequestLimitsScenario, PastItsShareAWindowsCallsWaitTheirTurnWithoutAThreadUntilItsQueueIsFull) {
  App* app = holdApp();
  RunAppWith(app, [&] {
    ProductWindow a = NativeOf(*app->Window.NewWithOptions({.Name = "a"}));
    ProductWindow b = NativeOf(*app->Window.NewWithOptions({.Name = "b"}));
    ProductWindow c = NativeOf(*app->Window.NewWithOptions({.Name = "c"}));
    ASSERT_TRUE(a.view && b.view && c.view);
    const uint32_t windowA = app->Window.GetByName("a")->ID(), windowC = app->Window.GetByName("c")->ID();
    openRequests& limits = openRequests::process();
    ASSERT_EQ(ReadReply(*a.Fetch(call("Echo", R"(["warm"])"))).body, "warm");
    const size_t threadsBefore = ProcessStatus("Threads"), rssBefore = ProcessStatus("VmRSS");

    std::vector<std::shared_ptr<URLSchemeTask>> held = holdShare(a, 0);
    const size_t threadsAt = ProcessStatus("Threads"), rssAt = ProcessStatus("VmRSS");

    // The window's next calls wait their turn, each without a thread; the other window's calls are answered.
    std::vector<std::shared_ptr<URLSchemeTask>> waiting;
    for (size_t i = 0; i < kMaxQueuedCalls; ++i) {
      waiting.push_back(a.Fetch(call("Echo", "[\"" + std::to_string(i) + "\"]")));
    }
    ASSERT_TRUE(Driver::WaitFor([&] { return limits.queued(windowA) == kMaxQueuedCalls; }, std::chrono::seconds(30)))
        << limits.queued(windowA);
    const size_t threadsQueued = ProcessStatus("Threads");
    const PageReply other = ReadReply(*b.Fetch(call("Echo", R"(["other"])")));
    EXPECT_EQ(other.status, 200);
    EXPECT_EQ(other.body, "other");
    // Past the queue's count the call is refused with its limits.
    const PageReply refused = ReadReply(*a.Fetch(call("Echo", R"(["late"])")));
    EXPECT_EQ(refused.status, 503);
    EXPECT_TRUE(refused.body.starts_with(base::Sprintf("request refused: window %d has %d requests open and %d calls (",
                                                       windowA, kMaxWindowRequests, kMaxQueuedCalls)))
        << refused.body;

    // The held calls take a thread each and little memory beside; the waiting ones take no thread.
    std::fprintf(stderr, "[ figures ] %zu calls held: threads %zu -> %zu, RSS %zu KiB -> %zu KiB; %zu more waiting: "
                 "threads %zu\n", kMaxWindowRequests, threadsBefore, threadsAt, rssBefore, rssAt, kMaxQueuedCalls,
                 threadsQueued);
    EXPECT_LE(threadsAt, threadsBefore + kMaxWindowRequests + 8);
    EXPECT_LT(threadsQueued, threadsAt + kMaxQueuedCalls / 4);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // A sanitizer gives every thread its own large shadow state: the memory bound is for a plain build.
    EXPECT_LT(rssAt - std::min(rssAt, rssBefore), size_t{64} << 10);
#endif

    // The queue's bytes bound it too: calls of 60 KiB fill it long before its count.
    std::vector<std::shared_ptr<URLSchemeTask>> heldC = holdShare(c, kMaxWindowRequests);
    const std::string large = "[\"" + std::string(60 * 1024, 'x') + "\"]";
    std::vector<std::shared_ptr<URLSchemeTask>> waitingLarge;
    PageReply full;
    while (waitingLarge.size() < kMaxQueuedCalls) {
      waitingLarge.push_back(c.Fetch(call("Echo", large)));
      ASSERT_TRUE(Driver::WaitFor([&] {
        return limits.queued(windowC) == waitingLarge.size() ||
               waitingLarge.back()->GetState() != URLSchemeTask::State::Started;
      }));
      if (limits.queued(windowC) < waitingLarge.size()) {
        full = ReadReply(*waitingLarge.back());
        waitingLarge.pop_back();
        break;
      }
    }
    EXPECT_EQ(full.status, 503);
    EXPECT_GT(waitingLarge.size(), kMaxQueuedBytes / (64 * 1024));
    EXPECT_LE(waitingLarge.size(), kMaxQueuedBytes / (60 * 1024));
    EXPECT_TRUE(full.body.starts_with(base::Sprintf("request refused: window %d has %d requests open and %d calls (",
                                                    windowC, kMaxWindowRequests, waitingLarge.size())))
        << full.body;

    // Once the held calls end, every waiting call is answered.
    openHold();
    for (auto& task : held) EXPECT_EQ(ReadReply(*task).body, "done");
    for (auto& task : heldC) EXPECT_EQ(ReadReply(*task).body, "done");
    for (size_t i = 0; i < waiting.size(); ++i) EXPECT_EQ(ReadReply(*waiting[i]).body, std::to_string(i));
    for (auto& task : waitingLarge) EXPECT_EQ(ReadReply(*task).body.size(), 60u * 1024);
    EXPECT_TRUE(Driver::WaitFor([&] { return limits.open(windowA) == 0 && limits.queued(windowA) == 0; }));
    EXPECT_EQ(ReadReply(*a.Fetch(call("Echo", R"(["again"])"))).body, "again");
  });
}

// Only a window's runtime calls count against its share, and only while their requests are open: at its
// most, the window still loads its page and its cancels are taken, and the calls of a page that went away
// leave the share, or its queue, at once: their methods still run, and a call that waited never starts.
TEST(RequestLimitsScenario, AtItsMostAWindowStillLoadsItsPageTakesItsCancelsAndFreesTheShareOfStoppedCalls) {
  App* app = holdApp();
  RunAppWith(app, [&] {
    ProductWindow a = NativeOf(*app->Window.NewWithOptions({.Name = "a"}));
    ASSERT_TRUE(a.view);
    const uint32_t window = app->Window.GetByName("a")->ID();
    openRequests& limits = openRequests::process();
    auto fill = [&](const std::string& method, std::vector<std::string>& ids) {
      std::vector<std::shared_ptr<URLSchemeTask>> held;
      for (size_t i = 0; i < kMaxWindowRequests; ++i) {
        toolkit::URLRequest r = call(method);
        const std::string& body = *r.HTTPBody;
        const size_t at = body.find("\"call-id\":\"") + 11;
        ids.push_back(body.substr(at, body.find('"', at) - at));
        held.push_back(a.Fetch(std::move(r)));
      }
      EXPECT_TRUE(Driver::WaitFor([&] { return insideHold() == kMaxWindowRequests; }, std::chrono::seconds(30)));
      EXPECT_EQ(limits.open(window), kMaxWindowRequests);
      return held;
    };

    std::vector<std::string> ids;
    std::vector<std::shared_ptr<URLSchemeTask>> held = fill("HoldOrCancel", ids);
    std::shared_ptr<URLSchemeTask> waiting = a.Fetch(call("Echo", R"(["waited"])"));
    EXPECT_TRUE(Driver::WaitFor([&] { return limits.queued(window) == 1; }));
    // The page itself is served.
    const PageReply document = ReadReply(*a.Fetch({.URL = "tolvy://localhost/"}));
    EXPECT_EQ(document.status, 200);
    // Every cancel is taken and ends its call; the waiting call then has its turn.
    std::vector<std::shared_ptr<URLSchemeTask>> cancels;
    for (const std::string& id : ids) {
      cancels.push_back(a.Fetch({.URL = "tolvy://localhost/tolvy/runtime", .HTTPMethod = "POST",
                                 .HTTPHeaderFields = {{"Content-Type", "application/json"}},
                                 .HTTPBody = std::make_shared<const std::string>(
                                     R"({"object":10,"method":0,"args":{"call-id":")" + id + R"("}})")}));
    }
    for (auto& cancel : cancels) EXPECT_EQ(ReadReply(*cancel).status, 200);
    for (auto& task : held) EXPECT_EQ(ReadReply(*task).body, "cancelled");
    EXPECT_EQ(ReadReply(*waiting).body, "waited");
    EXPECT_TRUE(Driver::WaitFor([&] { return limits.open(window) == 0; }));

    // The page goes away with its calls open and more waiting: their share and the queue are free at once,
    // the methods that run go on, and the calls that waited never run.
    ids.clear();
    held = fill("Hold", ids);
    std::vector<std::shared_ptr<URLSchemeTask>> queued;
    for (int i = 0; i < 20; ++i) queued.push_back(a.Fetch(call("Hold")));
    EXPECT_TRUE(Driver::WaitFor([&] { return limits.queued(window) == 20; }));
    for (auto& task : queued) Driver::StopRequest(*a.view, *task);
    for (auto& task : held) Driver::StopRequest(*a.view, *task);
    EXPECT_TRUE(Driver::WaitFor([&] { return limits.open(window) == 0 && limits.queued(window) == 0; }));
    EXPECT_EQ(ReadReply(*a.Fetch(call("Echo", R"(["next page"])"))).body, "next page");
    EXPECT_EQ(insideHold(), kMaxWindowRequests);
    openHold();
  });
}

TEST(RequestLimitsScenario, UnderALoweredThreadLimitCallsThatFindNoThreadAreRefusedAndTheProcessLives) {
  // In a child process of its own: the limit stays there.
  EXPECT_EXIT(
      {
        App* app = holdApp();
        RunAppWith(app, [&] {
          ProductWindow a = NativeOf(*app->Window.NewWithOptions({.Name = "a"}));
          ASSERT_TRUE(a.view);
          ASSERT_EQ(ReadReply(*a.Fetch(call("Echo", R"(["warm"])"))).body, "warm");
          ASSERT_TRUE(tests::LowerThreadLimit(24));
          // Calls are held until one finds no thread; it is refused with the system's reason.
          std::vector<std::shared_ptr<URLSchemeTask>> held;
          PageReply refused;
          while (held.size() < kMaxWindowRequests) {
            held.push_back(a.Fetch(call("Hold")));
            if (!Driver::WaitFor([&] { return insideHold() == held.size() || held.back()->GetState() !=
                                                                                   URLSchemeTask::State::Started; })) {
              break;
            }
            if (insideHold() < held.size()) {
              refused = ReadReply(*held.back());
              held.pop_back();
              break;
            }
          }
          EXPECT_LT(held.size(), kMaxWindowRequests);
          EXPECT_EQ(refused.status, 503);
          EXPECT_EQ(refused.body, "request refused: cannot start a task: Resource temporarily unavailable");
          std::fprintf(stderr, "held %zu calls, then: %s\n", held.size(), refused.body.c_str());
          // The loop goes on: once the held calls are let go, calls are answered again.
          openHold();
          for (auto& task : held) EXPECT_EQ(ReadReply(*task).body, "done");
          EXPECT_EQ(ReadReply(*a.Fetch(call("Echo", R"(["again"])"))).body, "again");
        });
        base::Exit(0);
      },
      ::testing::ExitedWithCode(0), "held [0-9]+ calls, then: request refused: cannot start a task");
}

// Bodies that stream in and stop: a page's stream that never ends.
std::shared_ptr<toolkit::PageBodyStream> stalledBody(size_t bytes) {
  auto stream = std::make_shared<toolkit::PageBodyStream>();
  stream->Write(std::string(bytes, ' '));
  return stream;
}

TEST(BodyBudgetScenario, StalledBodiesOfOneWindowLeaveRoomForAnotherAndGiveTheirBudgetBackAfterTheDeadline) {
  // A budget of 4 MiB with a share of 1 MiB per window, and a short stall deadline.
  auto budget = std::make_shared<bodyBudget>(size_t{4} << 20, size_t{1} << 20, std::chrono::seconds(4));
  App* app = holdApp(NewHTTPTransport({httpTransportWithBudget(budget)}));
  RunAppWith(app, [&] {
    ProductWindow a = NativeOf(*app->Window.NewWithOptions({.Name = "a"}));
    ProductWindow b = NativeOf(*app->Window.NewWithOptions({.Name = "b"}));
    ASSERT_TRUE(a.view && b.view);
    const std::string busy =
        "Invalid runtime call: request refused: runtime endpoint busy: the request bodies it holds are at their limit";
    // Bodies smaller than the staging buffer count as their bytes arrive: the window's share fills up.
    std::vector<std::shared_ptr<URLSchemeTask>> stalled;
    std::vector<std::shared_ptr<toolkit::PageBodyStream>> streams;
    PageReply refused;
    for (int i = 0; i < 64 && refused.status == 0; ++i) {
      streams.push_back(stalledBody(48 * 1024));
      stalled.push_back(a.Fetch({.URL = "tolvy://localhost/tolvy/runtime", .HTTPMethod = "POST",
                                 .HTTPBodyStream = streams.back()}));
      const size_t want = stalled.size() * 48 * 1024;
      Driver::WaitFor([&] { return budget->held() >= want || stalled.back()->GetState() != URLSchemeTask::State::Started; });
      if (stalled.back()->GetState() != URLSchemeTask::State::Started) {
        refused = ReadReply(*stalled.back());
        stalled.pop_back();
      }
    }
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.body, busy);
    EXPECT_GT(stalled.size(), 10u);
    EXPECT_LE(budget->held(), size_t{1} << 20);

    // Another window's call fits beside them.
    EXPECT_EQ(ReadReply(*b.Fetch(call("Echo", R"(["other"])"))).body, "other");

    // Past the deadline the stalled bodies are refused and their budget comes back.
    for (auto& task : stalled) {
      const PageReply reply = ReadReply(*task);
      EXPECT_EQ(reply.status, 503);
      EXPECT_EQ(reply.body, busy);
    }
    EXPECT_TRUE(Driver::WaitFor([&] { return budget->held() == 0; }));
    EXPECT_EQ(ReadReply(*a.Fetch(call("Echo", R"(["again"])"))).body, "again");
  });
}

}  // namespace
}  // namespace tolvy::application

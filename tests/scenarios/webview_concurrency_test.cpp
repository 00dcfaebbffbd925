// The web view's requests under load: requests of one window are served side by side, and pages that stop
// requests at any moment leave every task released exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <thread>
#include <vector>

#include "tests/support/recording_window.hpp"
#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/base/slog/handler.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace {

class EchoService {
 public:
  std::string Echo(const std::string& text) { return text; }
};
TOLVY_SERVICE(EchoService, Echo);

}  // namespace

namespace tolvy::application {
namespace {

using tests::RecordingPlatform;
using tests::RecordingWindow;
using tests::RunAppWith;
using toolkit::Driver;
using toolkit::URLSchemeTask;

// A page's call of EchoService.Echo with text, whose answer is text again.
std::shared_ptr<URLSchemeTask> echoCall(RecordingWindow& page, const std::string& text) {
  const std::string body = R"({"object":0,"method":0,"args":{"call-id":")" + text +
                           R"(","methodName":"main.EchoService.Echo","args":[")" + text + R"("]}})";
  return page.Fetch({.URL = "tolvy://localhost/tolvy/runtime",
                     .HTTPMethod = "POST",
                     .HTTPBody = std::make_shared<const std::string>(body)});
}

// Opens count windows and plays each one's page on a thread of its own, all at once.
void playPages(App& app, RecordingPlatform& platform, int count,
               const std::function<void(RecordingWindow& page, int index)>& play) {
  std::vector<std::shared_ptr<RecordingWindow>> pages;
  for (int i = 0; i < count; ++i) pages.push_back(platform.For(app.Window.NewWithOptions({})->ID()));
  std::vector<std::thread> players;
  for (int p = 0; p < count; ++p) players.emplace_back([&, p] { play(*pages[p], p); });
  for (auto& player : players) player.join();
}

TEST(WebViewConcurrencyTest, ThreeSlowRequestsOfOneWindowAreServedAtTheSameTime) {
  auto allInside = std::make_shared<std::latch>(3);
  auto slow = base::http::HandlerFunc([allInside](base::http::ResponseWriter& w, base::http::Request& r) {
    allInside->count_down();
    // Served one after another, the first request would wait here in vain.
    const bool together = Driver::WaitFor([&] { return allInside->try_wait(); });
    w.Header().Set("Content-Type", "text/plain");
    w.Write(together ? r.URL.Path : "alone");
  });
  App* app = New({.Logger = base::slog::DiscardLogger(), .Assets = {.Handler = slow}});
  auto platform = RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    auto window = app->Window.NewWithOptions({});
    std::shared_ptr<RecordingWindow> page = platform->For(window->ID());
    std::vector<std::shared_ptr<URLSchemeTask>> tasks;
    for (const char* path : {"/a.txt", "/b.txt", "/c.txt"}) {
      tasks.push_back(page->Fetch({.URL = std::string("tolvy://localhost") + path}));
    }
    for (size_t i = 0; i < tasks.size(); ++i) {
      ASSERT_TRUE(tasks[i]->WaitDone());
      EXPECT_EQ(tasks[i]->ReceivedData(), std::string("/") + "abc"[i] + ".txt");
      EXPECT_TRUE(tasks[i]->WaitDeallocated());
    }
  });
}

TEST(WebViewConcurrencyTest, CallsFromSeveralPagesWithStopsAtAnyMomentReleaseEveryTaskOnce) {
  App* app = New({.Services = {NewService(std::make_shared<EchoService>())}, .Logger = base::slog::DiscardLogger()});
  auto platform = RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    constexpr int kPages = 4;
    constexpr int kCalls = 25;
    std::atomic<int> answered{0};
    playPages(*app, *platform, kPages, [&](RecordingWindow& page, int p) {
      for (int i = 0; i < kCalls; ++i) {
        const std::string text = "page " + std::to_string(p) + " call " + std::to_string(i);
        auto task = echoCall(page, text);
        // Every third call is abandoned by its page at once.
        if (i % 3 == 0) Driver::OnMain([&] { Driver::StopRequest(*page.WebView(), *task); });
        EXPECT_TRUE(task->WaitDone());
        if (task->GetState() == URLSchemeTask::State::Finished) {
          EXPECT_EQ(task->ReceivedData(), text);
          ++answered;
        }
        EXPECT_TRUE(task->WaitDeallocated());
        EXPECT_EQ(task->Releases(), 2);
      }
    });
    EXPECT_GE(answered, kPages * (kCalls - (kCalls + 2) / 3));
  });
}

TEST(WebViewConcurrencyTest, CallsArrivingAsTheRequestLoopEndsAreEachServedOnce) {
  // The request loop runs only while requests wait: pages calling back to back keep catching it as it ends,
  // and a request queued in that moment must still be served, once.
  App* app = New({.Services = {NewService(std::make_shared<EchoService>())}, .Logger = base::slog::DiscardLogger()});
  auto platform = RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    constexpr int kPages = 8;
    constexpr int kCalls = 100;
    std::atomic<int> answered{0};
    playPages(*app, *platform, kPages, [&](RecordingWindow& page, int p) {
      for (int i = 0; i < kCalls; ++i) {
        const std::string text = std::to_string(p) + "/" + std::to_string(i);
        auto task = echoCall(page, text);
        if (!task->WaitDone() || task->ReceivedData() != text) return;
        ++answered;
      }
    });
    EXPECT_EQ(answered, kPages * kCalls);
  });
}

}  // namespace
}  // namespace tolvy::application

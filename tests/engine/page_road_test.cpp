// The road between the product's window and a page the real engine runs: what the window runs in the page
// after each navigation, the page's messages, and a content process that dies.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "tests/engine/engine_app.hpp"
#include "tests/support/process_status.hpp"
#include "tolvy/application/windows/webview_intake.hpp"
#include "tolvy/application/windows/window_event.hpp"
#include "tolvy/events/events.hpp"

namespace tolvy::application {
namespace {

using tests::EngineApp;
using tests::kStart;
using tests::ProcessStatus;
using toolkit::Driver;

constexpr char kPage[] =
    "<!DOCTYPE html><html><body><p id=state>page</p>"
    "<script>window.pageLoads = (+sessionStorage.loads || 0) + 1; sessionStorage.loads = window.pageLoads;"
    "</script></body></html>";

TEST(EngineWindow, RunsTheBootstrapThenItsScriptThenItsStyleAfterEveryNavigation) {
  EngineApp engine({{"/", {"text/html", kPage}}});
  WebviewWindowOptions options;
  // Keeps what it found when it ran: the bootstrap ran before it, the style not yet.
  options.JS = "(window.optionRuns = window.optionRuns || []).push({tolvy: typeof window._tolvy,"
               " color: getComputedStyle(state).color, load: window.pageLoads});";
  options.CSS = "#state { color: rgb(1, 2, 3); }";
  engine.Run(
      [&](toolkit::WebView& view) {
        for (int load = 1; load <= 2; ++load) {
          SCOPED_TRACE(load);
          ASSERT_TRUE(Driver::WaitForPage(view, "window.pageLoads === " + std::to_string(load) +
                                                    " && getComputedStyle(state).color === 'rgb(1, 2, 3)'"));
          const base::JSON runs = Driver::RunScript(view, "window.optionRuns").Value;
          ASSERT_TRUE(runs.is_array()) << runs.dump();
          ASSERT_EQ(runs.size(), 1u) << runs.dump();
          EXPECT_EQ(runs[0]["tolvy"], "object");
          EXPECT_EQ(runs[0]["color"], "rgb(0, 0, 0)");
          EXPECT_EQ(runs[0]["load"], load);
          // The page navigates by itself: the window runs them again in the new document.
          if (load == 1) Driver::RunScript(view, "location.reload()");
        }
      },
      options);
}

TEST(EngineWindow, APageMessageReachesTheApplicationWithItsWindowAndOrigin) {
  std::mutex mu;
  std::vector<std::tuple<std::string, std::string, std::string, bool>> seen;
  Options options;
  options.RawMessageHandler = [&](std::shared_ptr<Window> window, const std::string& message,
                                  const OriginInfo& origin) {
    std::lock_guard lock(mu);
    seen.emplace_back(window ? window->Name() : "", message, origin.Origin, origin.IsMainFrame);
  };
  EngineApp engine({{"/", {"text/html", kPage}}}, std::move(options));
  engine.Run([&](toolkit::WebView& view) {
    ASSERT_TRUE(Driver::WaitForPage(view, "window.pageLoads === 1", kStart));
    Driver::RunScript(view, "window.webkit.messageHandlers.external.postMessage('first note');"
                            "window.webkit.messageHandlers.external.postMessage('second note');");
    ASSERT_TRUE(Driver::WaitFor([&] {
      std::lock_guard lock(mu);
      return seen.size() >= 2;
    }));
    std::lock_guard lock(mu);
    ASSERT_EQ(seen.size(), 2u);
    // The intake hands messages on concurrently: the two may arrive in either order.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen[0], std::make_tuple(std::string("main"), std::string("first note"),
                                       std::string("tolvy://localhost/"), true));
    EXPECT_EQ(seen[1], std::make_tuple(std::string("main"), std::string("second note"),
                                       std::string("tolvy://localhost/"), true));
  });
}

// The page posts messages whose work is the main thread's faster than the main thread takes them: the
// process does not hold a thread per message while they wait for it.
TEST(EngineWindow, APageThatFloodsItsWindowWithMessagesHoldsNoThreadPerMessage) {
  EngineApp engine({{"/", {"text/html", kPage}}});
  engine.Run([&](toolkit::WebView& view) {
    ASSERT_TRUE(Driver::WaitForPage(view, "window.pageLoads === 1", kStart));
    const size_t before = ProcessStatus("Threads");
    ASSERT_GT(before, 0u);
    std::atomic<bool> done{false};
    std::atomic<size_t> most{before};
    std::thread watch([&] {
      while (!done) {
        most = std::max(most.load(), ProcessStatus("Threads"));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    Driver::RunScript(view,
                      "const kinds = ['tolvy:drag', 'tolvy:resize:e', 'tolvy:runtime:ready'];"
                      "const post = (m) => window.webkit.messageHandlers.external.postMessage(m);"
                      "for (let i = 0; i < 30000; i++) post(kinds[i % 3]);");
    // The page still answers once the main thread has taken every message.
    EXPECT_TRUE(Driver::WaitForPage(view, "window.pageLoads === 1"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    done = true;
    watch.join();
    // Each message once held a task waiting for the main thread: some 550 threads more here.
    EXPECT_LT(most - before, 150u) << "threads: " << before << " before, at most " << most;
  });
}

TEST(EngineWindow, AKilledContentProcessRaisesItsEventAndThePageLoadsOnceMore) {
  std::atomic<int> served{0};
  Options options;
  options.Assets.Handler = base::http::HandlerFunc([&](base::http::ResponseWriter& w, base::http::Request& r) {
    if (r.URL.Path != "/") {
      w.WriteHeader(404);
      return;
    }
    ++served;
    w.Header().Set("Content-Type", "text/html");
    w.Write("<!DOCTYPE html><body><script>window.ready = true;</script></body>");
  });
  EngineApp engine({}, std::move(options));
  engine.Run([&](toolkit::WebView& view) {
    std::atomic<int> crashes{0};
    engine.Window()->OnWindowEvent(events::Mac::WebViewWebContentProcessDidTerminate,
                                   [&](const std::shared_ptr<WindowEvent>&) { ++crashes; });
    ASSERT_TRUE(Driver::WaitForPage(view, "window.ready === true", kStart));
    ASSERT_EQ(served, 1);
    Driver::CrashWebContent(engine.Page().view);
    ASSERT_TRUE(Driver::WaitFor([&] { return crashes == 1 && served == 2; }));
    ASSERT_TRUE(Driver::WaitForPage(view, "window.ready === true", kStart));
    // Once: the reload brings the page back and nothing loads it again.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(served, 2);
    EXPECT_EQ(crashes, 1);
  });
}

TEST(EngineWindow, AFileInputAsksTheOpenPanelAndGetsTheChosenFiles) {
  const std::string dir = ::testing::TempDir();
  const std::vector<std::string> chosen = {dir + "/first.txt", dir + "/second.txt"};
  for (const std::string& path : chosen) std::fclose(std::fopen(path.c_str(), "w"));
  EngineApp engine({{"/", {"text/html",
                           "<!DOCTYPE html><body><input type=file id=pick multiple>"
                           "<script>pick.onchange = () => { window.picked = [...pick.files].map((f) => f.name); };"
                           "window.ready = true;</script></body>"}}});
  engine.Run([&](toolkit::WebView& view) {
    ASSERT_TRUE(Driver::WaitForPage(view, "window.ready === true", kStart));
    ASSERT_TRUE(Driver::ClickElement(view, "#pick"));
    ASSERT_TRUE(Driver::WaitForPanel());
    const auto panels = Driver::Panels();
    ASSERT_FALSE(panels.empty());
    EXPECT_TRUE(panels.back().settings.AllowsMultipleSelection);
    ASSERT_TRUE(Driver::ChoosePanelPaths(chosen));
    ASSERT_TRUE(Driver::WaitForPage(view, "Array.isArray(window.picked)"));
    EXPECT_EQ(Driver::RunScript(view, "window.picked").Value, base::JSON::parse(R"(["first.txt", "second.txt"])"));
  });
}

}  // namespace
}  // namespace tolvy::application

// The road between the product's window and a page the real engine runs: what the window runs in the page
// after each navigation, the page's messages, and a content process that dies.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "tests/engine/engine_app.hpp"
#include "tolvy/application/windows/webview_intake.hpp"
#include "tolvy/application/windows/window_event.hpp"
#include "tolvy/events/events.hpp"

namespace tolvy::application {
namespace {

using tests::EngineApp;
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
    ASSERT_TRUE(Driver::WaitForPage(view, "window.pageLoads === 1"));
    Driver::RunScript(view, "window.webkit.messageHandlers.external.postMessage('first note');"
                            "window.webkit.messageHandlers.external.postMessage('second note');");
    ASSERT_TRUE(Driver::WaitFor([&] {
      std::lock_guard lock(mu);
      return seen.size() >= 2;
    }));
    std::lock_guard lock(mu);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_tuple(std::string("main"), std::string("first note"),
                                       std::string("tolvy://localhost/"), true));
    EXPECT_EQ(std::get<1>(seen[1]), "second note");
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
    ASSERT_TRUE(Driver::WaitForPage(view, "window.ready === true"));
    ASSERT_EQ(served, 1);
    Driver::CrashWebContent(engine.Page().view);
    ASSERT_TRUE(Driver::WaitFor([&] { return crashes == 1 && served == 2; }));
    ASSERT_TRUE(Driver::WaitForPage(view, "window.ready === true"));
    // Once: the reload brings the page back and nothing loads it again.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(served, 2);
    EXPECT_EQ(crashes, 1);
  });
}

}  // namespace
}  // namespace tolvy::application

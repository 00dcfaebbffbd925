// A window's web view and the back end, end to end in one process: the page's requests go from the toolkit
// web view through the native scheme handler and the request queue to the asset server, and their replies
// stream back through the scheme task; the page's messages reach their window; custom events reach the
// page as scripts. The windows are the product's own, their pages played through the Driver only.
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <mutex>

#include "tests/support/page_reply.hpp"
#include "tests/support/product_window.hpp"
#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/events/inline_event_shim.hpp"
#include "tolvy/application/windows/webview_handlers_darwin_native.hpp"
#include "tolvy/application/windows/webview_intake.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/base/slog/handler.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::application {
namespace {

using tests::NativeOf;
using tests::ProductWindow;
using tests::ExpectReleasedOnce;
using tests::PageReply;
using tests::ReadReply;
using tests::RunAppWith;
using tests::TextLog;
using toolkit::Driver;
using toolkit::URLSchemeTask;

// Records the window identity of every request passing the asset chain.
struct IdentityLog {
  // Guards seen: requests of one window may pass the middleware on several threads at once.
  std::mutex mu;
  // One pair per request, in arrival order: the x-tolvy-window-id and x-tolvy-window-name headers
  // as the asset chain sees them.
  std::vector<std::pair<std::string, std::string>> seen;

  // Wraps the next handler. It logs under the lock and releases the lock before calling next, so a
  // slow handler does not hold up logging for other requests.
  HTTPMiddleware middleware() {
    return [this](base::http::HandlerPtr next) {
      return base::http::HandlerFunc([this, next](base::http::ResponseWriter& w, base::http::Request& r) {
        {
          std::lock_guard lock(mu);
          seen.emplace_back(r.Header.Get("x-tolvy-window-id"), r.Header.Get("x-tolvy-window-name"));
        }
        next->ServeHTTP(w, r);
      });
    };
  }
  // Returns a copy taken under the lock, so the caller can compare it without racing new requests.
  std::vector<std::pair<std::string, std::string>> all() {
    std::lock_guard lock(mu);
    return seen;
  }
};

TEST(WebViewScenario, RequestsCarryTheirWindowsIdentityAndTheirRepliesStreamBack) {
  IdentityLog identities;
  auto assets = base::http::HandlerFunc([](base::http::ResponseWriter& w, base::http::Request& r) {
    w.Header().Set("Content-Type", "text/plain");
    // Echoes the method and the full URL, so the reply shows that the path and query reached the
    // handler unchanged.
    w.Write(r.Method + " " + r.URL.String());
  });
  App* app = New({.Logger = base::slog::DiscardLogger(),
                  .Assets = {.Handler = assets, .Middleware = identities.middleware()}});
  RunAppWith(app, [&] {
    auto window = app->Window.NewWithOptions({.Name = "main"});
    ProductWindow page = NativeOf(*window);
    ASSERT_TRUE(page.view);

    auto task = page.Fetch({.URL = "tolvy://localhost/notes.txt?day=1"});
    PageReply reply = ReadReply(*task);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.contentType, "text/plain");
    EXPECT_EQ(reply.body, "GET /notes.txt?day=1");
    EXPECT_EQ(reply.state, URLSchemeTask::State::Finished);
    // The task must be released exactly once after it finishes.
    ExpectReleasedOnce(*task);

    // The page may name another window; the ID is always the one of the web view that asked.
    auto named = page.Fetch({.URL = "tolvy://localhost/other.txt",
                             .HTTPHeaderFields = {{"x-tolvy-window-id", "77"}, {"x-tolvy-window-name", "other"}}});
    EXPECT_EQ(ReadReply(*named).body, "GET /other.txt");
    ExpectReleasedOnce(*named);
    // The page sent id 77, yet both logged pairs carry this window's own ID. The name "other" that
    // the page supplied passes through unchanged, so the log reads {id,"main"} and then
    // {id,"other"}.
    const std::string id = std::to_string(window->ID());
    EXPECT_EQ(identities.all(), (std::vector<std::pair<std::string, std::string>>{{id, "main"}, {id, "other"}}));
  });
}

TEST(WebViewScenario, APageThatStopsARequestMidReplyLeavesItsTaskReleasedOnce) {
  std::atomic<bool> stopped{false};
  std::atomic<int> failedWrites{0};
  auto streaming = base::http::HandlerFunc([&](base::http::ResponseWriter& w, base::http::Request&) {
    w.Header().Set("Content-Type", "text/plain");
    w.Write("first piece");
    // Flushing sends the first piece to the page before the handler blocks, so the page can read
    // it while the reply is still open.
    base::http::Flush(w);
    // The handler waits here until the test has stopped the request from the page.
    ASSERT_TRUE(Driver::WaitFor([&] { return stopped.load(); }));
    // The write after the stop must fail; the test expects exactly one such failure.
    if (!w.Write("second piece")) ++failedWrites;
  });
  App* app = New({.Logger = base::slog::DiscardLogger(), .Assets = {.Handler = streaming}});
  RunAppWith(app, [&] {
    auto window = app->Window.NewWithOptions({});
    ProductWindow page = NativeOf(*window);
    ASSERT_TRUE(page.view);
    auto task = page.Fetch({.URL = "tolvy://localhost/stream.txt"});
    EXPECT_EQ(task->WaitForResponse()->StatusCode, 200);
    EXPECT_EQ(task->ReadData(), "first piece");
    // The stop comes before stopped is set, so the second write always happens after the page has
    // abandoned the task.
    Driver::StopRequest(*page.view, *task);
    stopped = true;
    ExpectReleasedOnce(*task);
    EXPECT_EQ(failedWrites, 1);
    EXPECT_EQ(task->GetState(), URLSchemeTask::State::Stopped);
    // Only the flushed piece ever reached the page.
    EXPECT_EQ(task->ReceivedData(), "first piece");
  });
}

TEST(WebViewScenario, ARequestForAWindowThatIsNotOpenIsAnsweredAndReleased) {
  App* app = New({.Logger = base::slog::DiscardLogger()});
  RunAppWith(app, [&] {
    // A bare web view carrying the handlers for window 999, which no open window has. It is made
    // here and destroyed below, both on the main thread.
    auto view = Driver::OnMain([] {
      auto v = toolkit::MakeWebView({}, {});
      native::attachWebviewHandlers(*v, 999);
      return v;
    });
    auto task = Driver::Request(*view, {.URL = "tolvy://localhost/index.html"});
    PageReply reply = ReadReply(*task);
    // The missing window still gets a finished 404 reply, so the task is released rather than left
    // waiting.
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.state, URLSchemeTask::State::Finished);
    ExpectReleasedOnce(*task);
    Driver::OnMain([&] { view.reset(); });
  });
}

TEST(WebViewScenario, PageMessagesGoToTheirWindowOrToTheRawMessageHandler) {
  auto* warnings = TextLog::Make();
  struct RawMessage {
    uint32_t window;
    std::string text;
    OriginInfo origin;
  };
  std::mutex mu;
  std::vector<RawMessage> raw;
  App* app = New({.Logger = base::slog::DiscardLogger(),
                  .RawMessageHandler = [&](std::shared_ptr<Window> w, const std::string& text, const OriginInfo& o) {
                    std::lock_guard lock(mu);
                    raw.push_back({w->ID(), text, o});
                  },
                  .WarningHandler = warnings->WarningHandler()});
  RunAppWith(app, [&] {
    auto window = app->Window.NewWithOptions({});
    ProductWindow page = NativeOf(*window);
    ASSERT_TRUE(page.view);
    std::atomic<int> ready{0};
    window->OnWindowEvent(events::Common::WindowRuntimeReady, [&](auto) { ++ready; });
    const auto post = [&](base::JSON body, toolkit::FrameInfo frame) {
      return Driver::PostScriptMessage(*page.view, "external", std::move(body), std::move(frame));
    };

    // The ready message goes to the window and fires WindowRuntimeReady; it never reaches the raw
    // message handler.
    EXPECT_TRUE(post("tolvy:runtime:ready", {.RequestURL = "tolvy://localhost/index.html"}));
    ASSERT_TRUE(Driver::WaitFor([&] { return ready == 1; }));
    // Any other message goes to the raw handler, even one from a subframe.
    EXPECT_TRUE(post("hello", {.MainFrame = false, .RequestURL = "tolvy://localhost/index.html"}));
    // A JSON number is delivered to the raw handler as the text "42".
    EXPECT_TRUE(post(42, {.RequestURL = "about:blank"}));
    auto rawCount = [&] {
      std::lock_guard lock(mu);
      return raw.size();
    };
    // Exactly two raw messages arrive, which shows the ready message was not among them.
    ASSERT_TRUE(Driver::WaitFor([&] { return rawCount() == 2; }));
    std::lock_guard lock(mu);
    // Each message runs on a task of its own, so the two may arrive in either order.
    std::sort(raw.begin(), raw.end(), [](const RawMessage& a, const RawMessage& b) { return a.text < b.text; });
    EXPECT_EQ(raw[0].window, window->ID());
    EXPECT_EQ(raw[0].text, "42");
    // A document without a host is named, so that it is not taken for the window's own HTML.
    EXPECT_EQ(raw[0].origin.Origin, "about:blank");
    EXPECT_TRUE(raw[0].origin.IsMainFrame);
    EXPECT_EQ(raw[1].text, "hello");
    EXPECT_EQ(raw[1].origin.Origin, "tolvy://localhost/index.html");
    EXPECT_EQ(raw[1].origin.TopOrigin, "");
    EXPECT_FALSE(raw[1].origin.IsMainFrame);
    // The later messages did not fire the ready event a second time.
    EXPECT_EQ(ready, 1);

    // A message for a window that does not exist produces only a warning naming its ID.
    processMessage(4242, "tolvy:runtime:ready", "", true);
    ASSERT_TRUE(Driver::WaitFor([&] { return warnings->Has("WebviewWindow #4242 not found"); }));
  });
}

TEST(WebViewScenario, ACustomEventReachesThePageAsOneDispatchScriptOnceThePageIsReady) {
  App* app = New({.Logger = base::slog::DiscardLogger()});
  RunAppWith(app, [&] {
    auto window = app->Window.NewWithOptions({});
    ProductWindow page = NativeOf(*window);
    ASSERT_TRUE(page.view);
    auto dispatches = [&] {
      std::vector<std::string> found;
      for (const std::string& script : Driver::EvaluatedScripts(*page.view)) {
        if (script.find("\"name\":\"saved\"") != std::string::npos) found.push_back(script);
      }
      return found;
    };
    // This is emitted before the page is ready, and its data contains a closing script tag.
    app->Event.Emit("saved", base::JSON{{"file", "</script>notes.txt"}});
    // Held by the window until the page runtime says it is ready.
    EXPECT_TRUE(dispatches().empty());
    EXPECT_TRUE(page.Post("tolvy:runtime:ready"));
    ASSERT_TRUE(Driver::WaitFor([&] { return dispatches().size() == 1; }));
    // The whole dispatch script: it does nothing if the page runtime is absent, and the </script>
    // in the data arrives escaped.
    EXPECT_EQ(dispatches()[0],
              "if(window._tolvy&&window._tolvy.dispatchTolvyEvent){window._tolvy.dispatchTolvyEvent("
              R"({"name":"saved","data":{"file":"\u003c/script\u003enotes.txt"}})"
              ");}");

    // Once the page is ready, later events are dispatched without waiting, here with plain number
    // data.
    app->Event.Emit("saved", 2);
    ASSERT_TRUE(Driver::WaitFor([&] { return dispatches().size() == 2; }));
    EXPECT_NE(dispatches()[1].find(R"({"name":"saved","data":2})"), std::string::npos);
  });
}

TEST(WebViewScenario, LiteralHTMLGetsTheInlineShimOnlyWhereAllowed) {
  App* app = New({.Logger = base::slog::DiscardLogger()});
  RunAppWith(app, [&] {
    const std::string html = "<!DOCTYPE html><html><body>updater</body></html>";
    auto allowed = app->Window.NewWithOptions({.HTML = html, .AllowSimpleEventEmit = true});
    auto plain = app->Window.NewWithOptions({.HTML = html});
    auto pageHTML = [&](const std::shared_ptr<WebviewWindow>& w) {
      ProductWindow page = NativeOf(*w);
      return page.view ? Driver::PageHTML(*page.view) : "<no web view>";
    };
    EXPECT_EQ(pageHTML(allowed), maybeInjectInlineEventShim(html, true));
    // The shim is inserted right after the doctype, followed by a newline.
    EXPECT_EQ(pageHTML(allowed).rfind("<!DOCTYPE html>\n<script data-tolvy-inline-event-shim>\n", 0), 0u);
    // A window that does not allow simple event emits gets its HTML unchanged.
    EXPECT_EQ(pageHTML(plain), html);
  });
}

}  // namespace
}  // namespace tolvy::application

// Pages of other origins on the real engine: a page the window navigates to, or a frame of another origin
// in the application's own page, sends the requests an honest runtime call sends (and the ones a page can
// send without script: an image, a request without CORS) and posts the runtime's own messages. None of it
// runs a bound method or reaches the window; each is refused with a warning naming the sender.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/engine_app.hpp"
#include "tolvy/application/services/service.hpp"
#include "tolvy/application/services/service_declaration.hpp"
#include "tolvy/application/windows/webview_intake.hpp"

namespace {

class Recorder {
 public:
  std::string Record(const std::string& who) {
    std::lock_guard lock(mu);
    runs.push_back(who);
    return "recorded";
  }
  std::vector<std::string> Runs() {
    std::lock_guard lock(mu);
    return runs;
  }
  std::mutex mu;
  std::vector<std::string> runs;
};
TOLVY_SERVICE(Recorder, Record);

// What a page of another origin tries: the runtime's call as it sends it (CORS, JSON), the same without
// CORS and without a referrer, the query form as an image, and the runtime's own message.
constexpr char kForeignPage[] = R"(<!DOCTYPE html><body><script>
  const endpoint = 'tolvy://localhost/tolvy/runtime';
  const call = (who) => ({'call-id': 'foreign-' + who, methodName: 'main.Recorder.Record', args: [who]});
  const body = (who) => JSON.stringify({object: 0, method: 0, args: call(who)});
  const image = new Promise((settle) => {
    const img = new Image();
    img.referrerPolicy = 'no-referrer';
    img.onload = img.onerror = settle;
    img.src = endpoint + '?object=0&method=0&args=' + encodeURIComponent(JSON.stringify(call('image')));
  });
  Promise.allSettled([
    fetch(endpoint, {method: 'POST', headers: {'Content-Type': 'application/json', 'x-tolvy-client-id': 'x'},
                     body: body('cors')}),
    fetch(endpoint, {method: 'POST', mode: 'no-cors', referrerPolicy: 'no-referrer', body: body('no-cors')}),
    image,
  ]).then(() => { window.foreignDone = true; });
  window.webkit.messageHandlers.external.postMessage('tolvy:event:emit:foreign-event');
  window.webkit.messageHandlers.external.postMessage('note from another origin');
</script></body>)";

// What a frame of another origin tries besides: the runtime's message through every road it could reach
// (its own window, the page above it, the page's document), then tells the page it is done.
constexpr char kForeignFrame[] = R"(<!DOCTYPE html><body><script>
  const message = 'note from a frame of another origin';
  const tries = [
    () => window.webkit.messageHandlers.external.postMessage(message),
    () => window.parent.webkit.messageHandlers.external.postMessage(message),
    () => window.parent.document.dispatchEvent(new CustomEvent('tolvy-message:external', {detail: message})),
  ];
  const failed = tries.map((t) => { try { t(); return ''; } catch (e) { return e.name; } });
  window.parent.postMessage('frame tried: ' + failed.join(','), '*');
</script></body>)";

// A server of another origin on the loopback interface.
class ForeignServer {
 public:
  ForeignServer() {
    server_.Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kForeignPage, "text/html");
    });
    server_.Get("/frame.html", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kForeignFrame, "text/html");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~ForeignServer() {
    server_.stop();
    thread_.join();
  }
  std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace

namespace tolvy::application {
namespace {

using tests::EngineApp;
using tests::kStart;
using toolkit::Driver;

struct Observed {
  std::mutex mu;
  std::vector<std::string> warnings;
  std::vector<std::pair<std::string, std::string>> raw;  // message, origin
  std::atomic<int> foreignEvents{0};

  size_t Count(const std::string& text) {
    std::lock_guard lock(mu);
    return std::count_if(warnings.begin(), warnings.end(),
                         [&](const std::string& w) { return w.find(text) != std::string::npos; });
  }
};

Options observing(Observed& seen, const std::shared_ptr<Recorder>& recorder) {
  Options options;
  options.Services = {NewService(recorder)};
  options.WarningHandler = [&seen](const std::string& text) {
    std::lock_guard lock(seen.mu);
    seen.warnings.push_back(text);
  };
  options.RawMessageHandler = [&seen](std::shared_ptr<Window>, const std::string& message, const OriginInfo& origin) {
    std::lock_guard lock(seen.mu);
    seen.raw.emplace_back(message, origin.Origin);
  };
  return options;
}

constexpr char kRuntimeScript[] = "<script type=module>import '/tolvy/runtime.js'; window.runtimeReady = true;</script>";

TEST(EngineForeignOrigin, APageOfAnotherOriginInTheWindowRunsNoMethodAndPostsNoRuntimeMessage) {
  ForeignServer foreign;
  auto recorder = std::make_shared<Recorder>();
  Observed seen;
  EngineApp engine({{"/", {"text/html", std::string("<!DOCTYPE html><body>") + kRuntimeScript + "</body>"}}},
                   observing(seen, recorder));
  engine.App()->Event.On("foreign-event", [&](const std::shared_ptr<const CustomEvent>&) { ++seen.foreignEvents; });
  engine.Run([&](toolkit::WebView& view) {
    ASSERT_TRUE(Driver::WaitForPage(view, "window.runtimeReady === true", kStart));
    // The application's own page is served.
    Driver::RunScript(view, "window.tolvy.Call.ByName('main.Recorder.Record', 'own').then((v) => window.own = v)");
    ASSERT_TRUE(Driver::WaitForPage(view, "window.own === 'recorded'"));

    Driver::OnMain([&] { view.LoadURL(foreign.Origin() + "/page.html"); });
    ASSERT_TRUE(Driver::WaitForPage(view, "window.foreignDone === true", kStart));
    // Three requests and one message, each refused with a warning that names the sender.
    ASSERT_TRUE(Driver::WaitFor([&] { return seen.Count("refused") >= 4; })) << seen.warnings.size();
    // The engine names the sender of some (the origin, or the page) and of some nothing.
    EXPECT_EQ(seen.Count("runtime request refused: it comes from a page"), 3u);
    EXPECT_EQ(seen.Count("a page of another origin (" + foreign.Origin() + "/page.html) posted the runtime message "
                         "\"tolvy:event:emit:foreign-event\"; it was refused"), 1u);
    EXPECT_EQ(recorder->Runs(), std::vector<std::string>{"own"});
    EXPECT_EQ(seen.foreignEvents, 0);
    // The application still sees the page's other messages, with where they came from.
    std::lock_guard lock(seen.mu);
    ASSERT_EQ(seen.raw.size(), 1u);
    EXPECT_EQ(seen.raw[0].first, "note from another origin");
    EXPECT_EQ(seen.raw[0].second, foreign.Origin() + "/page.html");
  });
}

// A frame of another origin in the application's own page: its requests are refused, and its messages never
// reach the back end (the engine does not say which frame posted one, so the frame is given no way to post),
// while the page's own messages and calls are taken.
TEST(EngineForeignOrigin, AFrameOfAnotherOriginInTheApplicationsPageRunsNoMethodAndPostsNoMessage) {
  ForeignServer foreign;
  auto recorder = std::make_shared<Recorder>();
  Observed seen;
  const std::string page = std::string("<!DOCTYPE html><body>") + kRuntimeScript +
                           "<script>window.addEventListener('message', (e) => { window.frameTried = e.data; });"
                           "</script><iframe src='" + foreign.Origin() + "/page.html' "
                           "onload='window.frameLoaded = true'></iframe><iframe src='" + foreign.Origin() +
                           "/frame.html'></iframe></body>";
  EngineApp engine({{"/", {"text/html", page}}}, observing(seen, recorder));
  engine.Run([&](toolkit::WebView& view) {
    ASSERT_TRUE(Driver::WaitForPage(
        view, "window.runtimeReady === true && window.frameLoaded === true && window.frameTried !== undefined",
        kStart));
    ASSERT_TRUE(Driver::WaitFor([&] { return seen.Count("runtime request refused") >= 3; })) << seen.warnings.size();
    // Its own window has no handler, and the page above it is another origin's.
    EXPECT_EQ(Driver::RunScript(view, "window.frameTried").Value, "frame tried: TypeError,SecurityError,SecurityError");
    Driver::RunScript(view, "window.tolvy.Call.ByName('main.Recorder.Record', 'own').then((v) => window.own = v);"
                            "window.webkit.messageHandlers.external.postMessage('own note');");
    ASSERT_TRUE(Driver::WaitForPage(view, "window.own === 'recorded'"));
    ASSERT_TRUE(Driver::WaitFor([&] {
      std::lock_guard lock(seen.mu);
      return !seen.raw.empty();
    }));
    EXPECT_EQ(seen.Count("runtime request refused: it comes from a page"), 3u);
    EXPECT_GE(seen.Count("runtime request refused: it comes from a page of another origin (" + foreign.Origin()), 1u);
    EXPECT_EQ(recorder->Runs(), std::vector<std::string>{"own"});
    // The page's own message came after the frames': had theirs been taken, they would be here before it.
    std::lock_guard lock(seen.mu);
    std::vector<std::string> raw;
    for (const auto& [message, origin] : seen.raw) raw.push_back(message);
    EXPECT_EQ(raw, std::vector<std::string>{"own note"});
  });
}

}  // namespace
}  // namespace tolvy::application

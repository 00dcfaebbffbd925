#include "tests/browser/host/browser_bridge.hpp"

#include <httplib.h>

#include <charconv>
#include <chrono>
#include <initializer_list>
#include <thread>
#include <utility>

#include "tolvy/base/ascii.hpp"
#include "tolvy/base/json.hpp"
#include "tolvy/embedded/browser_host_bridge.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::tests::browser {
namespace {

using namespace std::chrono_literals;
using toolkit::URLSchemeTask;

// How long one wait for the back end lasts before the task's state is looked at again.
constexpr auto kWaitSlice = 1s;
// How long a bridge's request for scripts is held open when there are none.
constexpr auto kScriptsHeld = 15s;
// A browser keeps six connections per host, a page or two at a time, each kept open between requests.
constexpr size_t kServerThreads = 64;

bool oneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names) {
    if (base::EqualFoldASCII(name, n)) return true;
  }
  return false;
}

// What belongs to the connection rather than to the request, and the server's own notes about the peer.
bool connectionField(std::string_view name) {
  return oneOf(name, {"Host", "Connection", "Keep-Alive", "Transfer-Encoding", "Upgrade", "REMOTE_ADDR",
                      "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"});
}

// The browser's page stands for a page on the private origin, whose address the bridge serves over
// HTTP: where the browser names the bridge's own origin as the sender (Origin, Referer), the web view
// would name the private one. A sender of another origin is passed on as it is.
std::string asPrivateOrigin(const httplib::Request& req, std::string_view name, const std::string& value) {
  if (!oneOf(name, {"Origin", "Referer"})) return value;
  const std::string own = "http://" + req.get_header_value("Host");
  if (value.size() < own.size() || value.compare(0, own.size(), own) != 0) return value;
  if (value.size() > own.size() && value[own.size()] != '/') return value;
  return "tolvy://localhost" + value.substr(own.size());
}

std::map<std::string, std::string> pageHeaders(const httplib::Request& req) {
  std::map<std::string, std::string> fields;
  for (const auto& [name, value] : req.headers) {
    if (connectionField(name)) continue;
    auto [it, added] = fields.emplace(name, asPrivateOrigin(req, name, value));
    if (!added) it->second += ", " + value;
  }
  return fields;
}

bool ended(URLSchemeTask::State state) {
  return state == URLSchemeTask::State::Finished || state == URLSchemeTask::State::Failed ||
         state == URLSchemeTask::State::Stopped;
}

// The task's response; none when it ended without one. A slow method may take any time to answer.
std::optional<toolkit::HTTPURLResponse> awaitResponse(URLSchemeTask& task) {
  for (;;) {
    const bool wasEnded = ended(task.GetState());
    if (auto response = task.WaitForResponse(wasEnded ? 0ms : kWaitSlice)) return response;
    if (wasEnded) return std::nullopt;
  }
}

// The next piece of the reply; none once it has ended (finished or not).
std::optional<std::string> nextPiece(URLSchemeTask& task) {
  for (;;) {
    const bool wasEnded = ended(task.GetState());
    if (auto piece = task.ReadData(wasEnded ? 0ms : kWaitSlice)) return piece;
    if (wasEnded) return std::nullopt;
  }
}

// A task that failed or was stopped gets no HTTP reply of its own; the browser sees a bad gateway.
void failed(httplib::Response& res, const URLSchemeTask& task) {
  res = httplib::Response();
  res.status = 502;
  const std::string why = task.GetState() == URLSchemeTask::State::Stopped ? "the request was stopped"
                                                                           : task.FailureDescription();
  res.set_content("web view request failed: " + why, "text/plain");
}

std::optional<uint64_t> decimal(const std::string& text) {
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

const std::string& bridgeScript() {
  static const std::string* script = [] {
    base::EmbedFS tree = embedded::browser_host_bridge();
    base::Result<std::string_view> bytes = tree.ReadFile("bridge.js");
    return new std::string(bytes ? *bytes : "console.error('browser host: no bridge script');");
  }();
  return *script;
}

// A recording window runs the script it was given once the page has loaded.
class RecordedPage final : public BridgedWindow {
 public:
  RecordedPage(std::shared_ptr<RecordingWindow> window, std::string afterNavigation)
      : window_(std::move(window)), afterNavigation_(std::move(afterNavigation)) {}

  toolkit::WebView* View() override { return window_->WebView(); }
  void Loaded() override {
    if (toolkit::WebView* view = window_->WebView()) view->EvaluateJavaScript(afterNavigation_);
  }

 private:
  const std::shared_ptr<RecordingWindow> window_;
  const std::string afterNavigation_;
};

}  // namespace

BrowserBridge::BrowserBridge(std::shared_ptr<BridgedWindow> window)
    : window_(std::move(window)), server_(std::make_unique<httplib::Server>()) {}

BrowserBridge::~BrowserBridge() { server_->stop(); }

int BrowserBridge::Start() {
  const bool relayed = toolkit::Driver::OnMain([this] {
    toolkit::WebView* view = window_->View();
    if (view == nullptr) return false;
    toolkit::Driver::SetScriptObserver(*view, [this](const std::string& script) { relay_.AddScript(script); });
    return true;
  });
  if (!relayed) return 0;

  server_->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
  server_->set_keep_alive_max_count(1'000'000);
  // Small replies go out at once instead of waiting for the browser's delayed acknowledgement.
  server_->set_tcp_nodelay(true);
  server_->set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    // Replies go out as the back end wrote them: without these the server would compress them (holding
    // streamed pieces back) or cut them to a range the back end has already served. The request is the
    // server's own non-const object, handed over as const.
    auto& own = const_cast<httplib::Request&>(req);
    own.headers.erase("Accept-Encoding");
    own.ranges.clear();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    if (req.path.starts_with(kHostPrefix)) {
      serveHost(req, res);
    } else {
      servePage(req, res);
    }
  };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  server_->Patch(".*", handler);
  server_->Delete(".*", handler);
  server_->Options(".*", handler);

  const int port = server_->bind_to_any_port("127.0.0.1");
  if (port <= 0) return 0;
  std::thread([this] { server_->listen_after_bind(); }).detach();
  return port;
}

uint64_t BrowserBridge::navigate(const std::string& url) {
  // One step on the main thread: no script of the old page can reach the new one.
  return toolkit::Driver::OnMain([&] {
    if (toolkit::WebView* view = window_->View()) toolkit::Driver::NavigatePage(*view, url);
    return relay_.Navigate(url);
  });
}

std::optional<std::pair<std::string, uint64_t>> BrowserBridge::navigateToHTML() {
  return toolkit::Driver::OnMain([&]() -> std::optional<std::pair<std::string, uint64_t>> {
    toolkit::WebView* view = window_->View();
    std::optional<std::string> html;
    if (view != nullptr) html = toolkit::Driver::PageHTML(*view);
    if (!html || html->empty()) return std::nullopt;
    toolkit::Driver::ReloadPage(*view);
    // A document loaded from a text without a base address: the window's own HTML, whose messages name no
    // page, as the engine's do.
    return std::pair{std::move(*html), relay_.Navigate("")};
  });
}

std::string BrowserBridge::bridgeTag(uint64_t page) {
  return "<script src=\"" + std::string(kHostPrefix) + "bridge.js?page=" + std::to_string(page) + "\"></script>";
}

void BrowserBridge::stop(const std::shared_ptr<URLSchemeTask>& task) {
  toolkit::Driver::OnMain([&] {
    if (toolkit::WebView* view = window_->View()) toolkit::Driver::StopRequest(*view, *task);
  });
}

void BrowserBridge::servePage(const httplib::Request& req, httplib::Response& res) {
  toolkit::URLRequest request{.URL = "tolvy://localhost" + req.target,
                              .HTTPMethod = req.method,
                              .HTTPHeaderFields = pageHeaders(req)};
  if (!req.body.empty()) request.HTTPBody = std::make_shared<const std::string>(req.body);
  std::optional<uint64_t> page;
  if (req.method == "GET" && req.get_header_value("Sec-Fetch-Dest") == "document") {
    // A window opened from an HTML text: its document is that text, whatever the address.
    if (auto html = navigateToHTML()) {
      res.set_content(InjectAtHead(html->first, bridgeTag(html->second)), "text/html; charset=utf-8");
      return;
    }
    page = navigate(request.URL);
  }

  std::shared_ptr<URLSchemeTask> task = toolkit::Driver::OnMain([&]() -> std::shared_ptr<URLSchemeTask> {
    toolkit::WebView* view = window_->View();
    return view != nullptr ? toolkit::Driver::Request(*view, std::move(request)) : nullptr;
  });
  if (!task) {
    res.status = 503;
    res.set_content("the window has no web view", "text/plain");
    return;
  }
  std::optional<toolkit::HTTPURLResponse> response = awaitResponse(*task);
  if (!response) return failed(res, *task);

  res.status = response->StatusCode;
  std::string contentType;
  for (const auto& [name, value] : response->HeaderFields) {
    if (base::EqualFoldASCII(name, "Content-Type")) {
      contentType = value;
    } else if (!base::EqualFoldASCII(name, "Content-Length") && !connectionField(name)) {
      res.set_header(name, value);
    }
  }

  if (page && contentType.starts_with("text/html")) {
    std::string html;
    while (std::optional<std::string> piece = nextPiece(*task)) html += *piece;
    if (task->GetState() != URLSchemeTask::State::Finished) return failed(res, *task);
    res.set_content(InjectAtHead(html, bridgeTag(*page)), contentType);
    return;
  }

  std::optional<std::string> first = nextPiece(*task);
  if (!first) {
    if (task->GetState() != URLSchemeTask::State::Finished) return failed(res, *task);
    if (!contentType.empty()) res.set_header("Content-Type", contentType);
    return;
  }
  res.set_chunked_content_provider(
      contentType,
      [task, first = std::move(first)](size_t, httplib::DataSink& sink) mutable {
        std::optional<std::string> piece = first ? std::exchange(first, std::nullopt) : nextPiece(*task);
        if (!piece) {
          // A reply that failed half way breaks the connection, as a failed load would.
          if (task->GetState() != URLSchemeTask::State::Finished) return false;
          sink.done();
          return true;
        }
        return sink.write(piece->data(), piece->size());
      },
      [this, task](bool success) {
        if (!success) stop(task);
      });
  if (contentType.empty()) res.headers.erase("Content-Type");
}

void BrowserBridge::serveHost(const httplib::Request& req, httplib::Response& res) {
  const std::string path = req.path.substr(kHostPrefix.size());
  res.set_header("Cache-Control", "no-store");
  if (path == "bridge.js") return res.set_content(bridgeScript(), "text/javascript");
  // A reply that never enters the back end: the floor under every request of the page.
  if (path == "ping") return res.set_content("pong", "text/plain");

  const std::optional<uint64_t> page = decimal(req.get_param_value("page"));
  if (!page) {
    res.status = 400;
    return res.set_content("missing or bad page number", "text/plain");
  }
  if (path == "scripts" && req.method == "GET") {
    const std::optional<uint64_t> from = decimal(req.get_param_value("from"));
    if (!from) {
      res.status = 400;
      return res.set_content("missing or bad script index", "text/plain");
    }
    std::optional<std::vector<std::string>> scripts = relay_.Scripts(*page, *from, kScriptsHeld);
    if (!scripts) {
      res.status = 410;
      return;
    }
    return res.set_content(base::json::Write(nlohmann::json(std::move(*scripts))), "application/json");
  }
  if (path == "message" && req.method == "POST") {
    std::optional<std::string> url = relay_.CurrentURL(*page);
    if (!url) {
      res.status = 410;
      return;
    }
    base::Result<base::JSON> body = base::json::Parse<base::JSON>(req.body);
    if (!body) {
      res.status = 400;
      return res.set_content(body.Err().Message(), "text/plain");
    }
    const bool posted = toolkit::Driver::OnMain([&] {
      toolkit::WebView* view = window_->View();
      return view != nullptr && toolkit::Driver::PostScriptMessage(*view, "external", std::move(*body),
                                                                   {.MainFrame = true, .RequestURL = *url});
    });
    res.status = posted ? 204 : 503;
    return;
  }
  if (path == "loaded" && req.method == "POST") {
    const bool current = toolkit::Driver::OnMain([&] {
      if (window_->View() == nullptr || !relay_.CurrentURL(*page)) return false;
      window_->Loaded();
      return true;
    });
    res.status = current ? 204 : 410;
    return;
  }
  res.status = 404;
  res.set_content("no such host endpoint", "text/plain");
}

int ServeWindow(const std::shared_ptr<RecordingPlatform>& platform, uint32_t windowID, std::string afterNavigation,
                std::string& why) {
  using toolkit::Driver;
  if (!Driver::WaitFor([] { return !Driver::MainThreadBlocked(); }, 30s)) {
    why = "the application's loop did not start";
    return 0;
  }
  std::shared_ptr<RecordingWindow> window;
  const bool shown = Driver::WaitFor(
      [&] {
        window = platform->For(windowID);
        return window && Driver::OnMain([&] { return window->WebView() != nullptr; });
      },
      30s);
  if (!shown) {
    why = "the window did not run";
    return 0;
  }
  return Serve(std::make_shared<RecordedPage>(window, std::move(afterNavigation)), why);
}

int Serve(std::shared_ptr<BridgedWindow> window, std::string& why) {
  // Lives as long as the process: its server threads use it until the end.
  auto* bridge = new BrowserBridge(std::move(window));
  const int port = bridge->Start();
  if (port == 0) why = "cannot listen on 127.0.0.1";
  return port;
}

}  // namespace tolvy::tests::browser

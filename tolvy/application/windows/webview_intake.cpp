#include "tolvy/application/windows/webview_intake.hpp"

#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/dispatch_queues.hpp"
#include "tolvy/application/runtime/page_origin.hpp"
#include "tolvy/application/runtime/transport_http.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/application/windows/window.hpp"
#include "tolvy/base/http/status.hpp"
#include "tolvy/base/quote.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/base/url.hpp"
#include "tolvy/internal/assetserver/assetserver.hpp"

namespace tolvy::application {
namespace {

namespace webview = internal::assetserver::webview;

constexpr std::string_view kTolvyMessagePrefix = "tolvy:";

bool hasNonEmptyValue(const base::http::Header& header, std::string_view key) {
  for (const std::string& value : header.Values(key)) {
    if (!value.empty()) return true;
  }
  return false;
}

// The web view is not left waiting for a window that is gone.
void answerWindowNotOpen(webview::TaskHandle task) {
  std::shared_ptr<webview::Request> req = webview::NewRequest(task);
  base::http::Error(req->Response(), "window not found", base::http::kStatusNotFound);
  (void)req->Close();
}

}  // namespace

base::Result<base::http::Header> webViewAssetRequest::Header() {
  base::Result<base::http::Header> wrapped = Request->Header();
  if (!wrapped) return wrapped.Err();
  // The wrapped request hands out a copy, so its own headers stay as the page sent them.
  base::http::Header header = std::move(*wrapped);
  header.Set("x-tolvy-window-id", std::to_string(windowId));
  if (!hasNonEmptyValue(header, "x-tolvy-window-name") && !windowName.empty()) {
    header.Set("x-tolvy-window-name", windowName);
  }
  return header;
}

void processMessage(uint32_t windowID, std::string_view message, std::string_view origin, bool isMainFrame) {
  auto info = std::make_shared<OriginInfo>(OriginInfo{.Origin = std::string(origin), .IsMainFrame = isMainFrame});
  windowMessageBuffer().Send(std::make_shared<windowMessage>(
      windowMessage{.windowId = windowID, .message = std::string(message), .originInfo = std::move(info)}));
}

namespace {

// The requests not yet closed, by their task, so that a stop reaches the request.
struct openTasks {
  std::mutex mu;
  std::unordered_map<webview::TaskHandle, std::weak_ptr<webViewAssetRequest>> byTask;
};

openTasks& theOpenTasks() {
  static auto* tasks = new openTasks;  // never destroyed: requests may close until the process ends
  return *tasks;
}

}  // namespace

void webViewAssetRequest::forget() {
  if (task_ == nullptr) return;
  openTasks& open = theOpenTasks();
  std::lock_guard lock(open.mu);
  open.byTask.erase(std::exchange(task_, nullptr));
}

base::Error webViewAssetRequest::Close() {
  forget();
  return Request->Close();
}

void processURLRequest(uint32_t windowID, webview::TaskHandle task) {
  App* app = globalApplication();
  std::shared_ptr<Window> window = app != nullptr ? app->Window.GetByID(windowID) : nullptr;
  if (!window) {
    if (app != nullptr) app->debug("could not find window with id", "windowID", windowID);
    answerWindowNotOpen(task);
    return;
  }
  auto request = std::make_shared<webViewAssetRequest>(webview::NewRequest(task), windowID, window->Name());
  request->task_ = task;
  {
    openTasks& open = theOpenTasks();
    std::lock_guard lock(open.mu);
    open.byTask[task] = request;
  }
  webviewRequests().Send(std::move(request));
  kickRequestLoop();
}

void requestStopped(webview::TaskHandle task) {
  std::shared_ptr<webViewAssetRequest> request;
  {
    openTasks& open = theOpenTasks();
    std::lock_guard lock(open.mu);
    if (auto it = open.byTask.find(task); it != open.byTask.end()) request = it->second.lock();
  }
  if (request) request->stop_.request_stop();
}

// A runtime request of a page the application did not give the window: refused before it reaches the
// endpoint, with a warning naming the sender. Other requests of such a page are served (the application's
// assets are what any page may load).
bool App::refuseForeignRuntimeRequest(webViewAssetRequest& request) {
  base::Result<std::string> url = request.URL();
  base::Result<base::URL> parsed = url ? base::ParseURL(*url) : base::Result<base::URL>(url.Err());
  if (!parsed || parsed->Path != kRuntimeEndpoint) return false;
  // Read where the engine keeps the fields: the request's header is made once, for the handler.
  SenderFields fields;
  request.ForEachHeaderField([&](std::string_view name, std::string_view value) { fields.Note(name, value); });
  if (fromPrivateOrigin(fields)) return false;
  const std::string_view sender = senderOf(fields);
  const std::string text = base::Sprintf(
      "runtime request refused: it comes from %s, not from a page of the application",
      sender.empty() ? std::string("a page that names no origin")
                     : "a page of another origin (" + std::string(sender) + ")");
  warning("WebviewWindow #%d: %s", request.windowId, text);
  base::http::Error(request.Response(), text, base::http::kStatusForbidden);
  return true;
}

void App::handleWebViewRequest(std::shared_ptr<webViewAssetRequest> request) {
  if (refuseForeignRuntimeRequest(*request)) {
    (void)request->Close();
    return;
  }
  const bool tracing = Logger && Logger->Enabled(base::slog::Level::Debug);
  std::string url;
  if (tracing) {
    base::Result<std::string> text = request->URL();
    url = text ? *text : std::string();
    debug("handleWebViewRequest: Processing request", "url", url);
  }
  assets_->ServeWebViewRequest(request);
  if (tracing) debug("handleWebViewRequest: Request processing complete", "url", url);
}

void App::handleWindowMessage(std::shared_ptr<windowMessage> message) {
  std::shared_ptr<application::Window> window;
  std::vector<uint32_t> ids;
  const bool tracing = Logger && Logger->Enabled(base::slog::Level::Debug);
  {
    std::shared_lock lock(windowsLock_);
    if (auto it = windows_.find(message->windowId); it != windows_.end()) window = it->second;
    if (tracing) {
      ids.reserve(windows_.size());
      for (const auto& entry : windows_) ids.push_back(entry.first);
    }
  }
  if (tracing) debug("handleWindowMessage: Looking for window", "windowId", message->windowId, "availableIDs", ids);
  if (!window) {
    warning("WebviewWindow #%d not found", message->windowId);
    return;
  }
  if (message->message.starts_with(kTolvyMessagePrefix)) {
    // The runtime's own messages are taken only from the pages the application gave the window; the raw
    // handler below still gets every other message with its origin.
    if (!fromApplicationPage(message->originInfo->Origin)) {
      warning("WebviewWindow #%d: a page of another origin (%s) posted the runtime message %s; it was refused",
              message->windowId, message->originInfo->Origin, base::GoQuote(message->message.substr(0, 64)));
      return;
    }
    if (tracing) debug("handleWindowMessage: Processing tolvy message", "message", message->message);
    // Nothing waits for a page's message to be handled: a window of this system does not hold the task
    // while the main thread does its part.
    if (auto* webview = dynamic_cast<WebviewWindow*>(window.get())) {
      webview->handlePageMessage(message->message);
    } else {
      window->HandleMessage(message->message);
    }
    return;
  }
  if (options_.RawMessageHandler) options_.RawMessageHandler(window, message->message, *message->originInfo);
}

}  // namespace tolvy::application

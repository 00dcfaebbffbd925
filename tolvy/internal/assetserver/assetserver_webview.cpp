// Requests of the web view: a scheme task becomes an HTTP request for the chain, and the reply streams back
// through the task.
#include <atomic>
#include <charconv>
#include <exception>
#include <optional>

#include "tolvy/base/defer.hpp"
#include "tolvy/base/http/abort.hpp"
#include "tolvy/base/panic.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/internal/assetserver/assetserver.hpp"
#include "tolvy/internal/assetserver/content_type_sniffer.hpp"
#include "tolvy/internal/assetserver/webview/webview.hpp"

namespace tolvy::internal::assetserver {
namespace {

// The peer of every web-view request: an address reserved for documentation.
constexpr std::string_view kWebViewRemoteAddr = "192.0.2.1:1234";

std::optional<int64_t> parseContentLength(std::string_view text) {
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

}  // namespace

// One web-view request's reply and what ends it: its return from the chain, or a late answer's Done.
struct webViewReply final : public LateReply, public std::enable_shared_from_this<webViewReply> {
  webViewReply(std::shared_ptr<webview::Request> req, std::shared_ptr<base::slog::Logger> logger)
      : req(std::move(req)), logger(std::move(logger)) {}
  ~webViewReply() override { Done(); }

  base::http::ResponseWriter& Writer() override { return req->Response(); }
  std::stop_token Stopped() override { return req->Stopped(); }
  // Every way out finishes the reply; a reply without a status goes out as 501.
  void Done() override {
    if (done.exchange(true)) return;
    onStop.reset();
    if (cancel) cancel();
    if (body) (void)body->Close();
    webview::ResponseWriter& rw = req->Response();
    if (rw.Code() == 0) {
      // A reply without a status goes out as 501, typed like any reply: as empty content sniffs.
      contentTypeSniffer sniffer(rw);
      sniffer.WriteHeader(base::http::kStatusNotImplemented);
      if (base::Result<size_t> sent = sniffer.complete(); !sent) {
        logger->Error("Error writing response data.", "uri", uri, "error", sent.Err());
      }
    }
    if (base::Error err = rw.Finish()) logger->Error("Error finishing request.", "uri", uri, "error", err);
    if (base::Error err = req->Close()) logger->Error("Unable to call close for request for uri.", "uri", uri);
  }

  const std::shared_ptr<webview::Request> req;
  const std::shared_ptr<base::slog::Logger> logger;
  std::string uri = "unknown";
  base::CancelFunc cancel;
  std::shared_ptr<base::http::Body> body;
  // A request the web view stops has its context cancelled.
  std::optional<std::stop_callback<base::CancelFunc>> onStop;
  std::atomic<bool> taken{false};
  std::atomic<bool> done{false};
};

namespace {

// The reply of the request the chain serves on this thread. A handler runs on the thread that serves its
// request, so this is how AnswerLater finds the reply without a context value per request.
thread_local webViewReply* serving = nullptr;

}  // namespace

std::shared_ptr<LateReply> AnswerLater() {
  if (serving == nullptr || serving->taken.exchange(true)) return nullptr;
  return serving->shared_from_this();
}

void AssetServer::ServeWebViewRequest(const std::shared_ptr<webview::Request>& req) {
  auto reply = std::make_shared<webViewReply>(req, options_.Logger);
  processWebViewRequest(reply);
  // A reply a handler took ends when it is answered.
  if (!reply->taken.load()) reply->Done();
}

void AssetServer::processWebViewRequest(const std::shared_ptr<webViewReply>& reply) {
  webview::Request& req = *reply->req;
  webview::ResponseWriter& rw = req.Response();
  std::string& uri = reply->uri;

  base::Result<std::string> url = req.URL();
  if (!url) {
    webViewRequestError(uri, rw, base::Errorf("URL: %w", url.Err()));
    return;
  }
  uri = std::move(*url);
  base::Result<std::string> method = req.Method();
  if (!method) {
    webViewRequestError(uri, rw, base::Errorf("HTTP-Method: %w", method.Err()));
    return;
  }
  base::Result<base::http::Header> header = req.Header();
  if (!header) {
    webViewRequestError(uri, rw, base::Errorf("HTTP-Header: %w", header.Err()));
    return;
  }
  base::Result<std::shared_ptr<base::http::Body>> requestBody = req.Body();
  if (!requestBody) {
    webViewRequestError(uri, rw, base::Errorf("HTTP-Body: %w", requestBody.Err()));
    return;
  }
  reply->body = *requestBody;

  auto [ctx, cancelRequest] = base::WithCancel(base::Background());
  reply->cancel = cancelRequest;
  // A request the web view stops has its context cancelled (the bound method of a call is not: its
  // context does not follow the request's).
  reply->onStop.emplace(req.Stopped(), cancelRequest);
  base::Result<base::http::Request> built = base::http::NewRequest(ctx, *method, uri, reply->body);
  if (!built) {
    webViewRequestError(uri, rw, base::Errorf("HTTP-Request: %w", built.Err()));
    return;
  }
  base::http::Request& r = *built;
  // The handlers see path and query only, as a server would.
  r.URL.Scheme.clear();
  r.URL.Host.clear();
  r.URL.Fragment.clear();
  r.URL.RawFragment.clear();
  if (r.RequestURI.empty()) r.RequestURI = r.URL.String();
  r.Header = std::move(*header);
  if (r.RemoteAddr.empty()) r.RemoteAddr = kWebViewRemoteAddr;
  if (r.ContentLength > 0) {
    r.Header.Set("Content-Length", std::to_string(r.ContentLength));
  } else if (auto length = parseContentLength(r.Header.Get("Content-Length"))) {
    r.ContentLength = *length;
  }
  if (const std::string& host = r.Header.Get("Host"); !host.empty()) r.Host = host;

  webViewReply* const outer = std::exchange(serving, reply.get());
  base::Defer restore([&] { serving = outer; });
  try {
    ServeHTTP(rw, r);
  } catch (...) {
    // A fault in a handler ends this request only: answered 500 when no status went out yet, and logged.
    // A reply a handler took is its own to answer, also after a fault.
    if (reply->taken.load()) return;
    base::Error err = base::PanicValue(std::current_exception());
    if (rw.Code() == 0) {
      webViewRequestError(uri, rw, err);
    } else {
      // The status went out: the page sees the load fail rather than a cut reply that looks whole.
      if (!base::Is(err, base::http::ErrAbortHandler())) {
        options_.Logger->Error("Error processing request (HttpResponse=500)", "details", uri, "error", err);
      }
      base::http::Abort(rw, err);
    }
  }
}

void AssetServer::webViewRequestError(std::string uri, base::http::ResponseWriter& w, const base::Error& err) const {
  if (base::Result<base::URL> parsed = base::ParseRequestURI(uri)) {
    const std::string prefix = parsed->Scheme + "://" + parsed->Host;
    if (size_t at = uri.find(prefix); at != std::string::npos) uri.erase(at, prefix.size());
  }
  options_.Logger->Error("Error processing request (HttpResponse=500)", "details", uri, "error", err);
  base::http::Error(w, err.Message(), base::http::kStatusInternalServerError);
}

}  // namespace tolvy::internal::assetserver

// Requests of the web view: a scheme task becomes an HTTP request for the chain, and the reply streams back
// through the task.
#include <charconv>
#include <exception>
#include <optional>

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

void AssetServer::ServeWebViewRequest(const std::shared_ptr<webview::Request>& req) {
  const std::string uri = processWebViewRequest(*req);
  if (base::Error err = req->Close()) options_.Logger->Error("Unable to call close for request for uri.", "uri", uri);
}

std::string AssetServer::processWebViewRequest(webview::Request& req) {
  webview::ResponseWriter& rw = req.Response();
  std::string uri = "unknown";
  base::CancelFunc cancel;
  std::shared_ptr<base::http::Body> body;
  // Every way out finishes the reply; a reply without a status goes out as 501.
  auto finish = [&] {
    if (cancel) cancel();
    if (body) (void)body->Close();
    if (rw.Code() == 0) {
      // A reply without a status goes out as 501, typed like any reply: as empty content sniffs.
      contentTypeSniffer sniffer(rw);
      sniffer.WriteHeader(base::http::kStatusNotImplemented);
      if (base::Result<size_t> sent = sniffer.complete(); !sent) {
        options_.Logger->Error("Error writing response data.", "uri", uri, "error", sent.Err());
      }
    }
    if (base::Error err = rw.Finish()) options_.Logger->Error("Error finishing request.", "uri", uri, "error", err);
    return std::move(uri);  // the last use of it on every way out
  };

  base::Result<std::string> url = req.URL();
  if (!url) {
    webViewRequestError(uri, rw, base::Errorf("URL: %w", url.Err()));
    return finish();
  }
  uri = std::move(*url);
  base::Result<std::string> method = req.Method();
  if (!method) {
    webViewRequestError(uri, rw, base::Errorf("HTTP-Method: %w", method.Err()));
    return finish();
  }
  base::Result<base::http::Header> header = req.Header();
  if (!header) {
    webViewRequestError(uri, rw, base::Errorf("HTTP-Header: %w", header.Err()));
    return finish();
  }
  base::Result<std::shared_ptr<base::http::Body>> requestBody = req.Body();
  if (!requestBody) {
    webViewRequestError(uri, rw, base::Errorf("HTTP-Body: %w", requestBody.Err()));
    return finish();
  }
  body = *requestBody;

  auto [ctx, cancelRequest] = base::WithCancel(base::Background());
  cancel = cancelRequest;
  // A request the web view stops has its context cancelled (the bound method of a call is not: its
  // context does not follow the request's).
  std::optional<std::stop_callback<base::CancelFunc>> onStop;
  onStop.emplace(req.Stopped(), cancel);
  base::Result<base::http::Request> built = base::http::NewRequest(ctx, *method, uri, body);
  if (!built) {
    webViewRequestError(uri, rw, base::Errorf("HTTP-Request: %w", built.Err()));
    return finish();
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

  try {
    ServeHTTP(rw, r);
  } catch (...) {
    // A fault in a handler ends this request only: answered 500 when no status went out yet, and logged.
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
  return finish();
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

// The in-process server behind the private scheme: every request of a page passes its middleware chain,
// then its router sends the request to a service's handler or to the application's asset handler.
#pragma once

#include <memory>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "tolvy/base/error.hpp"
#include "tolvy/base/http/handler.hpp"
#include "tolvy/base/result.hpp"
#include "tolvy/base/slog/logger.hpp"

namespace tolvy::internal::assetserver {

namespace webview {
class Request;
}
struct webViewReply;

struct Options {
  // The application's asset handler; unset answers 404.
  base::http::HandlerPtr Handler;
  // Wraps the router, outermost; unset leaves the router bare.
  base::http::Middleware Middleware;
  // Receives every record of the server and of handlers that log through the request's context; unset
  // discards them.
  std::shared_ptr<base::slog::Logger> Logger;

  // Nothing in the runtime calls this: without a handler the server still answers (404 and the built-in
  // index page).
  base::Error Validate() const;
};

// The reply of a web-view request whose handler answers it after returning (AnswerLater): the handler's
// thread goes back to the pool while the answer is pending.
class LateReply {
 public:
  virtual ~LateReply() = default;
  // The reply's writer, for one thread at a time: the one that answers.
  virtual base::http::ResponseWriter& Writer() = 0;
  // Fires when the web view stops the request (the page went away).
  virtual std::stop_token Stopped() = 0;
  // Completes the reply as the handler's return would have (501 when no status was given) and releases the
  // web view's task. Only the first call counts; a reply dropped without it is completed then.
  virtual void Done() = 0;
};

// Takes the reply of the web-view request that the calling thread's handler serves (ServeWebViewRequest)
// out of the handler's return: the handler may return at once and answer through the reply later, from
// any thread. Null when the thread serves no such request (a plain HTTP request) or its reply was taken.
std::shared_ptr<LateReply> AnswerLater();

// The middleware that applies the list with the first element outermost: m1(m2(...mn(h))). An unset
// element passes the handler through.
base::http::Middleware ChainMiddleware(std::vector<base::http::Middleware> middleware);

class AssetServer final : public base::http::Handler {
 public:
  // Serves one request; called concurrently. Writes the debug record "Asset Request:" for it.
  void ServeHTTP(base::http::ResponseWriter& w, base::http::Request& r) override;
  // Requests whose path starts with route (plain text prefix) go to handler with the route cut from the
  // front of their path; the first matching route in attachment order wins.
  void AttachServiceHandler(std::string route, base::http::HandlerPtr handler);
  // Serves a request of the web view as an HTTP request through the chain and closes it, on the caller's
  // task (the request intake gives every request a task of its own); returns once the reply is complete and
  // the web view's task released, or once a handler took the reply to answer it later (AnswerLater). A
  // failure to read the request, or an exception escaping the chain, is answered 500 and logged; nothing
  // leaves this call.
  void ServeWebViewRequest(const std::shared_ptr<webview::Request>& req);
  // The info record "AssetServer Info:" describing the set-up.
  void LogDetails() const;

  AssetServer(const AssetServer&) = delete;
  AssetServer& operator=(const AssetServer&) = delete;

 private:
  friend base::Result<std::shared_ptr<AssetServer>> NewAssetServer(Options options);
  explicit AssetServer(Options options);

  struct service {
    std::string Route;
    base::http::HandlerPtr Handler;
  };

  void serveHTTP(base::http::ResponseWriter& rw, base::http::Request& req, base::http::Handler& userHandler);
  // Serves the reply's request through the chain; the caller finishes the reply unless a handler took it.
  void processWebViewRequest(const std::shared_ptr<webViewReply>& reply);
  void webViewRequestError(std::string uri, base::http::ResponseWriter& w, const base::Error& err) const;
  void writeBlob(base::http::ResponseWriter& w, std::string_view name, std::string_view blob) const;
  // Logs msg with the pairs and the error, and answers 500 without a body.
  template <typename... Args>
  void serveError(base::http::ResponseWriter& w, const base::Error& err, std::string_view msg,
                  const Args&... args) const {
    options_.Logger->Error(msg, args..., "error", err);
    w.WriteHeader(base::http::kStatusInternalServerError);
  }

  Options options_;
  base::http::HandlerPtr userHandler_;
  base::http::HandlerPtr handler_;
  // Routes are attached while the application starts and read by every request after that.
  mutable std::shared_mutex servicesLock_;
  std::vector<service> services_;
};

// Builds the server; the error is for future checks and is never set today.
base::Result<std::shared_ptr<AssetServer>> NewAssetServer(Options options);

// A complete 200 reply of blob: "Content-Length", and "Content-Type" from filename and the content unless
// the reply has one. Returns the error of writing the body.
base::Error ServeFile(base::http::ResponseWriter& w, std::string_view filename, std::string_view blob);

}  // namespace tolvy::internal::assetserver

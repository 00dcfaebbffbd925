// A request of the web view for a URL of the private scheme, and the writer of its reply. The asset server
// serves such a request as an ordinary HTTP request (AssetServer::ServeWebViewRequest).
#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "tolvy/base/error.hpp"
#include "tolvy/base/http/body.hpp"
#include "tolvy/base/http/handler.hpp"
#include "tolvy/base/http/header.hpp"
#include "tolvy/base/result.hpp"

namespace tolvy::internal::assetserver::webview {

// The reply: the HTTP writer's operations plus the status and the end of the reply. Belongs to one request
// and one thread at a time.
class ResponseWriter : public base::http::ResponseWriter {
 public:
  // The status most recently passed to WriteHeader, also one that came too late to be sent.
  virtual int Code() = 0;
  // Completes the reply (as 501 when no status was given). Only the first call counts.
  virtual base::Error Finish() = 0;
};

class Request {
 public:
  virtual ~Request() = default;
  // The request body; null when the request has none.
  virtual base::Result<std::shared_ptr<base::http::Body>> Body() = 0;
  // Closes the body, finishes the reply and lets the web view's task go. Nothing may be used afterwards.
  virtual base::Error Close() = 0;
  // A copy of the header, its own to change.
  virtual base::Result<base::http::Header> Header() = 0;
  // Each header field as the page sent it, copying none, a repeated name once per value. The views stay
  // valid while the request is open.
  virtual void ForEachHeaderField(const std::function<void(std::string_view name, std::string_view value)>& f) = 0;
  virtual base::Result<std::string> Method() = 0;
  virtual ResponseWriter& Response() = 0;
  virtual base::Result<std::string> URL() = 0;
  // Fires when the web view stops the request before its reply is complete (the page went away); the
  // request's context is then cancelled. Never, for a request that is not told of its stop.
  virtual std::stop_token Stopped() { return {}; }
};

// The opaque handle of a web view's scheme task, as the native scheme handler hands it over.
using TaskHandle = void*;

// A request over the native task, which it retains until closed. Dropping the last reference without
// Close closes it, so every task is released exactly once.
std::shared_ptr<Request> NewRequest(TaskHandle task);

// "request has been stopped": the web view stopped the task before the reply was complete.
const base::Error& ErrRequestStopped();
// "response has been finished": a write after Finish.
const base::Error& ErrResponseFinished();
// "http: wrote more than the declared Content-Length": a write past the length the reply declared.
const base::Error& ErrContentLength();
// "io: read/write on closed pipe": a body read after the body stream was closed.
const base::Error& ErrClosedPipe();

}  // namespace tolvy::internal::assetserver::webview

// The handler model: a handler answers a request by writing to a response writer; middleware wraps a
// handler in another.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "tolvy/base/http/header.hpp"
#include "tolvy/base/http/request.hpp"
#include "tolvy/base/http/status.hpp"
#include "tolvy/base/result.hpp"

namespace tolvy::base::http {

// Where a handler writes its reply. Headers are changed through Header() until the status goes out; the
// first Write without a status sends 200 first. A writer belongs to one request and one thread at a time.
// A writer does not sniff a missing Content-Type on its own: wrappers that want that call
// DetectContentType themselves (see sniff.hpp).
class ResponseWriter {
 public:
  virtual ~ResponseWriter() = default;
  virtual http::Header& Header() = 0;
  // Writes body bytes; the count is all of data unless there is an error.
  virtual Result<size_t> Write(std::string_view data) = 0;
  // Sends the status and the headers; only the first call counts.
  virtual void WriteHeader(int status) = 0;
};

// Implemented by writers that can push buffered bytes to the client now (streamed replies). Found at run
// time: use Flush(w) below rather than casting by hand.
class Flusher {
 public:
  virtual ~Flusher() = default;
  virtual void Flush() = 0;
};

// Flushes w when it supports flushing; false when it does not.
bool Flush(ResponseWriter& w);

class Handler {
 public:
  virtual ~Handler() = default;
  // Called concurrently for different requests.
  virtual void ServeHTTP(ResponseWriter& w, Request& r) = 0;
};

// Handlers are shared: the chain is built once and then only read while requests run.
using HandlerPtr = std::shared_ptr<Handler>;
using HandlerFn = std::function<void(ResponseWriter&, Request&)>;

// A handler that calls fn.
HandlerPtr HandlerFunc(HandlerFn fn);

// A function from the next handler to a handler that wraps it.
using Middleware = std::function<HandlerPtr(HandlerPtr next)>;

// Replies with code and text plus a line feed as plain text: sets "Content-Type: text/plain;
// charset=utf-8" and "X-Content-Type-Options: nosniff", drops any "Content-Length". Headers meant for the
// body that was not written are the caller's to remove.
void Error(ResponseWriter& w, std::string_view text, int code);
// Error(w, "404 page not found", 404).
void NotFound(ResponseWriter& w, Request& r);
// A handler that answers every request with NotFound.
HandlerPtr NotFoundHandler();

}  // namespace tolvy::base::http

/*
 * Adapts plain functions into shared handlers, finds flushing at run time, and writes plain-text
 * error replies, with one 404 handler built once and shared.
 */
#include "tolvy/base/http/handler.hpp"

#include <string>

namespace tolvy::base::http {
namespace {

class funcHandler final : public Handler {
 public:
  explicit funcHandler(HandlerFn fn) : fn_(std::move(fn)) {}
  void ServeHTTP(ResponseWriter& w, Request& r) override { fn_(w, r); }

 private:
  HandlerFn fn_;
};

}  // namespace

bool Flush(ResponseWriter& w) {
  auto* flusher = dynamic_cast<Flusher*>(&w);
  if (!flusher) return false;
  flusher->Flush();
  return true;
}

HandlerPtr HandlerFunc(HandlerFn fn) { return std::make_shared<funcHandler>(std::move(fn)); }

// The header edits come before WriteHeader because headers changed after the status goes out are
// not sent.
void Error(ResponseWriter& w, std::string_view text, int code) {
  http::Header& h = w.Header();
  h.Del("Content-Length");
  h.Set("Content-Type", "text/plain; charset=utf-8");
  h.Set("X-Content-Type-Options", "nosniff");
  w.WriteHeader(code);
  std::string body;
  body.reserve(text.size() + 1);
  body += text;
  body += '\n';
  (void)w.Write(body);
}

void NotFound(ResponseWriter& w, Request&) { Error(w, "404 page not found", kStatusNotFound); }

HandlerPtr NotFoundHandler() {
  // Built once and never destroyed, so every call returns the same handler.
  static const auto* handler = new HandlerPtr(HandlerFunc(NotFound));
  return *handler;
}

}  // namespace tolvy::base::http

// A response writer that lets another handler answer when the first one says "not found".
#pragma once

#include <optional>

#include "tolvy/base/http/handler.hpp"

namespace tolvy::internal::assetserver {

// The handler writing through it edits a private copy of the headers until it sends a status, so that
// what it set for a 404 does not leak into the fallback's reply. On 404 the fallback serves the same
// request on the wrapped writer, and the first handler's body is swallowed. Belongs to one request.
class fallbackResponseWriter final : public base::http::ResponseWriter, public base::http::Flusher {
 public:
  fallbackResponseWriter(base::http::ResponseWriter& rw, base::http::Request& req, base::http::Handler& fallback)
      : rw_(rw), req_(req), fallback_(fallback) {}

  base::http::Header& Header() override;
  base::Result<size_t> Write(std::string_view data) override;
  void WriteHeader(int status) override;
  void Flush() override { base::http::Flush(rw_); }

  base::http::ResponseWriter& Unwrap() const noexcept { return rw_; }

 private:
  base::http::ResponseWriter& rw_;
  base::http::Request& req_;
  base::http::Handler& fallback_;
  std::optional<base::http::Header> copy_;
  // The map the handler edits: copy_ until a status other than 404 went out, then rw_'s own.
  base::http::Header* header_ = nullptr;
  bool headerWritten_ = false;
  bool complete_ = false;
};

}  // namespace tolvy::internal::assetserver

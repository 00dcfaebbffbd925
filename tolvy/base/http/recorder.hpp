// A response writer that records what a handler did, for tests.
#pragma once

#include <string>
#include <string_view>

#include "tolvy/base/http/handler.hpp"

namespace tolvy::base::http {

// Records the status, headers and body exactly as written: it sniffs nothing and adds no header, so a test
// sees only what the code under test produced.
class ResponseRecorder final : public ResponseWriter, public Flusher {
 public:
  http::Header& Header() override { return header_; }
  Result<size_t> Write(std::string_view data) override;
  void WriteHeader(int status) override;
  void Flush() override;

  // The status sent; 200 when a body was written or a flush happened without one, 0 before anything.
  int Code() const noexcept { return code_; }
  bool WroteHeader() const noexcept { return wroteHeader_; }
  // The headers as they were when the status went out (later changes do not reach a client); the live
  // header map while no status has been sent.
  const http::Header& SentHeader() const noexcept { return wroteHeader_ ? sent_ : header_; }
  const std::string& Body() const noexcept { return body_; }
  bool Flushed() const noexcept { return flushed_; }
  // Number of WriteHeader calls, including the ones that did not count.
  int WriteHeaderCalls() const noexcept { return writeHeaderCalls_; }

 private:
  http::Header header_;
  http::Header sent_;
  std::string body_;
  int code_ = 0;
  int writeHeaderCalls_ = 0;
  bool wroteHeader_ = false;
  bool flushed_ = false;
};

}  // namespace tolvy::base::http

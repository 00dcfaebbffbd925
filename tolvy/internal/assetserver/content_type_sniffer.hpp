// A response writer that fills in a missing "Content-Type" from the first bytes of the body.
#pragma once

#include <string>

#include "tolvy/base/http/handler.hpp"
#include "tolvy/base/http/sniff.hpp"

namespace tolvy::internal::assetserver {

// Holds back the status and up to 512 bytes of body while the reply has no "Content-Type", then sends the
// status with the sniffed type. A reply that sets its type before the status passes straight through.
// Belongs to one request; complete() must run when the handler is done.
class contentTypeSniffer final : public base::http::ResponseWriter, public base::http::Flusher {
 public:
  explicit contentTypeSniffer(base::http::ResponseWriter& rw) : rw_(rw) {}

  base::http::Header& Header() override { return rw_.Header(); }
  base::Result<size_t> Write(std::string_view data) override;
  void WriteHeader(int status) override;
  // Sends what is held back, so that a streamed reply without a type is not stalled, then flushes rw.
  void Flush() override;

  base::http::ResponseWriter& Unwrap() const noexcept { return rw_; }
  // The status chosen, 0 when none was.
  int status() const noexcept { return status_; }
  // Sends the held-back status and bytes; returns the result of writing the bytes.
  base::Result<size_t> complete();

 private:
  void sendHeader(std::string_view sniffFrom);

  base::http::ResponseWriter& rw_;
  std::string prefix_;
  int status_ = 0;
  bool headerCommitted_ = false;
  bool headerWritten_ = false;
};

}  // namespace tolvy::internal::assetserver

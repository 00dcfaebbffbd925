/*
 * WriteHeader only records the status, and sends it at once only when a Content-Type is already
 * set. Until then, Write gathers body bytes in prefix_ up to kSniffLen. When prefix_ fills, or
 * when complete() or Flush() runs, the header goes out with a type that DetectContentType picks
 * from those bytes, followed by the bytes themselves.
 */
#include "tolvy/internal/assetserver/content_type_sniffer.hpp"

#include <algorithm>

namespace tolvy::internal::assetserver {

using base::http::kSniffLen;

void contentTypeSniffer::WriteHeader(int status) {
  if (headerCommitted_) return;
  headerCommitted_ = true;
  status_ = status;
  if (rw_.Header().Has("Content-Type")) sendHeader({});
}

void contentTypeSniffer::sendHeader(std::string_view sniffFrom) {
  base::http::Header& header = rw_.Header();
  if (!header.Has("Content-Type")) header.Set("Content-Type", std::string(base::http::DetectContentType(sniffFrom)));
  headerWritten_ = true;
  rw_.WriteHeader(status_);
}

base::Result<size_t> contentTypeSniffer::Write(std::string_view data) {
  if (!headerCommitted_) WriteHeader(base::http::kStatusOK);
  if (headerWritten_) return rw_.Write(data);
  if (prefix_.empty() && data.size() >= kSniffLen) {
    // A first write that fills the sniff window is judged and sent as it is, without a copy.
    sendHeader(data);
    return rw_.Write(data);
  }
  const size_t take = std::min(kSniffLen - prefix_.size(), data.size());
  prefix_.append(data.substr(0, take));
  // A short write reports all its bytes as written, though none has reached rw yet.
  if (prefix_.size() < kSniffLen) return data.size();
  if (base::Result<size_t> sent = complete(); !sent) return sent.Err();
  if (take == data.size()) return data.size();
  base::Result<size_t> rest = rw_.Write(data.substr(take));
  if (!rest) return rest.Err();
  // For example, with 500 bytes held and a window of 512, a 100-byte write takes 12, sends the 512
  // held bytes, then writes the other 88 and returns 12 plus what rw took.
  return take + *rest;
}

base::Result<size_t> contentTypeSniffer::complete() {
  if (headerCommitted_ && !headerWritten_) sendHeader(prefix_);
  if (!headerWritten_ || prefix_.empty()) return size_t{0};
  base::Result<size_t> sent = rw_.Write(prefix_);
  prefix_.clear();
  return sent;
}

void contentTypeSniffer::Flush() {
  (void)complete();
  base::http::Flush(rw_);
}

}  // namespace tolvy::internal::assetserver

/*
 * Header hands the first handler a lazily made clone of the wrapped writer's headers. On 404,
 * WriteHeader passes the same request to the fallback and marks the reply complete so later writes
 * are dropped; on any other status the copy is applied and the status sent. Write sends 200 first
 * if no status went out.
 */
#include "tolvy/internal/assetserver/fallback_response_writer.hpp"

namespace tolvy::internal::assetserver {

base::http::Header& fallbackResponseWriter::Header() {
  if (header_ == nullptr) {
    copy_ = rw_.Header().Clone();
    header_ = &*copy_;
  }
  return *header_;
}

void fallbackResponseWriter::WriteHeader(int status) {
  if (headerWritten_) return;
  headerWritten_ = true;
  if (status == base::http::kStatusNotFound) {
    (void)Header();
    complete_ = true;
    fallback_.ServeHTTP(rw_, req_);
    return;
  }
  if (copy_) {
    base::http::Header& target = rw_.Header();
    for (const auto& [key, values] : *copy_) target.SetValues(key, values);
  }
  header_ = &rw_.Header();
  rw_.WriteHeader(status);
}

base::Result<size_t> fallbackResponseWriter::Write(std::string_view data) {
  if (complete_) return data.size();
  if (!headerWritten_) WriteHeader(base::http::kStatusOK);
  return rw_.Write(data);
}

}  // namespace tolvy::internal::assetserver

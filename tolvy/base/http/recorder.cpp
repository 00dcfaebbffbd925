/*
 * Records a handler's reply: the first WriteHeader fixes the status and snapshots the headers,
 * later calls are only counted, and Write or Flush first send an implicit 200.
 */
#include "tolvy/base/http/recorder.hpp"

namespace tolvy::base::http {

Result<size_t> ResponseRecorder::Write(std::string_view data) {
  if (!wroteHeader_) WriteHeader(kStatusOK);
  body_.append(data);
  return data.size();
}

void ResponseRecorder::WriteHeader(int status) {
  ++writeHeaderCalls_;
  if (wroteHeader_) return;
  wroteHeader_ = true;
  code_ = status;
  sent_ = header_;
}

void ResponseRecorder::Flush() {
  if (!wroteHeader_) WriteHeader(kStatusOK);
  flushed_ = true;
}

}  // namespace tolvy::base::http

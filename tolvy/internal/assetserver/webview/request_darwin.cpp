#include "tolvy/internal/assetserver/webview/request_darwin.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

#include "tolvy/base/http/status.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/internal/assetserver/webview/request_darwin_native.hpp"

namespace tolvy::internal::assetserver::webview {
namespace {

// Request body bytes shared with the native request: read in place, never copied into the body.
class sharedBytesBody final : public base::http::Body {
 public:
  explicit sharedBytesBody(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}
  base::Result<size_t> Read(char* buf, size_t n) override {
    const size_t count = std::min(n, bytes_->size() - offset_);
    std::memcpy(buf, bytes_->data() + offset_, count);
    offset_ += count;
    return count;
  }

 private:
  std::shared_ptr<const std::string> bytes_;
  size_t offset_ = 0;
};

// The body stream of the native request, read on the serving task while the page may still be writing.
class requestBodyStreamReader final : public base::http::Body {
 public:
  explicit requestBodyStreamReader(TaskHandle task) : task_(task) {}

  base::Result<size_t> Read(char* buf, size_t n) override {
    if (closed_.load()) return ErrClosedPipe();
    if (n == 0) return size_t{0};
    const long result = native::URLSchemeTaskRequestBodyStreamRead(task_, buf, n);
    if (result >= 0) return static_cast<size_t>(result);
    switch (result) {
      case -1:
        return base::NewError("body: stream error");
      case -2:
        return base::NewError("body: no stream defined");
      case -3:
        return ErrClosedPipe();
      default:
        return base::Errorf("body: unknown error %d", result);
    }
  }

  base::Error Close() override {
    if (!closed_.exchange(true)) native::URLSchemeTaskRequestBodyStreamClose(task_);
    return nullptr;
  }

 private:
  TaskHandle task_;
  std::atomic<bool> closed_{false};
};

}  // namespace

const base::Error& ErrRequestStopped() {
  static const auto* err = new base::Error(base::NewError("request has been stopped"));
  return *err;
}

const base::Error& ErrResponseFinished() {
  static const auto* err = new base::Error(base::NewError("response has been finished"));
  return *err;
}

const base::Error& ErrContentLength() {
  static const auto* err = new base::Error(base::NewError("http: wrote more than the declared Content-Length"));
  return *err;
}

const base::Error& ErrClosedPipe() {
  static const auto* err = new base::Error(base::NewError("io: read/write on closed pipe"));
  return *err;
}

std::shared_ptr<Request> NewRequest(TaskHandle task) {
  native::URLSchemeTaskRetain(task);
  return std::make_shared<requestFinalizer>(std::make_unique<request>(task));
}

base::Result<std::string> request::URL() { return native::URLSchemeTaskRequestURL(task_); }

base::Result<std::string> request::Method() { return native::URLSchemeTaskRequestMethod(task_); }

base::Result<base::http::Header> request::Header() {
  // Made from the native fields each time, straight into the header: one value per name, a repeated name's
  // values joined by ", " as HTTP allows.
  base::http::Header header;
  native::URLSchemeTaskRequestForEachHeader(task_, [&](std::string_view name, std::string_view value) {
    const std::vector<std::string>& values = header.Values(name);
    if (values.empty()) {
      header.Add(name, std::string(value));
      return;
    }
    const std::string& first = values.front();
    std::string joined;
    joined.reserve(first.size() + 2 + value.size());
    joined.append(first).append(", ").append(value);
    header.Set(name, std::move(joined));
  });
  return header;
}

void request::ForEachHeaderField(const std::function<void(std::string_view, std::string_view)>& f) {
  native::URLSchemeTaskRequestForEachHeader(task_, f);
}

base::Result<std::shared_ptr<base::http::Body>> request::Body() {
  if (bodyRead_) return body_;
  bodyRead_ = true;
  if (auto bytes = native::URLSchemeTaskRequestBodyBytes(task_)) {
    body_ = bytes->empty() ? base::http::NoBody() : std::make_shared<sharedBytesBody>(std::move(bytes));
  } else if (native::URLSchemeTaskRequestBodyStreamOpen(task_)) {
    body_ = std::make_shared<requestBodyStreamReader>(task_);
  }
  return body_;
}

ResponseWriter& request::Response() {
  if (!rw_) rw_ = std::make_unique<responseWriter>(*this);
  return *rw_;
}

base::Error request::Close() {
  base::Error err;
  if (body_) err = body_->Close();
  (void)Response().Finish();
  native::URLSchemeTaskRelease(task_);
  return err;
}

// The body length a reply's header declares, as a server holds a handler to it: none for a reply that has no
// body (1xx, 204, 304, a reply to HEAD) or declares no length.
std::optional<uint64_t> declaredLength(request& r, const base::http::Header& header, int status) {
  const std::string& text = header.Get("Content-Length");
  if (text.empty() || (status >= 100 && status < 200) || status == base::http::kStatusNoContent ||
      status == base::http::kStatusNotModified) {
    return std::nullopt;
  }
  uint64_t length = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (base::Result<std::string> method = r.Method(); method && *method == "HEAD") return std::nullopt;
  return length;
}

void responseWriter::WriteHeader(int status) {
  code_ = status;
  if (wroteHeader_ || finished_) return;
  wroteHeader_ = true;
  status_ = status;
  declared_ = declaredLength(r_, header_, status);
  // The headers as they are now: later changes are not sent, as on a server.
  fields_.reserve(header_.Len());
  for (const auto& [name, values] : header_) {
    if (values.empty()) continue;
    std::string joined = values.front();
    for (size_t i = 1; i < values.size(); ++i) {
      joined += ", ";
      joined += values[i];
    }
    fields_.emplace_back(name, std::move(joined));
  }
}

bool responseWriter::sendHeld() {
  if (!wroteHeader_ || sentResponse_ || finished_) return true;
  sentResponse_ = true;
  // A stopped task takes no response; the writes that follow report the stop.
  native::HeaderFields fields = std::exchange(fields_, {});
  const std::string held = std::exchange(held_, {});
  if (!native::URLSchemeTaskDidReceiveResponse(r_.task(), status_, fields)) return false;
  return held.empty() || native::URLSchemeTaskDidReceiveData(r_.task(), held);
}

base::Result<size_t> responseWriter::Write(std::string_view data) {
  if (finished_) return ErrResponseFinished();
  WriteHeader(base::http::kStatusOK);
  // Bytes past the declared length are not sent, as a server would not.
  const bool over = declared_ && data.size() > *declared_ - written_;
  if (over) data = data.substr(0, *declared_ - written_);
  if (!sentResponse_ && held_.size() + data.size() <= kHeld) {
    // A held write still learns that the page went away, as one sent would.
    if (native::URLSchemeTaskStopped(r_.task())) return ErrRequestStopped();
    held_.append(data);
  } else {
    if (!sendHeld()) return ErrRequestStopped();
    if (!data.empty() && !native::URLSchemeTaskDidReceiveData(r_.task(), data)) return ErrRequestStopped();
  }
  written_ += data.size();
  if (over) return ErrContentLength();
  return data.size();
}

base::Error responseWriter::Finish() {
  if (!wroteHeader_) WriteHeader(base::http::kStatusNotImplemented);
  if (finished_) return nullptr;
  if (declared_ && written_ < *declared_) {
    // A reply cut short of its declared length must not look whole to the page: it fails, as a server's
    // connection closed early would.
    (void)sendHeld();
    Abort(base::Errorf("the reply ended after %d of the %d bytes its Content-Length declared", written_, *declared_));
    return nullptr;
  }
  finished_ = true;
  if (!sentResponse_) {
    // Nothing went out yet: the whole reply goes in one step.
    sentResponse_ = true;
    (void)native::URLSchemeTaskDidReply(r_.task(), status_, fields_, held_);
    fields_.clear();
    held_.clear();
    return nullptr;
  }
  (void)native::URLSchemeTaskDidFinish(r_.task());
  return nullptr;
}

void responseWriter::Abort(const base::Error& cause) {
  if (finished_) return;
  finished_ = true;
  held_.clear();
  (void)native::URLSchemeTaskDidFailWithError(r_.task(), cause.Message());
}

requestFinalizer::~requestFinalizer() {
  // The closing calls only hand values to the native task and never wait, so they run right here.
  if (closed_.exchange(1) == 0) (void)request_->Close();
}

base::Error requestFinalizer::Close() {
  int open = 0;
  if (!closed_.compare_exchange_strong(open, 1)) return nullptr;
  return request_->Close();
}

}  // namespace tolvy::internal::assetserver::webview

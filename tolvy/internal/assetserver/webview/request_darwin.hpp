// The macOS request over a native scheme task, its reply writer, and the wrapper that closes it once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tolvy/base/http/abort.hpp"
#include "tolvy/base/http/handler.hpp"
#include "tolvy/internal/assetserver/webview/request_darwin_native.hpp"
#include "tolvy/internal/assetserver/webview/webview.hpp"

namespace tolvy::internal::assetserver::webview {

class request;

class responseWriter final : public ResponseWriter, public base::http::Flusher, public base::http::Aborter {
 public:
  explicit responseWriter(request& r) : r_(r) {}

  base::http::Header& Header() override { return header_; }
  // Several values of one header travel joined by ", ": the native response keeps one value per name. As
  // from an HTTP server, the status, the headers and the first kHeld bytes are held until the end, a flush or
  // more bytes than that, so that a reply given at once reaches the web view in one piece. A handler that
  // streams flushes what it wants the page to have now.
  void WriteHeader(int status) override;
  base::Result<size_t> Write(std::string_view data) override;
  base::Error Finish() override;
  // The web view's task fails: the page sees the load fail.
  void Abort(const base::Error& cause) override;
  int Code() override { return code_; }
  // Sends what is held; every later write reaches the web view at once.
  void Flush() override { sendHeld(); }

  static constexpr size_t kHeld = 64 * 1024;

 private:
  // Sends the status, headers and held bytes if they are waiting; false when the task was stopped.
  bool sendHeld();

  request& r_;
  base::http::Header header_;
  bool wroteHeader_ = false;
  bool sentResponse_ = false;
  // The status and headers written and not sent yet.
  int status_ = 0;
  native::HeaderFields fields_;
  // The first bytes written, held with the status and headers.
  std::string held_;
  int code_ = 0;
  bool finished_ = false;
  // The length the header declared, and the body bytes sent.
  std::optional<uint64_t> declared_;
  uint64_t written_ = 0;
};

class request final : public Request {
 public:
  explicit request(TaskHandle task) : task_(task) {}

  base::Result<std::shared_ptr<base::http::Body>> Body() override;
  base::Error Close() override;
  base::Result<base::http::Header> Header() override;
  void ForEachHeaderField(const std::function<void(std::string_view, std::string_view)>& f) override;
  base::Result<std::string> Method() override;
  ResponseWriter& Response() override;
  base::Result<std::string> URL() override;

  TaskHandle task() const noexcept { return task_; }

 private:
  TaskHandle task_;
  bool bodyRead_ = false;
  std::shared_ptr<base::http::Body> body_;
  std::unique_ptr<responseWriter> rw_;
};

// Closes the wrapped request once: on the first Close, or when the last owner lets go without one.
class requestFinalizer final : public Request {
 public:
  explicit requestFinalizer(std::unique_ptr<Request> r) : request_(std::move(r)) {}
  ~requestFinalizer() override;

  base::Result<std::shared_ptr<base::http::Body>> Body() override { return request_->Body(); }
  base::Error Close() override;
  base::Result<base::http::Header> Header() override { return request_->Header(); }
  void ForEachHeaderField(const std::function<void(std::string_view, std::string_view)>& f) override {
    request_->ForEachHeaderField(f);
  }
  base::Result<std::string> Method() override { return request_->Method(); }
  ResponseWriter& Response() override { return request_->Response(); }
  base::Result<std::string> URL() override { return request_->URL(); }

 private:
  std::unique_ptr<Request> request_;
  std::atomic<int> closed_{0};
};

}  // namespace tolvy::internal::assetserver::webview

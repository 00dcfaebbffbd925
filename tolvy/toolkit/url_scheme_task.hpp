// One request of a page for a URL of a custom scheme, as the web view hands it to the scheme handler, and
// the reply the handler streams back.
//
// The handler's side (the request, the reply operations, Retain and Release) may be used from any thread,
// as the native task allows. The page's side is what tests read through the Driver.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolvy/toolkit/input_stream.hpp"

namespace tolvy::toolkit {

class WebView;

// Header fields that stay where the engine keeps them until the handler reads them: starting a request on
// the main thread copies none. Read from any thread; the fields never change.
class URLRequestHeaders {
 public:
  virtual ~URLRequestHeaders() = default;
  // Each field in the engine's order, a repeated name once per value.
  virtual void ForEach(const std::function<void(std::string_view name, std::string_view value)>& f) const = 0;
};

struct URLRequest {
  std::string URL;
  std::string HTTPMethod = "GET";
  // One value per name, as the native request keeps them.
  std::map<std::string, std::string> HTTPHeaderFields;
  // The engine's own fields, beside HTTPHeaderFields; null when they are all there.
  std::shared_ptr<const URLRequestHeaders> HTTPHeaderSource;

  // Each field where it is kept, copying none: HTTPHeaderFields, then the engine's, a repeated name once per
  // value. The views stay valid as long as the request.
  void ForEachHeaderField(const std::function<void(std::string_view name, std::string_view value)>& f) const;
  // The body as bytes, shared and never changed; null when the request has none.
  std::shared_ptr<const std::string> HTTPBody;
  // The body as a stream the page is still filling; null when it has none.
  std::shared_ptr<InputStream> HTTPBodyStream;
};

struct HTTPURLResponse {
  std::string URL;
  int StatusCode = 0;
  std::string HTTPVersion;
  std::map<std::string, std::string> HeaderFields;

  // The value of a field by case-insensitive name, or "".
  std::string HeaderField(std::string_view name) const;
};

// Raised by the reply operations of a task the web view has stopped.
class TaskStoppedError : public std::runtime_error {
 public:
  TaskStoppedError() : std::runtime_error("This task has already been stopped") {}
};

// Where the reply of a task goes when a page engine reads it. The task checks each reply operation and then
// hands it to its sink on the replying thread, outside its lock; a task with a sink records no data.
class URLSchemeTaskSink {
 public:
  virtual ~URLSchemeTaskSink() = default;
  virtual void Respond(const HTTPURLResponse& response) = 0;
  virtual void Data(std::string_view data) = 0;
  virtual void Finish() = 0;
  virtual void Fail(const std::string& description) = 0;
  // A whole reply given at once: the response, its data and the end, taken in one step.
  virtual void Whole(const HTTPURLResponse& response, std::string_view data) {
    Respond(response);
    if (!data.empty()) Data(data);
    Finish();
  }
};

class URLSchemeTask {
 public:
  enum class State { Started, Responded, Finished, Failed, Stopped };

  URLSchemeTask(const URLSchemeTask&) = delete;
  URLSchemeTask& operator=(const URLSchemeTask&) = delete;

  // The request; it never changes.
  const URLRequest& Request() const noexcept { return request_; }

  // The reply, in this order: one response, any data, then finish (or a failure at any point). Once the
  // web view stopped the task each raises TaskStoppedError. Any other misuse (data before the response, a
  // second response, anything after the end) raises std::logic_error.
  void DidReceiveResponse(HTTPURLResponse response);
  // The bytes are copied.
  void DidReceiveData(std::string_view data);
  void DidFinish();
  // The response, its data and the end at once, as the three in a row: a reply that is whole when it is
  // given reaches the page in one piece.
  void DidReply(HTTPURLResponse response, std::string_view data);
  void DidFailWithError(std::string description);

  // The native reference count. The web view holds one reference while the task runs (until its end or its
  // stop); a handler that answers after its start call returns retains the task and releases it when done.
  // The task is deallocated when the count reaches 0; a release past 0, or any use of a deallocated task,
  // ends the process as it would natively.
  void Retain();
  void Release();

  // The page's side.
  State GetState() const;
  int RetainCount() const;
  bool Deallocated() const;
  // Releases so far, the web view's own included.
  int Releases() const;
  // The response once it arrived; none when the deadline passed or the task ended without one.
  std::optional<HTTPURLResponse> WaitForResponse(std::chrono::milliseconds deadline = std::chrono::seconds(10));
  // The next piece of data in arrival order; none once the reply ended without more, or at the deadline.
  std::optional<std::string> ReadData(std::chrono::milliseconds deadline = std::chrono::seconds(10));
  // Waits until the task finished, failed or was stopped.
  bool WaitDone(std::chrono::milliseconds deadline = std::chrono::seconds(10));
  bool WaitDeallocated(std::chrono::milliseconds deadline = std::chrono::seconds(10));
  // Every byte received so far.
  std::string ReceivedData() const;
  std::string FailureDescription() const;

 private:
  friend class HeadlessWebView;
  friend class GtkSchemeRequest;
  friend class Driver;
  explicit URLSchemeTask(URLRequest request) : request_(std::move(request)) {}
  static std::shared_ptr<URLSchemeTask> make(URLRequest request, std::shared_ptr<URLSchemeTaskSink> sink = nullptr);

  // Marks a running task stopped; false when it had already ended.
  bool stop();
  // Drops the web view's reference once.
  void releaseViewReference();
  // The reply operations' common checks, under mu_.
  void checkReply(std::string_view op, State required);
  void checkAlive(std::string_view op) const;
  bool ended() const { return state_ == State::Finished || state_ == State::Failed || state_ == State::Stopped; }

  const URLRequest request_;
  // Set once at making; null for a task whose reply is recorded.
  std::shared_ptr<URLSchemeTaskSink> sink_;
  mutable std::mutex mu_;
  // Waits for the end or the deallocation wake on changed_, waits for the reply's progress on progress_:
  // a page waiting for the end is not woken by every piece on the way.
  std::condition_variable changed_, progress_;
  State state_ = State::Started;
  std::optional<HTTPURLResponse> response_;
  std::vector<std::string> data_;
  size_t nextRead_ = 0;
  std::string failure_;
  int retainCount_ = 1;
  int releases_ = 0;
  bool viewHolds_ = true;
  // Keeps the task alive while it is retained, whoever else holds it.
  std::shared_ptr<URLSchemeTask> self_;
};

}  // namespace tolvy::toolkit

/*
 * Adapts the toolkit's URL scheme task to the plain functions the header declares, each casting
 * the opaque handle back to a toolkit task. The request accessors read the task's request
 * directly. The body stream functions open, read and close the request's body stream, and map its
 * status to the header's return codes. The reply functions build an HTTP/1.1 response from a
 * status and header pairs, and all of them go through one wrapper that turns a null handle or a
 * stopped task into false.
 */
#include "tolvy/internal/assetserver/webview/request_darwin_native.hpp"

#include "tolvy/toolkit/url_scheme_task.hpp"

namespace tolvy::internal::assetserver::webview::native {
namespace {

// Only the reply calls and URLSchemeTaskStopped accept a null handle; every other function
// dereferences the cast directly.
toolkit::URLSchemeTask& taskOf(void* task) { return *static_cast<toolkit::URLSchemeTask*>(task); }

// A reply call on the task: false when the task was stopped; any other fault is raised again.
template <typename F>
bool urlSchemeTaskCall(void* task, F call) {
  // A null handle counts as a stopped task rather than being dereferenced.
  if (task == nullptr) return false;
  try {
    call(taskOf(task));
    return true;
  } catch (const toolkit::TaskStoppedError&) {
    return false;
  }
}

}  // namespace

void URLSchemeTaskRetain(void* task) { taskOf(task).Retain(); }

void URLSchemeTaskRelease(void* task) { taskOf(task).Release(); }

std::string URLSchemeTaskRequestURL(void* task) { return taskOf(task).Request().URL; }

std::string URLSchemeTaskRequestMethod(void* task) { return taskOf(task).Request().HTTPMethod; }

void URLSchemeTaskRequestForEachHeader(void* task,
                                       const std::function<void(std::string_view, std::string_view)>& f) {
  taskOf(task).Request().ForEachHeaderField(f);
}

std::shared_ptr<const std::string> URLSchemeTaskRequestBodyBytes(void* task) {
  return taskOf(task).Request().HTTPBody;
}

bool URLSchemeTaskRequestBodyStreamOpen(void* task) {
  const auto& stream = taskOf(task).Request().HTTPBodyStream;
  // A request with body bytes or no body has no stream, so there is nothing to open, and a later
  // read reports -2.
  if (!stream) return false;
  stream->Open();
  return true;
}

long URLSchemeTaskRequestBodyStreamRead(void* task, char* buf, size_t len) {
  const auto& stream = taskOf(task).Request().HTTPBodyStream;
  // -2 keeps "no stream at all" apart from a stream error (-1) and a closed stream (-3).
  if (!stream) return -2;
  switch (stream->Status()) {
    case toolkit::StreamStatus::AtEnd:
      return 0;
    case toolkit::StreamStatus::Open:
    case toolkit::StreamStatus::Reading: {
      // A stream with nothing ready yet is read all the same: the read waits for the page's next piece, so
      // a body ends only where its stream ends.
      const long n = stream->Read(buf, len);
      if (n >= 0) return n;
      // A read that fails because the stop handler closed the stream meanwhile is reported as
      // closed (-3), not as a stream error (-1).
      return stream->Status() == toolkit::StreamStatus::Closed ? -3 : -1;
    }
    case toolkit::StreamStatus::Error:
      return -1;
    // NotOpen, Closed and any other status land here, giving the header's "closed or not opened"
    // code.
    default:
      return -3;
  }
}

void URLSchemeTaskRequestBodyStreamClose(void* task) {
  if (const auto& stream = taskOf(task).Request().HTTPBodyStream) stream->Close();
}

namespace {

toolkit::HTTPURLResponse responseOf(const toolkit::URLSchemeTask& t, int status, const HeaderFields& headers) {
  // The response carries the request's own URL and a fixed HTTP/1.1 version, whatever the page
  // asked with.
  toolkit::HTTPURLResponse response{.URL = t.Request().URL, .StatusCode = status, .HTTPVersion = "HTTP/1.1"};
  // The writer has already joined repeated names with ", ", so each name arrives here once.
  for (const auto& [name, value] : headers) response.HeaderFields.emplace(name, value);
  return response;
}

}  // namespace

bool URLSchemeTaskStopped(void* task) {
  return task != nullptr && taskOf(task).GetState() == toolkit::URLSchemeTask::State::Stopped;
}

bool URLSchemeTaskDidReceiveResponse(void* task, int status, const HeaderFields& headers) {
  return urlSchemeTaskCall(task,
                           [&](toolkit::URLSchemeTask& t) { t.DidReceiveResponse(responseOf(t, status, headers)); });
}

// One toolkit call stands in for response, data and finish, so a reply held whole reaches the page
// in one piece.
bool URLSchemeTaskDidReply(void* task, int status, const HeaderFields& headers, std::string_view data) {
  return urlSchemeTaskCall(task,
                           [&](toolkit::URLSchemeTask& t) { t.DidReply(responseOf(t, status, headers), data); });
}

bool URLSchemeTaskDidReceiveData(void* task, std::string_view data) {
  return urlSchemeTaskCall(task, [&](toolkit::URLSchemeTask& t) { t.DidReceiveData(data); });
}

bool URLSchemeTaskDidFinish(void* task) {
  return urlSchemeTaskCall(task, [](toolkit::URLSchemeTask& t) { t.DidFinish(); });
}

bool URLSchemeTaskDidFailWithError(void* task, const std::string& description) {
  return urlSchemeTaskCall(task, [&](toolkit::URLSchemeTask& t) { t.DidFailWithError(description); });
}

}  // namespace tolvy::internal::assetserver::webview::native

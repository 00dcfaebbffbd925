/*
 * Implements the task a web view hands to a URL scheme handler. The handler's reply operations
 * move one state machine under one mutex, Started to Responded to Finished, or to Failed or
 * Stopped. Each reply is either recorded for the page's wait and read calls or, when a sink was
 * given at making, handed to it after the lock is dropped. A counted reference mirrors the native
 * one: the web view's own is dropped once when the reply ends, and self_ keeps the object alive
 * while the count is above 0.
 */
#include "tolvy/toolkit/url_scheme_task.hpp"

#include <utility>

#include "tolvy/base/ascii.hpp"
#include "tolvy/toolkit/fault.hpp"

namespace tolvy::toolkit {

void URLRequest::ForEachHeaderField(const std::function<void(std::string_view, std::string_view)>& f) const {
  for (const auto& [name, value] : HTTPHeaderFields) f(name, value);
  // The engine's fields come after the map's, so a name kept in both is reported from each.
  if (HTTPHeaderSource) HTTPHeaderSource->ForEach(f);
}

std::string HTTPURLResponse::HeaderField(std::string_view name) const {
  for (const auto& [key, value] : HeaderFields) {
    // Map keys are case-sensitive, so "Content-Type" and "content-type" may both be stored; the
    // first in map order wins.
    if (base::EqualFoldASCII(key, name)) return value;
  }
  return {};
}

std::shared_ptr<URLSchemeTask> URLSchemeTask::make(URLRequest request, std::shared_ptr<URLSchemeTaskSink> sink) {
  // Plain new because the constructor is private to make_shared.
  std::shared_ptr<URLSchemeTask> task(new URLSchemeTask(std::move(request)));
  task->sink_ = std::move(sink);
  // self_ is the reference the count stands for; the task outlives every outside holder until
  // Release brings the count to 0.
  task->self_ = task;
  return task;
}

void URLSchemeTask::checkAlive(std::string_view op) const {
  if (retainCount_ == 0) Fault(std::string(op) + " sent to a deallocated URL scheme task");
}

void URLSchemeTask::checkReply(std::string_view op, State required) {
  checkAlive(op);
  // Stopped is tested before the other ended states so a stopped task raises TaskStoppedError, not
  // logic_error.
  if (state_ == State::Stopped) throw TaskStoppedError();
  if (state_ == State::Finished || state_ == State::Failed) {
    throw std::logic_error(std::string(op) + ": this task has already ended");
  }
  if (state_ != required) {
    // The required state tells the misuse apart: data in Started reports no response, a response
    // in Responded reports one already sent.
    throw std::logic_error(std::string(op) + (required == State::Started ? ": a response was already sent"
                                                                        : ": no response was sent for this task"));
  }
}

void URLSchemeTask::DidReceiveResponse(HTTPURLResponse response) {
  {
    std::lock_guard lock(mu_);
    checkReply("didReceiveResponse", State::Started);
    response_ = std::move(response);
    state_ = State::Responded;
  }
  progress_.notify_all();
  // The sink runs after the lock is released, so it may call back into the task; response_ no
  // longer changes once the task has left Started.
  if (sink_) sink_->Respond(*response_);
}

void URLSchemeTask::DidReceiveData(std::string_view data) {
  {
    std::lock_guard lock(mu_);
    checkReply("didReceiveData", State::Responded);
    // An empty piece is neither recorded nor forwarded, so ReadData never returns an empty string.
    if (data.empty()) return;
    if (!sink_) data_.emplace_back(data);
  }
  progress_.notify_all();
  if (sink_) sink_->Data(data);
}

void URLSchemeTask::DidFinish() {
  {
    std::lock_guard lock(mu_);
    checkReply("didFinish", State::Responded);
    state_ = State::Finished;
  }
  progress_.notify_all();
  changed_.notify_all();
  if (sink_) sink_->Finish();
  releaseViewReference();
}

void URLSchemeTask::DidReply(HTTPURLResponse response, std::string_view data) {
  {
    std::lock_guard lock(mu_);
    checkReply("didReply", State::Started);
    response_ = std::move(response);
    // With a sink nothing is recorded.
    if (!sink_ && !data.empty()) data_.emplace_back(data);
    state_ = State::Finished;
  }
  progress_.notify_all();
  changed_.notify_all();
  // Whole by default calls Respond, Data when there are bytes, and Finish.
  if (sink_) sink_->Whole(*response_, data);
  releaseViewReference();
}

void URLSchemeTask::DidFailWithError(std::string description) {
  {
    std::lock_guard lock(mu_);
    checkAlive("didFailWithError");
    // Unlike checkReply, no state is required: a failure may come before or after the response.
    if (state_ == State::Stopped) throw TaskStoppedError();
    if (ended()) throw std::logic_error("didFailWithError: this task has already ended");
    failure_ = std::move(description);
    state_ = State::Failed;
  }
  progress_.notify_all();
  changed_.notify_all();
  if (sink_) sink_->Fail(failure_);
  releaseViewReference();
}

bool URLSchemeTask::stop() {
  {
    std::lock_guard lock(mu_);
    // A second stop returns false; the sink is not told of a stop.
    if (ended()) return false;
    state_ = State::Stopped;
  }
  progress_.notify_all();
  changed_.notify_all();
  return true;
}

void URLSchemeTask::releaseViewReference() {
  {
    std::lock_guard lock(mu_);
    // viewHolds_ makes the web view's reference go exactly once.
    if (!viewHolds_) return;
    viewHolds_ = false;
  }
  // Called after the lock is released because Release takes mu_ itself, and std::mutex cannot be
  // locked twice by one thread.
  Release();
}

void URLSchemeTask::Retain() {
  std::lock_guard lock(mu_);
  checkAlive("retain");
  ++retainCount_;
}

void URLSchemeTask::Release() {
  // The caller's reference may be the one that keeps the task alive: hold the task until the waiters are
  // told, or another thread's last release (and the page dropping its pointer) could free it mid-notify.
  std::shared_ptr<URLSchemeTask> hold;
  bool deallocated = false;
  {
    std::lock_guard lock(mu_);
    if (retainCount_ == 0) Fault("URL scheme task released more often than retained");
    ++releases_;
    deallocated = --retainCount_ == 0;
    // The last release moves self_ out, leaving hold as the final reference; otherwise hold is a
    // copy and self_ stays.
    hold = deallocated ? std::move(self_) : self_;
  }
  // Only the wait for the deallocation is waiting on a release.
  if (deallocated) changed_.notify_all();
  // The task may go away with this reference, after the lock is gone.
  hold.reset();
}

URLSchemeTask::State URLSchemeTask::GetState() const {
  std::lock_guard lock(mu_);
  return state_;
}

int URLSchemeTask::RetainCount() const {
  std::lock_guard lock(mu_);
  return retainCount_;
}

bool URLSchemeTask::Deallocated() const { return RetainCount() == 0; }

int URLSchemeTask::Releases() const {
  std::lock_guard lock(mu_);
  return releases_;
}

std::optional<HTTPURLResponse> URLSchemeTask::WaitForResponse(std::chrono::milliseconds deadline) {
  std::unique_lock lock(mu_);
  // Returns when the deadline passes or the task ends without a response, giving nullopt then.
  progress_.wait_for(lock, deadline, [&] { return response_.has_value() || ended(); });
  return response_;
}

std::optional<std::string> URLSchemeTask::ReadData(std::chrono::milliseconds deadline) {
  std::unique_lock lock(mu_);
  progress_.wait_for(lock, deadline, [&] { return nextRead_ < data_.size() || ended(); });
  // nextRead_ hands each piece out once; ReceivedData ignores it.
  if (nextRead_ < data_.size()) return data_[nextRead_++];
  return std::nullopt;
}

bool URLSchemeTask::WaitDone(std::chrono::milliseconds deadline) {
  std::unique_lock lock(mu_);
  // wait_for with a predicate returns the predicate, so false means the deadline passed first.
  return changed_.wait_for(lock, deadline, [&] { return ended(); });
}

bool URLSchemeTask::WaitDeallocated(std::chrono::milliseconds deadline) {
  std::unique_lock lock(mu_);
  return changed_.wait_for(lock, deadline, [&] { return retainCount_ == 0; });
}

std::string URLSchemeTask::ReceivedData() const {
  std::lock_guard lock(mu_);
  std::string all;
  for (const std::string& piece : data_) all += piece;
  return all;
}

std::string URLSchemeTask::FailureDescription() const {
  std::lock_guard lock(mu_);
  return failure_;
}

}  // namespace tolvy::toolkit

/*
 * Implements OpenInvocation as a one-shot exit record guarded by mu_ and signalled through ended_,
 * and ModelWorkspace, which records each asked-for argv and answers as the scripted OpenAnswer
 * says. finish stores the first exit and wakes all waiters; any later End, EndKilled or Kill finds
 * exit_ set and changes nothing. Workspace::Shared hands out the current integration's workspace.
 */
#include "tolvy/toolkit/workspace.hpp"

#include <utility>

#include "tolvy/base/error.hpp"
#include "tolvy/toolkit/integration.hpp"

namespace tolvy::toolkit {

OpenExit OpenInvocation::Wait() {
  std::unique_lock lock(mu_);
  // The predicate returns at once when the invocation has ended already and guards against
  // spurious wakeups.
  ended_.wait(lock, [&] { return exit_.has_value(); });
  return *exit_;
}

std::optional<OpenExit> OpenInvocation::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mu_);
  ended_.wait_until(lock, deadline, [&] { return exit_.has_value(); });
  // Still empty when the deadline passed first, which is how WaitUntil says it still runs.
  return exit_;
}

void OpenInvocation::Kill() {
  if (kill_) {
    // With a kill function the exit comes later through End or EndKilled, so Kill only signals,
    // and not after the end.
    if (!Ended()) kill_();
    return;
  }
  EndKilled();
}

void OpenInvocation::EndKilled() { finish({.status = -1, .killed = true}); }

void OpenInvocation::End(int status) { finish({.status = status, .killed = false}); }

bool OpenInvocation::Ended() const {
  std::lock_guard lock(mu_);
  return exit_.has_value();
}

bool OpenInvocation::Killed() const {
  std::lock_guard lock(mu_);
  return exit_.has_value() && exit_->killed;
}

void OpenInvocation::finish(OpenExit exit) {
  {
    std::lock_guard lock(mu_);
    // The first ending wins; a later one is dropped.
    if (exit_) return;
    exit_ = exit;
  }
  ended_.notify_all();
}

Workspace& Workspace::Shared() { return CurrentIntegration().SharedWorkspace(); }

ModelWorkspace& ModelWorkspace::Instance() {
  // Allocated once and never deleted, so no destructor runs for it at exit.
  static auto* workspace = new ModelWorkspace;
  return *workspace;
}

base::Result<std::shared_ptr<OpenInvocation>> ModelWorkspace::Open(std::vector<std::string> argv) {
  std::lock_guard lock(mu_);
  // Recorded before the answer is applied, so failed starts also appear in Invocations.
  asked_.push_back(argv);
  if (answer_.kind == OpenAnswer::Kind::FailsToStart) return base::NewError(answer_.startError);
  auto invocation = std::make_shared<OpenInvocation>(std::move(argv));
  // An Ends answer finishes the invocation before it is returned; RunsUntilEnded leaves it open.
  if (answer_.kind == OpenAnswer::Kind::Ends) invocation->End(answer_.status);
  started_.push_back(invocation);
  return invocation;
}

void ModelWorkspace::SetAnswer(OpenAnswer answer) {
  std::lock_guard lock(mu_);
  answer_ = std::move(answer);
}

std::vector<std::vector<std::string>> ModelWorkspace::Invocations() const {
  std::lock_guard lock(mu_);
  return asked_;
}

std::vector<std::shared_ptr<OpenInvocation>> ModelWorkspace::Started() const {
  std::lock_guard lock(mu_);
  return started_;
}

void ModelWorkspace::Reset() {
  std::vector<std::shared_ptr<OpenInvocation>> started;
  {
    std::lock_guard lock(mu_);
    answer_ = OpenAnswer{};
    asked_.clear();
    // The started list is taken out under the lock, and the invocations are killed after it is
    // released.
    started.swap(started_);
  }
  // Nothing may go on waiting for a tool that is forgotten.
  for (const auto& invocation : started) invocation->Kill();
}

}  // namespace tolvy::toolkit

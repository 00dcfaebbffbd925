/*
 * The Driver's calls that play the system and other processes in tests: asking the application to
 * quit, stopping the loop, feeding web-view requests and script messages, polling with a deadline,
 * the general pasteboard, the "open" tool model, distributed notifications and Apple events,
 * system-version and sysctl variables, launch agents and the login-item policy. Calls that read or
 * change toolkit state are carried to the main thread, either by OnMain, which waits for the
 * result, or by PostToMain, which does not. The calls that set environment variables, write the
 * policy file or drive the workspace model act on the calling thread.
 */
#include "tolvy/toolkit/driver.hpp"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "tolvy/base/sprintf.hpp"
#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/pasteboard.hpp"
#include "tolvy/toolkit/apple_event.hpp"
#include "tolvy/toolkit/distributed_notification_center.hpp"
#include "tolvy/toolkit/system_info.hpp"
#include "tolvy/toolkit/temporary_directory.hpp"

namespace tolvy::toolkit {

void Driver::RequestQuit() {
  // Posted, not waited for: the caller returns at once, and Terminate runs after whatever was
  // posted to the main thread before it.
  PostToMain([] { Application::Shared().Terminate(); });
}

// Runs Stop on the calling thread; nothing is posted.
void Driver::StopLoop() { Application::Shared().Stop(); }

std::shared_ptr<URLSchemeTask> Driver::Request(WebView& view, URLRequest request) {
  std::shared_ptr<URLSchemeTask> task = URLSchemeTask::make(std::move(request));
  // On the main thread the task starts before Request returns; from another thread it starts
  // later, so view is captured by reference and must still live then, while the task is captured
  // by copy and kept alive by the lambda.
  if (base::IsMainThread()) {
    view.StartURLSchemeTask(task);
  } else {
    PostToMain([&view, task] { view.StartURLSchemeTask(task); });
  }
  return task;
}

void Driver::StopRequest(WebView& view, URLSchemeTask& task) {
  // OnMain waits for the lambda, so capturing view and task by reference holds for the whole call.
  OnMain([&] { view.StopURLSchemeTask(task); });
}

bool Driver::PostScriptMessage(WebView& view, std::string name, base::JSON body, FrameInfo frame) {
  return OnMain([&] {
    // The arguments are moved into the message inside the lambda; OnMain waits, so the moved-from
    // locals are still live there.
    return view.PostScriptMessage(ScriptMessage{std::move(name), std::move(body), std::move(frame)});
  });
}

std::vector<std::string> Driver::EvaluatedScripts(WebView& view) {
  return OnMain([&] { return view.EvaluatedScripts(); });
}

bool Driver::WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  auto pause = std::chrono::microseconds(50);
  // cond is tested before the clock, so a condition that already holds returns true even with a
  // zero deadline; after the sleep that crosses the deadline cond is tested once more.
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(pause);
    // The pause doubles from 50 µs and is capped at 5 ms: 50, 100, 200, 400, 800, 1600, 3200, then
    // 5000 µs for every later miss.
    pause = std::min(pause * 2, std::chrono::microseconds(5000));
  }
  return true;
}

bool Driver::MainThreadBlocked(std::chrono::milliseconds probe) {
  // The flag is shared, so the posted no-op can still set it after a timed-out probe has returned.
  auto ran = std::make_shared<std::atomic<bool>>(false);
  PostToMain([ran] { ran->store(true); });
  return !WaitFor([&] { return ran->load(); }, probe);
}

std::optional<std::string> Driver::PasteboardString() {
  return OnMain([] { return Pasteboard::General().String(); });
}

void Driver::PutPasteboardText(std::string text) {
  OnMain([&] {
    // Cleared first so that earlier contents do not stay on the pasteboard next to the new text.
    Pasteboard::General().ClearContents();
    Pasteboard::General().SetString(text);
  });
}

void Driver::PutPasteboardNonText() {
  OnMain([] { Pasteboard::General().SetNonText("public.png"); });
}

void Driver::ScriptOpen(OpenAnswer answer) { Workspace::Shared().SetAnswer(std::move(answer)); }

std::vector<std::vector<std::string>> Driver::OpenInvocations() { return Workspace::Shared().Invocations(); }

std::shared_ptr<OpenInvocation> Driver::StartedOpen(size_t index) {
  auto started = Workspace::Shared().Started();
  // An index past the started invocations gives null instead of failing, so EndOpen with such an
  // index does nothing.
  return index < started.size() ? started[index] : nullptr;
}

void Driver::EndOpen(size_t index, int status) {
  if (auto invocation = StartedOpen(index)) invocation->End(status);
}

void Driver::ResetOpen() { Workspace::Shared().Reset(); }
base::Error Driver::PostDistributedNotification(const std::string& name, const std::optional<std::string>& object) {
  return DistributedNotificationCenter::Default().PostNotification(name, object);
}

void Driver::DeliverGetURLEvent(const std::string& url) {
  AppleEventManager::Shared().Send({kInternetEventClass, kAEGetURL, {{keyDirectObject, url}}});
}

std::string Driver::LaunchWithURLEnvironment(const std::string& url) {
  // Gives "NAME=url" with the URL put in unchanged, without quoting.
  return base::Sprintf("%s=%s", kLaunchURLVariable, url);
}

// The third argument 1 replaces an earlier value; processes started afterwards inherit the new
// one.
void Driver::SetSystemVersion(const std::string& productVersion, const std::string& buildVersion) {
  ::setenv("TOLVY_TOOLKIT_OSPRODUCTVERSION", productVersion.c_str(), 1);
  ::setenv("TOLVY_TOOLKIT_OSVERSION", buildVersion.c_str(), 1);
}

void Driver::SetSysctlFailure(bool failing) {
  if (failing) {
    ::setenv(kSysctlFailVariable, "1", 1);
  } else {
    ::unsetenv(kSysctlFailVariable);
  }
}

std::vector<LaunchAgent> Driver::LoadedLaunchAgents() { return LaunchdLoaded(LaunchdUserDomain()); }

namespace {
void setLoginItemPolicy(const std::string& policy) {
  base::Result<std::string> dir = StateDirectory("loginitems");
  // The policy goes to a file named by the state directory's path plus ".policy", one line of
  // "approve", "pending" or "fail:" and the description; when the directory cannot be had, nothing
  // is written and no error is reported.
  if (dir) std::ofstream(*dir + ".policy") << policy << "\n";
}
}  // namespace

void Driver::SetLoginItemApproval(LoginItemApproval approval) {
  setLoginItemPolicy(approval == LoginItemApproval::Approve ? "approve" : "pending");
}

void Driver::SetLoginItemFailure(const std::string& description) { setLoginItemPolicy("fail:" + description); }

LoginItemService::Status Driver::LoginItemStatus(const std::string& bundleIdentifier) {
  return LoginItemService(bundleIdentifier).GetStatus();
}

}  // namespace tolvy::toolkit

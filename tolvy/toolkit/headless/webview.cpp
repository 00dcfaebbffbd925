/*
 * Implements the headless page and its bounded record of evaluated scripts. Each call records what
 * the page was asked to do and runs on the main thread. URL scheme tasks are held weakly in tasks_
 * and routed to the handler of their URL's lower-cased scheme. Loading, reloading, termination and
 * destruction each stop every task still alive through the same stop path, which tells the handler
 * and drops the task's reference to the view. The page side (StartURLSchemeTask,
 * PostScriptMessage, PlayNavigation, RunFileInput) lets the Driver act as the page.
 */
#include "tolvy/toolkit/headless/webview.hpp"

#include <algorithm>

#include "tolvy/base/ascii.hpp"
#include "tolvy/toolkit/fault.hpp"
#include "tolvy/toolkit/runloop.hpp"

namespace tolvy::toolkit {
namespace {

// The scheme of an absolute URL, lower-cased, or "".
std::string schemeOf(std::string_view url) {
  const size_t colon = url.find(':');
  // No colon, or a colon in first place, means no scheme; "Tolvy:x" gives "tolvy".
  if (colon == std::string_view::npos || colon == 0) return {};
  return tolvy::base::ToLowerASCII(url.substr(0, colon));
}

}  // namespace

void ScriptRecord::Add(std::string_view script) {
  // A full newer generation only rotates when it already holds a script, so a single script larger
  // than kGenerationBytes still lands in an empty generation instead of rotating forever. The same
  // rotation happens at kGenerationScripts entries.
  if (!newer_.ends.empty() && (newer_.bytes.size() + script.size() > kGenerationBytes ||
                               newer_.ends.size() >= kGenerationScripts)) {
    // Swapping reuses the dropped older generation's buffer as the new newer one, so steady use
    // allocates nothing once both buffers have grown.
    std::swap(older_, newer_);
    newer_.bytes.clear();
    newer_.ends.clear();
    // A generation that once held one huge script does not keep its memory.
    if (newer_.bytes.capacity() > 2 * kGenerationBytes) newer_.bytes.shrink_to_fit();
  }
  newer_.bytes.append(script);
  // ends holds cumulative end offsets: adding "ab" then "cde" gives bytes "abcde" and ends {2, 5}.
  newer_.ends.push_back(newer_.bytes.size());
}

void ScriptRecord::generation::appendTo(std::vector<std::string>& out) const {
  size_t begin = 0;
  for (size_t end : ends) {
    // Each script is the slice between the previous end and this one; with ends {2, 5} that is
    // [0,2) then [2,5).
    out.emplace_back(bytes, begin, end - begin);
    begin = end;
  }
}

std::vector<std::string> ScriptRecord::Kept() const {
  std::vector<std::string> out;
  out.reserve(older_.ends.size() + newer_.ends.size());
  older_.appendTo(out);
  newer_.appendTo(out);
  return out;
}

HeadlessWebView::HeadlessWebView() { RequireMainThread("WebView"); }

HeadlessWebView::~HeadlessWebView() { stopAllTasks(); }

void HeadlessWebView::SetURLSchemeHandler(std::shared_ptr<URLSchemeHandler> handler, const std::string& scheme) {
  RequireMainThread("setURLSchemeHandler");
  // Appending ":" lets schemeOf lower-case the bare scheme, so "Tolvy" is stored under "tolvy",
  // the same key StartURLSchemeTask looks up.
  schemeHandlers_[schemeOf(scheme + ":")] = std::move(handler);
}

void HeadlessWebView::AddScriptMessageHandler(std::shared_ptr<ScriptMessageHandler> handler,
                                              const std::string& name) {
  RequireMainThread("addScriptMessageHandler");
  messageHandlers_[name] = std::move(handler);
}

void HeadlessWebView::RemoveScriptMessageHandler(const std::string& name) {
  RequireMainThread("removeScriptMessageHandler");
  messageHandlers_.erase(name);
}

void HeadlessWebView::LoadURL(std::string url) {
  RequireMainThread("loadRequest");
  // Tasks of the previous page are stopped before the new URL replaces it. Clearing html_ keeps
  // HTML() tied to LoadHTMLString only.
  stopAllTasks();
  url_ = std::move(url);
  html_.clear();
}

void HeadlessWebView::LoadHTMLString(std::string html, std::string baseURL) {
  RequireMainThread("loadHTMLString");
  stopAllTasks();
  html_ = std::move(html);
  url_ = std::move(baseURL);
}

void HeadlessWebView::EvaluateJavaScript(std::string_view script) {
  RequireMainThread("evaluateJavaScript");
  scripts_.Add(script);
  if (!scriptObserver_) return;
  // A copy: the observer may replace itself while it runs.
  auto observer = scriptObserver_;
  observer(std::string(script));
}

void HeadlessWebView::EvaluateJavaScriptWithResult(std::string_view script,
                                                   std::function<void(ScriptResult)> completion) {
  EvaluateJavaScript(script);
  if (!completion) return;
  // The completion is posted, so it always runs after this call returns, never inside it.
  PostToMain([completion = std::move(completion)] {
    completion({.Error = "the headless page runs no script; the Driver plays it"});
  });
}

void HeadlessWebView::AddUserScript(UserScript script) {
  RequireMainThread("addUserScript");
  userScripts_.push_back(std::move(script));
}

void HeadlessWebView::RemoveAllUserScripts() {
  RequireMainThread("removeAllUserScripts");
  userScripts_.clear();
}

bool HeadlessWebView::PerformEditingCommand(const std::string& action) {
  RequireMainThread("performEditingCommand");
  // Only these selectors count as handled; each is recorded, and any other action returns false
  // and is not recorded.
  static const char* const kTaken[] = {
      "undo:",      "redo:",      "cut:",         "copy:",         "paste:",
      "pasteAsPlainText:", "selectAll:", "delete:", "performTextFinderAction:", "startSpeaking:",
      "stopSpeaking:",
  };
  for (const char* taken : kTaken) {
    if (action == taken) {
      editingCommands_.push_back(action);
      return true;
    }
  }
  return false;
}

void HeadlessWebView::SetScriptObserver(std::function<void(const std::string& script)> observer) {
  RequireMainThread("setScriptObserver");
  scriptObserver_ = std::move(observer);
}

void HeadlessWebView::StartURLSchemeTask(const std::shared_ptr<URLSchemeTask>& task) {
  RequireMainThread("startURLSchemeTask");
  auto handler = schemeHandlers_.find(schemeOf(task->Request().URL));
  // A scheme registered with a null handler fails the same way as an unregistered one.
  if (handler == schemeHandlers_.end() || !handler->second) {
    task->DidFailWithError("unsupported URL");
    return;
  }
  // Expired entries are pruned on each start, so tasks_ does not keep growing with tasks nobody
  // holds any more.
  std::erase_if(tasks_, [](const std::weak_ptr<URLSchemeTask>& t) { return t.expired(); });
  tasks_.push_back(task);
  // The handler stays registered for the call even if it replaces itself meanwhile.
  std::shared_ptr<URLSchemeHandler> keep = handler->second;
  keep->StartURLSchemeTask(*this, *task);
}

void HeadlessWebView::StopURLSchemeTask(URLSchemeTask& task) {
  RequireMainThread("stopURLSchemeTask");
  stop(task);
}

void HeadlessWebView::stop(URLSchemeTask& task) {
  // Only when task.stop() returns true is the handler told and the task's view reference released.
  if (!task.stop()) return;
  // The handler is looked up again at stop time. If it was removed meanwhile, the handler is not
  // called, but the reference is still released.
  if (auto handler = schemeHandlers_.find(schemeOf(task.Request().URL)); handler != schemeHandlers_.end()) {
    std::shared_ptr<URLSchemeHandler> keep = handler->second;
    keep->StopURLSchemeTask(*this, task);
  }
  task.releaseViewReference();
}

void HeadlessWebView::stopAllTasks() {
  std::vector<std::weak_ptr<URLSchemeTask>> tasks;
  // Stopping works on a detached list, so tasks started by a handler during these stops land in
  // the fresh tasks_ and survive this pass.
  tasks.swap(tasks_);
  for (const auto& weak : tasks) {
    if (auto task = weak.lock()) stop(*task);
  }
}

void HeadlessWebView::Reload() {
  RequireMainThread("reload");
  stopAllTasks();
  ++reloads_;
}

void HeadlessWebView::ReloadFromOrigin() {
  RequireMainThread("reloadFromOrigin");
  stopAllTasks();
  ++reloadsFromOrigin_;
}

void HeadlessWebView::ShowInspector() {
  RequireMainThread("inspector show");
  // Without developer extras in the preferences, the call is a no-op.
  if (configuration_.Preferences.DeveloperExtrasEnabled) inspectorShown_ = true;
}

void HeadlessWebView::RunPrintOperation(PrintOperation operation) {
  RequireMainThread("runOperationModal");
  printOperations_.push_back(std::move(operation));
}

void HeadlessWebView::PlayNavigation() {
  RequireMainThread("navigation");
  // Each step looks the delegate up again: one step may replace it.
  if (auto d = navigationDelegate_.lock()) d->DidStartProvisionalNavigation(*this);
  if (auto d = navigationDelegate_.lock()) d->DidCommitNavigation(*this);
  if (auto d = navigationDelegate_.lock()) d->DidFinishNavigation(*this);
}

void HeadlessWebView::TerminateWebContentProcess() {
  RequireMainThread("webContentProcessDidTerminate");
  stopAllTasks();
  if (auto d = navigationDelegate_.lock()) d->WebContentProcessDidTerminate(*this);
}

bool HeadlessWebView::RunFileInput(const OpenPanelParameters& parameters, const FrameInfo& frame) {
  RequireMainThread("runOpenPanel");
  // Each file input gets a new number. With input 1 pending, a second RunFileInput makes it 2, and
  // a late answer to 1 is dropped.
  const uint64_t input = ++fileInputs_;
  // Reset even when there is no delegate, so FileInputFiles reads none until this input is
  // answered.
  fileInputFiles_.reset();
  std::shared_ptr<toolkit::UIDelegate> delegate = uiDelegate_.lock();
  if (!delegate) return false;
  // shared_from_this needs the view to be owned by a shared_ptr, as Make arranges. The weak
  // pointer keeps a pending answer from keeping the view alive.
  auto weak = std::weak_ptr<HeadlessWebView>(std::static_pointer_cast<HeadlessWebView>(shared_from_this()));
  // Shared across copies of the completion, so a second call through any copy is caught.
  auto called = std::make_shared<bool>(false);
  delegate->RunOpenPanel(*this, parameters, frame,
                         [weak, input, called](std::optional<std::vector<std::string>> files) {
                           RequireMainThread("runOpenPanel completion");
                           if (*called) Fault("the file input's completion handler was called more than once");
                           *called = true;
                           auto self = weak.lock();
                           // A page gone, or an input that a later one replaced, takes nothing.
                           if (!self || self->fileInputs_ != input) return;
                           // A null answer from the delegate becomes an empty list, which is how a
                           // cancel reads.
                           self->fileInputFiles_ = files ? std::move(*files) : std::vector<std::string>{};
                         });
  return true;
}

std::shared_ptr<HeadlessWebView> HeadlessWebView::Make(NSRect frame, WebViewConfiguration configuration) {
  auto view = std::make_shared<HeadlessWebView>();
  view->SetFrame(frame);
  // The handlers go through the same setters as later registrations, so scheme keys are
  // lower-cased here too.
  for (auto& [scheme, handler] : configuration.URLSchemeHandlers) view->SetURLSchemeHandler(handler, scheme);
  for (auto& [name, handler] : configuration.ScriptMessageHandlers) view->AddScriptMessageHandler(handler, name);
  // The view holds its handlers itself, so a handler removed later is gone.
  configuration.URLSchemeHandlers.clear();
  configuration.ScriptMessageHandlers.clear();
  view->configuration_ = std::move(configuration);
  return view;
}

bool HeadlessWebView::PostScriptMessage(ScriptMessage message) {
  RequireMainThread("postMessage");
  auto handler = messageHandlers_.find(message.Name);
  // A name with no registered handler is not delivered.
  if (handler == messageHandlers_.end()) return false;
  std::shared_ptr<ScriptMessageHandler> keep = handler->second;
  keep->DidReceiveScriptMessage(*this, message);
  return true;
}

size_t HeadlessWebView::RunningTasks() {
  RequireMainThread("runningTasks");
  size_t running = 0;
  for (const auto& weak : tasks_) {
    auto task = weak.lock();
    if (!task) continue;
    const URLSchemeTask::State state = task->GetState();
    // Only tasks in the Started or Responded state count, so tasks that have ended or whose owners
    // dropped them are left out.
    if (state == URLSchemeTask::State::Started || state == URLSchemeTask::State::Responded) ++running;
  }
  return running;
}

}  // namespace tolvy::toolkit

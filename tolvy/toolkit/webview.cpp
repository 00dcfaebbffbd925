/*
 * Keeps a web view's state on the main thread: its scheme and script-message handlers, the loaded
 * URL or HTML, the scripts and editing commands it was given, and the scheme tasks it started. A
 * request is routed by the lower-cased scheme of its URL to a handler in schemeHandlers_. tasks_
 * holds the started tasks only weakly, so each task lives as long as its other owners. Navigating,
 * reloading, destruction and content-process termination first stop every live task; a stop
 * reaches the task's handler before the view drops its own reference. Handlers and delegates are
 * called through a local copy, so a callee may replace or remove itself during the call.
 */
#include "tolvy/toolkit/webview.hpp"

#include <algorithm>

#include "tolvy/base/ascii.hpp"
#include "tolvy/toolkit/fault.hpp"

namespace tolvy::toolkit {
namespace {

// The scheme of an absolute URL, lower-cased, or "".
std::string schemeOf(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  return tolvy::base::ToLowerASCII(url.substr(0, colon));
}

}  // namespace

WebView::WebView() { RequireMainThread("WebView"); }

// A stop during destruction still hands *this to each handler, so handlers hear of it while the
// view exists.
WebView::~WebView() { stopAllTasks(); }

void WebView::SetURLSchemeHandler(std::shared_ptr<URLSchemeHandler> handler, const std::string& scheme) {
  RequireMainThread("setURLSchemeHandler");
  // Appending ":" sends the scheme through the same schemeOf as request URLs, so "Tolvy" is stored
  // as "tolvy". A second handler for the same scheme replaces the first. A null handler is treated
  // as absent when a task starts.
  schemeHandlers_[schemeOf(scheme + ":")] = std::move(handler);
}

void WebView::AddScriptMessageHandler(std::shared_ptr<ScriptMessageHandler> handler, const std::string& name) {
  RequireMainThread("addScriptMessageHandler");
  messageHandlers_[name] = std::move(handler);
}

void WebView::RemoveScriptMessageHandler(const std::string& name) {
  RequireMainThread("removeScriptMessageHandler");
  messageHandlers_.erase(name);
}

void WebView::LoadURL(std::string url) {
  RequireMainThread("loadRequest");
  // The old page's tasks stop before the new URL is recorded, and html_ is cleared so an earlier
  // HTML string does not outlive the URL load.
  stopAllTasks();
  url_ = std::move(url);
  html_.clear();
}

void WebView::LoadHTMLString(std::string html, std::string baseURL) {
  RequireMainThread("loadHTMLString");
  stopAllTasks();
  html_ = std::move(html);
  url_ = std::move(baseURL);
}

void WebView::EvaluateJavaScript(std::string script) {
  RequireMainThread("evaluateJavaScript");
  scripts_.push_back(std::move(script));
  // A copy: the observer may replace itself while it runs.
  if (auto observer = scriptObserver_) observer(scripts_.back());
}

bool WebView::PerformEditingCommand(const std::string& action) {
  RequireMainThread("performEditingCommand");
  // Only these exact selectors, trailing colon included, are taken. "copy" without its colon
  // returns false and is not recorded.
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

void WebView::SetScriptObserver(std::function<void(const std::string& script)> observer) {
  RequireMainThread("setScriptObserver");
  // Passing nullptr removes the observer, because EvaluateJavaScript tests the function before
  // calling it.
  scriptObserver_ = std::move(observer);
}

std::shared_ptr<URLSchemeTask> WebView::StartURLSchemeTask(URLRequest request) {
  // Returns the task even when it failed at once, so the caller can read its state.
  std::shared_ptr<URLSchemeTask> task = URLSchemeTask::make(std::move(request));
  StartURLSchemeTask(task);
  return task;
}

void WebView::StartURLSchemeTask(const std::shared_ptr<URLSchemeTask>& task) {
  RequireMainThread("startURLSchemeTask");
  auto handler = schemeHandlers_.find(schemeOf(task->Request().URL));
  if (handler == schemeHandlers_.end() || !handler->second) {
    // A task with no usable handler fails here and is never put in tasks_, so no later stop
    // reaches it.
    task->DidFailWithError("unsupported URL");
    return;
  }
  // Entries for tasks already destroyed are pruned on every start, so the list does not grow with
  // dead tasks.
  std::erase_if(tasks_, [](const std::weak_ptr<URLSchemeTask>& t) { return t.expired(); });
  // The task is recorded before the handler runs, so a navigation started from inside the
  // handler's start still stops it.
  tasks_.push_back(task);
  // The handler stays registered for the call even if it replaces itself meanwhile.
  std::shared_ptr<URLSchemeHandler> keep = handler->second;
  keep->StartURLSchemeTask(*this, *task);
}

void WebView::StopURLSchemeTask(URLSchemeTask& task) {
  RequireMainThread("stopURLSchemeTask");
  stop(task);
}

void WebView::stop(URLSchemeTask& task) {
  // If task.stop() reports false, nothing else happens. A repeated stop therefore reaches the
  // handler at most once.
  if (!task.stop()) return;
  // The handler is looked up again by scheme, so it is the one registered now. With none
  // registered, the task is still stopped and its view reference released.
  if (auto handler = schemeHandlers_.find(schemeOf(task.Request().URL)); handler != schemeHandlers_.end()) {
    std::shared_ptr<URLSchemeHandler> keep = handler->second;
    keep->StopURLSchemeTask(*this, task);
  }
  // The view's reference is dropped last, so the handler may still use the task inside
  // StopURLSchemeTask.
  task.releaseViewReference();
}

void WebView::stopAllTasks() {
  std::vector<std::weak_ptr<URLSchemeTask>> tasks;
  // tasks_ is swapped out first. Tasks a handler starts while hearing of a stop go into the fresh
  // list and keep running.
  tasks.swap(tasks_);
  for (const auto& weak : tasks) {
    if (auto task = weak.lock()) stop(*task);
  }
}

void WebView::Reload() {
  RequireMainThread("reload");
  stopAllTasks();
  ++reloads_;
}

void WebView::ReloadFromOrigin() {
  RequireMainThread("reloadFromOrigin");
  stopAllTasks();
  ++reloadsFromOrigin_;
}

void WebView::ShowInspector() {
  RequireMainThread("inspector show");
  // Without developer extras in configuration_, which MakeWebView fills, the call does nothing.
  if (configuration_.Preferences.DeveloperExtrasEnabled) inspectorShown_ = true;
}

void WebView::RunPrintOperation(PrintOperation operation) {
  RequireMainThread("runOperationModal");
  printOperations_.push_back(std::move(operation));
}

void WebView::PlayNavigation() {
  RequireMainThread("navigation");
  // Each step looks the delegate up again: one step may replace it.
  if (auto d = navigationDelegate_.lock()) d->DidStartProvisionalNavigation(*this);
  if (auto d = navigationDelegate_.lock()) d->DidCommitNavigation(*this);
  if (auto d = navigationDelegate_.lock()) d->DidFinishNavigation(*this);
}

void WebView::TerminateWebContentProcess() {
  RequireMainThread("webContentProcessDidTerminate");
  // Tasks are stopped before the delegate hears of the termination.
  stopAllTasks();
  if (auto d = navigationDelegate_.lock()) d->WebContentProcessDidTerminate(*this);
}

std::shared_ptr<WebView> MakeWebView(NSRect frame, WebViewConfiguration configuration) {
  auto view = std::make_shared<WebView>();
  view->SetFrame(frame);
  // Handlers are installed through the view's setters, so schemes are lower-cased as at any later
  // registration.
  for (auto& [scheme, handler] : configuration.URLSchemeHandlers) view->SetURLSchemeHandler(handler, scheme);
  for (auto& [name, handler] : configuration.ScriptMessageHandlers) view->AddScriptMessageHandler(handler, name);
  // The view holds its handlers itself, so a handler removed later is gone.
  configuration.URLSchemeHandlers.clear();
  configuration.ScriptMessageHandlers.clear();
  view->configuration_ = std::move(configuration);
  return view;
}

bool WebView::PostScriptMessage(ScriptMessage message) {
  RequireMainThread("postMessage");
  // The message name is matched exactly, without the lower-casing used for schemes.
  auto handler = messageHandlers_.find(message.Name);
  // false tells the caller that the message was dropped for want of a handler.
  if (handler == messageHandlers_.end()) return false;
  std::shared_ptr<ScriptMessageHandler> keep = handler->second;
  keep->DidReceiveScriptMessage(*this, message);
  return true;
}

size_t WebView::RunningTasks() {
  RequireMainThread("runningTasks");
  size_t running = 0;
  for (const auto& weak : tasks_) {
    auto task = weak.lock();
    if (!task) continue;
    const URLSchemeTask::State state = task->GetState();
    // Only live tasks in Started or Responded count. Tasks that ended but are still owned
    // elsewhere stay in tasks_ uncounted.
    if (state == URLSchemeTask::State::Started || state == URLSchemeTask::State::Responded) ++running;
  }
  return running;
}

}  // namespace tolvy::toolkit

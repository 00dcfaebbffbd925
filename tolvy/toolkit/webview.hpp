// The web view of a window: it loads pages, runs scripts in them, hands every request of a custom scheme to
// that scheme's handler as a URLSchemeTask, and hands messages that page script posts to the script-message
// handler registered under the message's name. Headless: the page is played by the Driver.
//
// A web view belongs to the main thread: every operation is called there. Only the tasks it hands out may
// be answered from other threads.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tolvy/base/json.hpp"
#include "tolvy/toolkit/url_scheme_task.hpp"

namespace tolvy::toolkit {

class WebView;

class URLSchemeHandler {
 public:
  virtual ~URLSchemeHandler() = default;
  // A page asks for a URL of the handler's scheme; called on the main thread. A handler that answers after
  // returning retains the task.
  virtual void StartURLSchemeTask(WebView& view, URLSchemeTask& task) = 0;
  // The page went away before the task ended; the task's reply operations now raise TaskStoppedError.
  virtual void StopURLSchemeTask(WebView& view, URLSchemeTask& task) = 0;
};

// The frame a message came from.
struct FrameInfo {
  bool MainFrame = true;
  // The URL of the frame's document; empty for a document without one (HTML loaded without a base URL).
  std::string RequestURL;
};

struct ScriptMessage {
  std::string Name;
  // Whatever the script posted: a string, a number, an object ...
  base::JSON Body;
  FrameInfo Frame;
};

class ScriptMessageHandler {
 public:
  virtual ~ScriptMessageHandler() = default;
  // Called on the main thread.
  virtual void DidReceiveScriptMessage(WebView& view, const ScriptMessage& message) = 0;
};

class WebView {
 public:
  WebView();
  // Stops the tasks still running: the page goes away with its view.
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  void SetURLSchemeHandler(std::shared_ptr<URLSchemeHandler> handler, const std::string& scheme);
  void AddScriptMessageHandler(std::shared_ptr<ScriptMessageHandler> handler, const std::string& name);
  void RemoveScriptMessageHandler(const std::string& name);

  // Navigating replaces the page: the tasks of the old page are stopped.
  void LoadURL(std::string url);
  void LoadHTMLString(std::string html, std::string baseURL);
  // Runs script in the page; its result is not reported.
  void EvaluateJavaScript(std::string script);

  const std::string& URL() const { return url_; }
  const std::string& HTML() const { return html_; }
  // Every script run in the page, in order.
  const std::vector<std::string>& EvaluatedScripts() const { return scripts_; }

  // The page's side, played by the Driver.
  //
  // A request of the page. A URL of a scheme without a handler fails at once ("unsupported URL").
  std::shared_ptr<URLSchemeTask> StartURLSchemeTask(URLRequest request);
  // The same for a task made beforehand (off the main thread, as a page's fetch is made elsewhere).
  void StartURLSchemeTask(const std::shared_ptr<URLSchemeTask>& task);
  // The page stops waiting for the task (it navigates away or cancels the fetch); nothing happens once the
  // task has ended.
  void StopURLSchemeTask(URLSchemeTask& task);
  // Page script posts body to the handler registered under name; false when there is none.
  bool PostScriptMessage(ScriptMessage message);
  // Tasks that are still running.
  size_t RunningTasks();
  // Called on the main thread with each script run in the page, once it is recorded, so that a page played
  // outside this process runs it too; an empty function removes the observer.
  void SetScriptObserver(std::function<void(const std::string& script)> observer);

 private:
  void stopAllTasks();
  void stop(URLSchemeTask& task);

  std::map<std::string, std::shared_ptr<URLSchemeHandler>> schemeHandlers_;
  std::map<std::string, std::shared_ptr<ScriptMessageHandler>> messageHandlers_;
  std::vector<std::weak_ptr<URLSchemeTask>> tasks_;
  std::string url_;
  std::string html_;
  std::vector<std::string> scripts_;
  std::function<void(const std::string&)> scriptObserver_;
};

}  // namespace tolvy::toolkit

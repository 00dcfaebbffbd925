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
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "tolvy/base/json.hpp"
#include "tolvy/toolkit/url_scheme_task.hpp"
#include "tolvy/toolkit/view.hpp"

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

// Told of the steps of the page's navigations; the page's side calls it, never from inside a load call.
class NavigationDelegate {
 public:
  virtual ~NavigationDelegate() = default;
  virtual void DidStartProvisionalNavigation(WebView&) {}
  virtual void DidReceiveServerRedirectForProvisionalNavigation(WebView&) {}
  virtual void DidCommitNavigation(WebView&) {}
  virtual void DidFinishNavigation(WebView&) {}
  virtual void WebContentProcessDidTerminate(WebView&) {}
};

// Preferences of the pages; an unset one keeps the engine's default.
struct WebPreferences {
  std::optional<bool> TabFocusesLinks;
  std::optional<bool> TextInteractionEnabled;
  std::optional<bool> ElementFullscreenEnabled;
  std::optional<bool> JavaScriptCanOpenWindowsAutomatically;
  std::optional<double> MinimumFontSize;
  bool FraudulentWebsiteWarningEnabled = true;
  // The inspector may open.
  bool DeveloperExtrasEnabled = false;
};

// Media types that need a user action before they play: 0 none, 1 audio, 2 video, all by default.
inline constexpr uint64_t kAudiovisualMediaTypeAll = ~0ULL;

// What a web view is made with.
struct WebViewConfiguration {
  WebPreferences Preferences;
  std::optional<bool> AllowsAirPlayForMediaPlayback;
  uint64_t MediaTypesRequiringUserActionForPlayback = kAudiovisualMediaTypeAll;
  bool SuppressesIncrementalRendering = false;
  std::string ApplicationNameForUserAgent;
  std::vector<std::pair<std::string, std::shared_ptr<URLSchemeHandler>>> URLSchemeHandlers;
  // The user content controller's script-message handlers, by name.
  std::vector<std::pair<std::string, std::shared_ptr<ScriptMessageHandler>>> ScriptMessageHandlers;
};

// How a page is printed.
struct PrintInfo {
  // 0 automatic.
  int64_t HorizontalPagination = 0;
  int64_t VerticalPagination = 0;
  bool HorizontallyCentered = false;
  bool VerticallyCentered = false;
  // 0 portrait, 1 landscape.
  int64_t Orientation = 0;
  double TopMargin = 0, BottomMargin = 0, LeftMargin = 0, RightMargin = 0;
};

struct PrintOperation {
  PrintInfo Info;
  bool ShowsPrintPanel = false;
  bool ShowsProgressPanel = false;
  NSRect ViewFrame;
  // The window it ran as a sheet on; 0 for none.
  int SheetWindowNumber = 0;
};

class WebView : public View {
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

  // View settings.
  double Magnification() const { return magnification_; }
  void SetMagnification(double m) { magnification_ = m; }
  bool AllowsMagnification() const { return allowsMagnification_; }
  void SetAllowsMagnification(bool a) { allowsMagnification_ = a; }
  bool AllowsBackForwardNavigationGestures() const { return backForwardGestures_; }
  void SetAllowsBackForwardNavigationGestures(bool a) { backForwardGestures_ = a; }
  bool DrawsBackground() const { return drawsBackground_; }
  void SetDrawsBackground(bool d) { drawsBackground_ = d; }
  Color BackgroundColor() const { return backgroundColor_; }
  void SetBackgroundColor(Color c) { backgroundColor_ = c; }
  const WebViewConfiguration& Configuration() const { return configuration_; }
  WebPreferences& Preferences() { return configuration_.Preferences; }
  // The navigation delegate is held weakly.
  void SetNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate) { navigationDelegate_ = std::move(delegate); }
  std::shared_ptr<NavigationDelegate> GetNavigationDelegate() const { return navigationDelegate_.lock(); }

  // Reloads the page (from the cache or from its origin); the old page's tasks stop.
  void Reload();
  void ReloadFromOrigin();
  int Reloads() const { return reloads_; }
  int ReloadsFromOrigin() const { return reloadsFromOrigin_; }
  // The development inspector: shows it when developer extras are enabled.
  void ShowInspector();
  bool InspectorShown() const { return inspectorShown_; }
  // Prints the page; the operation is recorded.
  void RunPrintOperation(PrintOperation operation);
  const std::vector<toolkit::PrintOperation>& PrintOperations() const { return printOperations_; }

  // An action sent along the responder chain: the web view takes the editing, find and speech commands
  // ("copy:", "pasteAsPlainText:", "performTextFinderAction:", "startSpeaking:", ...) and records them.
  bool PerformEditingCommand(const std::string& action);
  const std::vector<std::string>& EditingCommands() const { return editingCommands_; }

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
  // The page's navigation reaches its steps: started, committed, finished, each told to the delegate.
  void PlayNavigation();
  // The content process ends: the delegate is told; the page is gone until it reloads.
  void TerminateWebContentProcess();

 private:
  void stopAllTasks();
  void stop(URLSchemeTask& task);

  std::map<std::string, std::shared_ptr<URLSchemeHandler>> schemeHandlers_;
  std::map<std::string, std::shared_ptr<ScriptMessageHandler>> messageHandlers_;
  std::vector<std::weak_ptr<URLSchemeTask>> tasks_;
  std::string url_;
  std::string html_;
  std::vector<std::string> scripts_;
  std::vector<std::string> editingCommands_;
  std::function<void(const std::string&)> scriptObserver_;
  WebViewConfiguration configuration_;
  std::weak_ptr<NavigationDelegate> navigationDelegate_;
  double magnification_ = 1.0;
  bool allowsMagnification_ = false;
  bool backForwardGestures_ = false;
  bool drawsBackground_ = true;
  Color backgroundColor_{1, 1, 1, 1};
  int reloads_ = 0;
  int reloadsFromOrigin_ = 0;
  bool inspectorShown_ = false;
  std::vector<toolkit::PrintOperation> printOperations_;

  friend std::shared_ptr<WebView> MakeWebView(NSRect frame, WebViewConfiguration configuration);
};

// The one way product code makes a web view: the headless page with configuration's handlers installed.
std::shared_ptr<WebView> MakeWebView(NSRect frame, WebViewConfiguration configuration);

}  // namespace tolvy::toolkit

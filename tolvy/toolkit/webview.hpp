// The web view of a window: it loads pages, runs scripts in them, hands every request of a custom scheme to
// that scheme's handler as a URLSchemeTask, hands messages that page script posts to the script-message
// handler registered under the message's name, and asks its UI delegate when the page's file input wants
// files. Made by MakeWebView: on the GTK face a real page engine runs the page; on the headless face the
// page is played by the Driver.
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
#include <string_view>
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
  // The navigation failed (before or after its commit, or was cancelled by another); told once, and no
  // finish follows for it.
  virtual void DidFailNavigation(WebView&, const std::string& /*description*/) {}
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

// When a user script runs in each document: before anything of the page, or once the document is parsed.
enum class UserScriptInjectionTime { AtDocumentStart, AtDocumentEnd };

struct UserScript {
  std::string Source;
  UserScriptInjectionTime InjectionTime = UserScriptInjectionTime::AtDocumentEnd;
  bool ForMainFrameOnly = true;
};

// What a script run in the page gave: its value as JSON (null for undefined), or the error it raised.
struct ScriptResult {
  base::JSON Value;
  // Empty when the script completed.
  std::string Error;
  bool Failed() const { return !Error.empty(); }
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

// What the page's file input asks for.
struct OpenPanelParameters {
  bool AllowsMultipleSelection = false;
  bool AllowsDirectories = false;
};

// Answers the page's requests for user interface. Without one, a file input gets no files.
class UIDelegate {
 public:
  virtual ~UIDelegate() = default;
  // The page's file input asks for files: completion gets the chosen paths, or none when the user cancelled.
  // completion is called once, on the main thread, now or later.
  virtual void RunOpenPanel(WebView& view, const OpenPanelParameters& parameters, const FrameInfo& frame,
                            std::function<void(std::optional<std::vector<std::string>>)> completion) = 0;
};

// The web view as native code sees it. The page itself lies behind it: a real engine's on the GTK face, the
// Driver's on the headless face; callers do not know which.
class WebView : public View {
 public:
  ~WebView() override = default;

  virtual void SetURLSchemeHandler(std::shared_ptr<URLSchemeHandler> handler, const std::string& scheme) = 0;
  virtual void AddScriptMessageHandler(std::shared_ptr<ScriptMessageHandler> handler, const std::string& name) = 0;
  virtual void RemoveScriptMessageHandler(const std::string& name) = 0;

  // Navigating replaces the page: the tasks of the old page are stopped.
  virtual void LoadURL(std::string url) = 0;
  virtual void LoadHTMLString(std::string html, std::string baseURL) = 0;
  // The URL of the page, or the base URL of HTML loaded.
  virtual const std::string& URL() const = 0;
  // Runs script in the page; its result is not reported. The page takes its own copy of the text, so the
  // caller's buffer may be reused at once.
  virtual void EvaluateJavaScript(std::string_view script) = 0;
  // Runs script in the page and hands its result or error to completion, once, later, on the main thread.
  virtual void EvaluateJavaScriptWithResult(std::string_view script,
                                            std::function<void(ScriptResult)> completion) = 0;
  // Scripts run in every document the view loads from now on, in the order added.
  virtual void AddUserScript(UserScript script) = 0;
  virtual void RemoveAllUserScripts() = 0;

  // View settings.
  virtual double Magnification() const = 0;
  virtual void SetMagnification(double m) = 0;
  virtual bool AllowsMagnification() const = 0;
  virtual void SetAllowsMagnification(bool a) = 0;
  virtual bool AllowsBackForwardNavigationGestures() const = 0;
  virtual void SetAllowsBackForwardNavigationGestures(bool a) = 0;
  virtual bool DrawsBackground() const = 0;
  virtual void SetDrawsBackground(bool d) = 0;
  virtual Color BackgroundColor() const = 0;
  virtual void SetBackgroundColor(Color c) = 0;
  virtual const WebViewConfiguration& Configuration() const = 0;
  const WebPreferences& Preferences() const { return Configuration().Preferences; }
  // Replaces the preferences; the page sees them from now on.
  virtual void SetPreferences(WebPreferences preferences) = 0;
  // The delegates are held weakly.
  virtual void SetNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate) = 0;
  virtual std::shared_ptr<NavigationDelegate> GetNavigationDelegate() const = 0;
  virtual void SetUIDelegate(std::weak_ptr<toolkit::UIDelegate> delegate) = 0;
  virtual std::shared_ptr<toolkit::UIDelegate> GetUIDelegate() const = 0;

  // Reloads the page (from the cache or from its origin); the old page's tasks stop.
  virtual void Reload() = 0;
  virtual void ReloadFromOrigin() = 0;
  // The development inspector: shows it when developer extras are enabled.
  virtual void ShowInspector() = 0;
  virtual void RunPrintOperation(PrintOperation operation) = 0;
  // An action sent along the responder chain: the web view takes the editing, find and speech commands
  // ("copy:", "pasteAsPlainText:", "performTextFinderAction:", "startSpeaking:", ...); whether it took it.
  virtual bool PerformEditingCommand(const std::string& action) = 0;

 protected:
  WebView() = default;
};

// The one way to make a web view: configured from configuration, its handlers installed; the GTK view or the
// headless one, after the toolkit's face (face.hpp). Main thread.
std::shared_ptr<WebView> MakeWebView(NSRect frame, WebViewConfiguration configuration);

}  // namespace tolvy::toolkit

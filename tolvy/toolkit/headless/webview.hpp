// The headless web view: the page behind the WebView interface, played by the Driver. Only the headless
// face and the Driver see this class; everything else holds a WebView.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolvy/toolkit/webview.hpp"

namespace tolvy::toolkit {

// The scripts a page ran, kept cheaply and bounded: each is appended to the newer of two reused buffers;
// once that one is full it becomes the older and the old older is dropped. A script costs one copy into
// memory already there; the record holds at least the last generation's worth.
class ScriptRecord {
 public:
  // Small enough that a stream of short scripts stays in the processor's caches.
  static constexpr size_t kGenerationBytes = size_t{4} << 20;
  static constexpr size_t kGenerationScripts = size_t{1} << 14;

  void Add(std::string_view script);
  // Oldest first.
  std::vector<std::string> Kept() const;

 private:
  struct generation {
    std::string bytes;
    std::vector<size_t> ends;
    void appendTo(std::vector<std::string>& out) const;
  };
  generation older_, newer_;
};

class HeadlessWebView final : public WebView {
 public:
  static std::shared_ptr<HeadlessWebView> Make(NSRect frame, WebViewConfiguration configuration);
  HeadlessWebView();
  // Stops the tasks still running: the page goes away with its view.
  ~HeadlessWebView() override;

  void SetURLSchemeHandler(std::shared_ptr<URLSchemeHandler> handler, const std::string& scheme) override;
  void AddScriptMessageHandler(std::shared_ptr<ScriptMessageHandler> handler, const std::string& name) override;
  void RemoveScriptMessageHandler(const std::string& name) override;
  void LoadURL(std::string url) override;
  void LoadHTMLString(std::string html, std::string baseURL) override;
  const std::string& URL() const override { return url_; }
  void EvaluateJavaScript(std::string_view script) override;
  // The headless page runs no script: the script is recorded as EvaluateJavaScript records it, and
  // completion gets an error.
  void EvaluateJavaScriptWithResult(std::string_view script, std::function<void(ScriptResult)> completion) override;
  void AddUserScript(UserScript script) override;
  void RemoveAllUserScripts() override;

  double Magnification() const override { return magnification_; }
  void SetMagnification(double m) override { magnification_ = m; }
  bool AllowsMagnification() const override { return allowsMagnification_; }
  void SetAllowsMagnification(bool a) override { allowsMagnification_ = a; }
  bool AllowsBackForwardNavigationGestures() const override { return backForwardGestures_; }
  void SetAllowsBackForwardNavigationGestures(bool a) override { backForwardGestures_ = a; }
  bool DrawsBackground() const override { return drawsBackground_; }
  void SetDrawsBackground(bool d) override { drawsBackground_ = d; }
  Color BackgroundColor() const override { return backgroundColor_; }
  void SetBackgroundColor(Color c) override { backgroundColor_ = c; }
  const WebViewConfiguration& Configuration() const override { return configuration_; }
  void SetPreferences(WebPreferences p) override { configuration_.Preferences = std::move(p); }
  void SetNavigationDelegate(std::weak_ptr<NavigationDelegate> d) override { navigationDelegate_ = std::move(d); }
  std::shared_ptr<NavigationDelegate> GetNavigationDelegate() const override { return navigationDelegate_.lock(); }
  void SetUIDelegate(std::weak_ptr<toolkit::UIDelegate> d) override { uiDelegate_ = std::move(d); }
  std::shared_ptr<toolkit::UIDelegate> GetUIDelegate() const override { return uiDelegate_.lock(); }

  void Reload() override;
  void ReloadFromOrigin() override;
  void ShowInspector() override;
  void RunPrintOperation(PrintOperation operation) override;
  bool PerformEditingCommand(const std::string& action) override;

  // The page's record.
  const std::string& HTML() const { return html_; }
  std::vector<std::string> EvaluatedScripts() const { return scripts_.Kept(); }
  int Reloads() const { return reloads_; }
  int ReloadsFromOrigin() const { return reloadsFromOrigin_; }
  bool InspectorShown() const { return inspectorShown_; }
  const std::vector<toolkit::PrintOperation>& PrintOperations() const { return printOperations_; }
  const std::vector<std::string>& EditingCommands() const { return editingCommands_; }
  const std::vector<UserScript>& UserScripts() const { return userScripts_; }

  // The page's side.
  //
  // A request of the page, for a task made beforehand (off the main thread, as a page's fetch is made
  // elsewhere). A URL of a scheme without a handler fails at once ("unsupported URL").
  void StartURLSchemeTask(const std::shared_ptr<URLSchemeTask>& task);
  // The page stops waiting for the task; nothing happens once the task has ended.
  void StopURLSchemeTask(URLSchemeTask& task);
  // Page script posts to the handler registered under the message's name; false when there is none.
  bool PostScriptMessage(ScriptMessage message);
  // Tasks that are still running.
  size_t RunningTasks();
  // Called with each script run in the page once it is recorded, so that a page played outside this process
  // runs it too; an empty function removes the observer.
  void SetScriptObserver(std::function<void(const std::string& script)> observer);
  // The page's navigation reaches its steps: started, committed, finished, each told to the delegate.
  void PlayNavigation();
  // The content process ends: the delegate is told; the page is gone until it reloads.
  void TerminateWebContentProcess();
  // The page's file input asks the UI delegate for files; false without a delegate (the input gets none).
  bool RunFileInput(const OpenPanelParameters& parameters, const FrameInfo& frame);
  // What the latest file input received: none until it was answered; empty when the user cancelled.
  const std::optional<std::vector<std::string>>& FileInputFiles() const { return fileInputFiles_; }

 private:
  void stopAllTasks();
  void stop(URLSchemeTask& task);

  std::map<std::string, std::shared_ptr<URLSchemeHandler>> schemeHandlers_;
  std::map<std::string, std::shared_ptr<ScriptMessageHandler>> messageHandlers_;
  std::vector<std::weak_ptr<URLSchemeTask>> tasks_;
  std::string url_;
  std::string html_;
  ScriptRecord scripts_;
  std::vector<std::string> editingCommands_;
  std::vector<UserScript> userScripts_;
  std::function<void(const std::string&)> scriptObserver_;
  WebViewConfiguration configuration_;
  std::weak_ptr<NavigationDelegate> navigationDelegate_;
  std::weak_ptr<toolkit::UIDelegate> uiDelegate_;
  double magnification_ = 1.0;
  bool allowsMagnification_ = false;
  bool backForwardGestures_ = false;
  bool drawsBackground_ = true;
  Color backgroundColor_{1, 1, 1, 1};
  int reloads_ = 0;
  int reloadsFromOrigin_ = 0;
  bool inspectorShown_ = false;
  std::vector<toolkit::PrintOperation> printOperations_;
  // Each file input's answer is told apart from an earlier one's.
  uint64_t fileInputs_ = 0;
  std::optional<std::vector<std::string>> fileInputFiles_;
};

}  // namespace tolvy::toolkit

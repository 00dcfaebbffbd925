// The web view of the GTK face: WebKitGTK runs the page. Only the GTK face and the Driver see this class;
// everything else holds a WebView.
//
// Its widget lives in an offscreen window of its own until a window takes it (NativeWidget); the page
// runs either way. Main thread only, as every GTK call.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tolvy/toolkit/webview.hpp"

typedef struct _GtkWidget GtkWidget;
typedef union _GdkEvent GdkEvent;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitUserScript WebKitUserScript;

namespace tolvy::toolkit {

class GtkSchemeRequest;

class GtkWebView final : public WebView {
 public:
  static std::shared_ptr<GtkWebView> Make(NSRect frame, WebViewConfiguration configuration);
  // Stops the scheme tasks still running and destroys the widget, wherever it is hosted.
  ~GtkWebView() override;

  void SetURLSchemeHandler(std::shared_ptr<URLSchemeHandler> handler, const std::string& scheme) override;
  void AddScriptMessageHandler(std::shared_ptr<ScriptMessageHandler> handler, const std::string& name) override;
  void RemoveScriptMessageHandler(const std::string& name) override;
  void LoadURL(std::string url) override;
  void LoadHTMLString(std::string html, std::string baseURL) override;
  const std::string& URL() const override { return url_; }
  void EvaluateJavaScript(std::string_view script) override;
  void EvaluateJavaScriptWithResult(std::string_view script, std::function<void(ScriptResult)> completion) override;
  void AddUserScript(UserScript script) override;
  void RemoveAllUserScripts() override;

  double Magnification() const override;
  void SetMagnification(double m) override;
  bool AllowsMagnification() const override { return allowsMagnification_; }
  void SetAllowsMagnification(bool a) override { allowsMagnification_ = a; }
  bool AllowsBackForwardNavigationGestures() const override { return backForwardGestures_; }
  void SetAllowsBackForwardNavigationGestures(bool a) override { backForwardGestures_ = a; }
  bool DrawsBackground() const override { return drawsBackground_; }
  void SetDrawsBackground(bool d) override;
  Color BackgroundColor() const override { return backgroundColor_; }
  void SetBackgroundColor(Color c) override;
  const WebViewConfiguration& Configuration() const override { return configuration_; }
  void SetPreferences(WebPreferences preferences) override;
  void SetNavigationDelegate(std::weak_ptr<NavigationDelegate> d) override { navigationDelegate_ = std::move(d); }
  std::shared_ptr<NavigationDelegate> GetNavigationDelegate() const override { return navigationDelegate_.lock(); }
  void SetUIDelegate(std::weak_ptr<toolkit::UIDelegate> d) override { uiDelegate_ = std::move(d); }
  std::shared_ptr<toolkit::UIDelegate> GetUIDelegate() const override { return uiDelegate_.lock(); }

  void Reload() override;
  void ReloadFromOrigin() override;
  void ShowInspector() override;
  void RunPrintOperation(PrintOperation operation) override;
  bool PerformEditingCommand(const std::string& action) override;

  // The widget that shows the page, for the window that hosts the view.
  GtkWidget* NativeWidget() const;
  // Ends the page's content process (for tests): the view hears of it as of a crash.
  void TerminateWebProcess();
  // The primary mouse button goes down and up at a point of the view (top-left origin), as the user's input.
  void SynthesizeClick(double x, double y);
  // The last mouse button pressed on the view (null before the first): a menu the page asks for at a click
  // opens with it, as GTK needs the event that triggers a pop-up.
  const GdkEvent* LastButtonPress() const { return lastPress_; }

  // For the scheme bridge: the handler of a scheme on this view (null for none), and the running requests.
  std::shared_ptr<URLSchemeHandler> SchemeHandler(const std::string& scheme) const;
  void Track(const std::shared_ptr<GtkSchemeRequest>& request);
  // A request ended: the view lets go of it. Its caller holds the request, which outlives the call.
  void RequestEnded(const GtkSchemeRequest* request);
  // The view of a WebKit view made here; null for another.
  static GtkWebView* Of(WebKitWebView* view);

 protected:
  void FrameDidChange() override;
  void SuperviewDidChange() override { FrameDidChange(); }

 private:
  struct Signals;
  GtkWebView() = default;
  void build();
  void applyPreferences();
  void applyBackground();
  void stopAllTasks();
  void loadChanged(int event);
  void loadFailed(const std::string& description);
  void processTerminated();
  bool runFileChooser(void* request);
  void scriptMessage(const std::string& name, std::string json);

  WebKitWebView* webView_ = nullptr;
  GtkWidget* offscreen_ = nullptr;
  // The message handlers live in a script world of their own, where only the top frame's document reaches
  // them: its page posts through a stand-in (window.webkit.messageHandlers.<name>.postMessage) that hands
  // the message to that world as a DOM event of its document. A frame of another origin cannot touch that
  // document, so it can post nothing (the engine does not say which frame posted a message). Rebuilt when
  // the handlers change, and after the user scripts are removed.
  void installMessageBridge();
  // Lets go of the bridge's scripts, taking them out of the content manager first when they are still added.
  void releaseMessageBridge(bool added);
  WebKitUserContentManager* contentManager_ = nullptr;
  std::map<std::string, std::shared_ptr<URLSchemeHandler>> schemeHandlers_;
  std::map<std::string, std::shared_ptr<ScriptMessageHandler>> messageHandlers_;
  std::map<std::string, unsigned long> messageSignals_;
  // The page's side of the message handlers (see installMessageBridge); null while no handler is registered.
  WebKitUserScript* bridgePage_ = nullptr;
  WebKitUserScript* bridgeWorld_ = nullptr;
  // The requests whose reply has not ended.
  std::vector<std::shared_ptr<GtkSchemeRequest>> requests_;
  std::string url_;
  // The last load was HTML (loadHTMLString), not an address.
  bool loadedHTML_ = false;
  WebViewConfiguration configuration_;
  std::weak_ptr<NavigationDelegate> navigationDelegate_;
  std::weak_ptr<toolkit::UIDelegate> uiDelegate_;
  bool allowsMagnification_ = false;
  bool backForwardGestures_ = false;
  bool drawsBackground_ = true;
  Color backgroundColor_{1, 1, 1, 1};
  // The current load failed: its finish is not told.
  bool loadFailed_ = false;
  // Each file chooser's answer is told apart from an earlier one's.
  uint64_t fileChoosers_ = 0;
  GdkEvent* lastPress_ = nullptr;
};

}  // namespace tolvy::toolkit

/*
 * Implements the web view on WebKitGTK. Make builds the engine view with its own user content
 * manager on the shared web context, keeps it in an offscreen window until a real window takes the
 * widget, and installs the configured scheme and script-message handlers. Engine signals come back
 * through the Signals struct, turning load events into navigation delegate calls and holding file
 * chooser requests until the UI delegate answers; tracked scheme requests are stopped on every
 * load, reload, process death and destruction. Script messages pass through two injected user
 * scripts: the page posts to window.webkit.messageHandlers, a separate script world relays each
 * message to the engine, and the view hands it on as parsed JSON.
 */
#include "tolvy/toolkit/gtk/webview.hpp"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "tolvy/base/ascii.hpp"
#include "tolvy/base/json.hpp"
#include "tolvy/toolkit/fault.hpp"
#include "tolvy/toolkit/gtk/drop.hpp"
#include "tolvy/toolkit/gtk/webview_scheme.hpp"

namespace tolvy::toolkit {
namespace {

// The key under which the engine view carries its GtkWebView pointer, read by Of and cleared in
// the destructor.
constexpr char kViewKey[] = "tolvy-web-view";
// The script world of the message handlers.
constexpr char kMessageWorld[] = "tolvy-messages";

// Sizes are rounded and at least 1: 0.4 points gives 1, 99.5 gives 100, and a negative width gives
// 1.
int sizeOf(double points) { return std::max(1, static_cast<int>(std::lround(points))); }

// A JavaScript value as JSON; undefined and what JSON cannot hold (functions, cycles) as null.
base::JSON jsonOf(JSCValue* value) {
  // Text that does not parse as JSON also comes back as null.
  if (value == nullptr || jsc_value_is_undefined(value)) return nullptr;
  char* text = jsc_value_to_json(value, 0);
  if (text == nullptr) return nullptr;
  auto parsed = base::json::Parse<base::JSON>(text);
  g_free(text);
  return parsed.Ok() ? std::move(parsed).Value() : base::JSON(nullptr);
}

// The editing actions of the responder chain and the engine's commands for them.
const char* editingCommandFor(const std::string& action) {
  // Matched on exact selector text; "delete:" uses an engine command name written out as a
  // literal. Anything unlisted returns null, and PerformEditingCommand then reports false.
  static const std::pair<const char*, const char*> kCommands[] = {
      {"undo:", WEBKIT_EDITING_COMMAND_UNDO},
      {"redo:", WEBKIT_EDITING_COMMAND_REDO},
      {"cut:", WEBKIT_EDITING_COMMAND_CUT},
      {"copy:", WEBKIT_EDITING_COMMAND_COPY},
      {"paste:", WEBKIT_EDITING_COMMAND_PASTE},
      {"pasteAsPlainText:", WEBKIT_EDITING_COMMAND_PASTE_AS_PLAIN_TEXT},
      {"selectAll:", WEBKIT_EDITING_COMMAND_SELECT_ALL},
      {"delete:", "Delete"},
  };
  for (const auto& [a, command] : kCommands) {
    if (action == a) return command;
  }
  return nullptr;
}

}  // namespace

// The engine's signals, each back to its view.
struct GtkWebView::Signals {
  // data is the GtkWebView passed at connect time; the destructor disconnects every handler with
  // that data before the view goes.
  static GtkWebView* self(gpointer data) { return static_cast<GtkWebView*>(data); }
  static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) { self(data)->loadChanged(event); }
  static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, const char*, GError* error, gpointer data) {
    // FALSE lets the engine go on with its own handling of the failure.
    self(data)->loadFailed(error != nullptr ? error->message : "the load failed");
    return FALSE;
  }
  static void uriChanged(WebKitWebView* view, GParamSpec*, gpointer data) {
    const char* uri = webkit_web_view_get_uri(view);
    // url_ follows every change of the engine's address, not only the loads this view started.
    self(data)->url_ = uri != nullptr ? uri : "";
  }
  static void terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    self(data)->processTerminated();
  }
  static gboolean fileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
    return self(data)->runFileChooser(request);
  }
  static gboolean buttonPressed(GtkWidget*, GdkEventButton* event, gpointer data) {
    // Each press replaces the kept copy, so only the latest survives; it is freed here or in the
    // destructor.
    GdkEvent*& kept = self(data)->lastPress_;
    if (kept != nullptr) gdk_event_free(kept);
    kept = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
    // FALSE lets the press go on to the page.
    return FALSE;
  }
  // One per registered name, owned by its signal connection and deleted by freeTarget when that
  // connection is dropped.
  struct MessageTarget {
    GtkWebView* view;
    std::string name;
  };
  static void message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* target = static_cast<MessageTarget*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // undefined, or a value that has no JSON form, arrives as the text "null".
    char* text = value != nullptr && !jsc_value_is_undefined(value) ? jsc_value_to_json(value, 0) : nullptr;
    std::string json = text != nullptr ? text : "null";
    g_free(text);
    target->view->scriptMessage(target->name, std::move(json));
  }
  static void freeTarget(gpointer data, GClosure*) { delete static_cast<MessageTarget*>(data); }
};

std::shared_ptr<GtkWebView> GtkWebView::Make(NSRect frame, WebViewConfiguration configuration) {
  RequireMainThread("WebView");
  // Held in a shared_ptr from the start because runFileChooser takes a weak reference through
  // shared_from_this.
  std::shared_ptr<GtkWebView> view(new GtkWebView());
  view->configuration_ = std::move(configuration);
  view->build();
  // The frame is set before FrameDidChange so the offscreen size request uses it.
  view->SetFrame(frame);
  view->FrameDidChange();
  // Handlers go in through the same methods a caller uses, so each name is registered with the
  // engine only once.
  for (auto& [scheme, handler] : view->configuration_.URLSchemeHandlers) view->SetURLSchemeHandler(handler, scheme);
  for (auto& [name, handler] : view->configuration_.ScriptMessageHandlers) {
    view->AddScriptMessageHandler(handler, name);
  }
  // The view holds its handlers itself, so a handler removed later is gone.
  view->configuration_.URLSchemeHandlers.clear();
  view->configuration_.ScriptMessageHandlers.clear();
  return view;
}

void GtkWebView::build() {
  contentManager_ = webkit_user_content_manager_new();
  WebKitSettings* settings = webkit_settings_new();
  // Views share one web context but each has its own content manager, so user scripts and message
  // handlers stay per view.
  webView_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", SharedWebContext(),
                                          "user-content-manager", contentManager_, "settings", settings, nullptr));
  g_object_unref(settings);
  // Sinking the floating reference gives the view its own hold on the widget apart from any
  // container; the destructor's unref pairs with it.
  g_object_ref_sink(webView_);
  // Lets Of find this view from the engine view in any engine callback.
  g_object_set_data(G_OBJECT(webView_), kViewKey, this);
  applyPreferences();
  g_signal_connect(webView_, "load-changed", G_CALLBACK(Signals::loadChanged), this);
  g_signal_connect(webView_, "load-failed", G_CALLBACK(Signals::loadFailed), this);
  g_signal_connect(webView_, "notify::uri", G_CALLBACK(Signals::uriChanged), this);
  g_signal_connect(webView_, "web-process-terminated", G_CALLBACK(Signals::terminated), this);
  g_signal_connect(webView_, "run-file-chooser", G_CALLBACK(Signals::fileChooser), this);
  g_signal_connect(webView_, "button-press-event", G_CALLBACK(Signals::buttonPressed), this);
  // File drags onto the widget are taken by the view's own drop handling.
  TakeFileDrags(*this);
  // Until a window takes the widget, it lives in an offscreen window of its own, where the page runs and
  // draws as in a visible one.
  offscreen_ = gtk_offscreen_window_new();
  // Sunk so the view owns the offscreen window; the destructor destroys and unrefs it.
  g_object_ref_sink(offscreen_);
  gtk_container_add(GTK_CONTAINER(offscreen_), GTK_WIDGET(webView_));
  // Showing it maps the widget offscreen, giving it a GdkWindow, which SynthesizeClick needs.
  gtk_widget_show_all(offscreen_);
}

GtkWebView::~GtkWebView() {
  // Scheme tasks stop first; then each engine message handler is unregistered so no message
  // arrives during teardown.
  stopAllTasks();
  for (auto& [name, id] : messageSignals_) {
    g_signal_handler_disconnect(contentManager_, id);
    webkit_user_content_manager_unregister_script_message_handler_in_world(contentManager_, name.c_str(),
                                                                           kMessageWorld);
  }
  // false only drops the view's references to the bridge scripts without removing them from the
  // manager, which is released below.
  releaseMessageBridge(false);
  // No signal reaches this object after here, and Of returns null for anyone still holding the
  // engine view.
  g_signal_handlers_disconnect_by_data(webView_, this);
  g_object_set_data(G_OBJECT(webView_), kViewKey, nullptr);
  // Destroy takes the widget out of whichever container holds it; the unref then drops the view's
  // sunk reference.
  gtk_widget_destroy(GTK_WIDGET(webView_));
  g_object_unref(webView_);
  gtk_widget_destroy(offscreen_);
  g_object_unref(offscreen_);
  g_object_unref(contentManager_);
  if (lastPress_ != nullptr) gdk_event_free(lastPress_);
}

GtkWebView* GtkWebView::Of(WebKitWebView* view) {
  if (view == nullptr) return nullptr;
  // Engine views made elsewhere carry no pointer, so Of returns null for them.
  return static_cast<GtkWebView*>(g_object_get_data(G_OBJECT(view), kViewKey));
}

GtkWidget* GtkWebView::NativeWidget() const { return GTK_WIDGET(webView_); }

void GtkWebView::FrameDidChange() {
  // Only the offscreen window takes its size from the view. A window on the display gives the widget its
  // content area: a size asked of the widget there would be the window's least size, and the view may be
  // larger than its window's content (the window then grows with every layout).
  GtkWidget* widget = GTK_WIDGET(webView_);
  if (gtk_widget_get_parent(widget) != offscreen_) return;
  // The page draws offscreen at the size it will have in the window, the part of the view its superview
  // shows: a first frame of another size would be shown out of place until the next one.
  NSRect shown = Frame();
  if (const View* parent = Superview()) {
    const NSRect bounds = parent->Bounds();
    // Worked: a frame at x 50, 800 wide, in a superview 600 wide shows min(850, 600) − max(50, 0)
    // = 550.
    shown.Width = std::min(shown.X + shown.Width, bounds.Width) - std::max(shown.X, 0.0);
    shown.Height = std::min(shown.Y + shown.Height, bounds.Height) - std::max(shown.Y, 0.0);
  }
  // A view wholly outside its superview gives a zero or negative size, which sizeOf turns into 1.
  gtk_widget_set_size_request(widget, sizeOf(shown.Width), sizeOf(shown.Height));
}

void GtkWebView::SetURLSchemeHandler(std::shared_ptr<URLSchemeHandler> handler, const std::string& scheme) {
  RequireMainThread("setURLSchemeHandler");
  // Scheme names are lowercased before registering and storing, so "App" and "app" share one
  // handler; SchemeHandler looks the name up exactly as given.
  const std::string name = base::ToLowerASCII(scheme);
  RegisterScheme(name);
  // A second handler for a scheme replaces the first.
  schemeHandlers_[name] = std::move(handler);
}

std::shared_ptr<URLSchemeHandler> GtkWebView::SchemeHandler(const std::string& scheme) const {
  auto it = schemeHandlers_.find(scheme);
  return it != schemeHandlers_.end() ? it->second : nullptr;
}

// A tracked request stays alive until RequestEnded or stopAllTasks drops it.
void GtkWebView::Track(const std::shared_ptr<GtkSchemeRequest>& request) { requests_.push_back(request); }

void GtkWebView::RequestEnded(const GtkSchemeRequest* request) {
  auto it = std::find_if(requests_.begin(), requests_.end(), [&](const auto& r) { return r.get() == request; });
  // A request not in the list is ignored, so ending one twice does nothing more.
  if (it != requests_.end()) requests_.erase(it);
}

void GtkWebView::stopAllTasks() {
  std::vector<std::shared_ptr<GtkSchemeRequest>> requests;
  // The list is swapped out first, so a Stop that calls RequestEnded finds an empty list instead
  // of changing the one being walked.
  requests.swap(requests_);
  for (const auto& r : requests) r->Stop();
}

void GtkWebView::AddScriptMessageHandler(std::shared_ptr<ScriptMessageHandler> handler, const std::string& name) {
  RequireMainThread("addScriptMessageHandler");
  // Engine registration and the signal connection happen once per name; adding the name again only
  // replaces the handler.
  if (!messageSignals_.contains(name)) {
    if (!webkit_user_content_manager_register_script_message_handler_in_world(contentManager_, name.c_str(),
                                                                              kMessageWorld)) {
      Fault("the script-message handler \"" + name + "\" could not be registered");
    }
    // The detailed signal fires only for messages posted to this name.
    const std::string signal = "script-message-received::" + name;
    messageSignals_[name] =
        g_signal_connect_data(contentManager_, signal.c_str(), G_CALLBACK(Signals::message),
                              new Signals::MessageTarget{this, name}, Signals::freeTarget, GConnectFlags{});
  }
  messageHandlers_[name] = std::move(handler);
  // The bridge is rebuilt with every add; it is injected at document start, so pages loaded from
  // now on see the new name.
  installMessageBridge();
}

void GtkWebView::RemoveScriptMessageHandler(const std::string& name) {
  RequireMainThread("removeScriptMessageHandler");
  // The handler is erased even when the name was never registered with the engine.
  messageHandlers_.erase(name);
  auto it = messageSignals_.find(name);
  if (it == messageSignals_.end()) return;
  g_signal_handler_disconnect(contentManager_, it->second);
  webkit_user_content_manager_unregister_script_message_handler_in_world(contentManager_, name.c_str(), kMessageWorld);
  messageSignals_.erase(it);
  installMessageBridge();
}

void GtkWebView::releaseMessageBridge(bool added) {
  for (WebKitUserScript** script : {&bridgePage_, &bridgeWorld_}) {
    if (*script == nullptr) continue;
    // added is true while the scripts are still in the manager and must come out; false after the
    // manager was emptied, or in the destructor.
    if (added) webkit_user_content_manager_remove_script(contentManager_, *script);
    webkit_user_script_unref(*script);
    *script = nullptr;
  }
}

void GtkWebView::installMessageBridge() {
  releaseMessageBridge(true);
  // With no names, no bridge is installed at all.
  if (messageSignals_.empty()) return;
  std::string names;
  for (const auto& [name, id] : messageSignals_) {
    if (!names.empty()) names += ',';
    // Names are written as script string literals: handlers "a" and "b" give "a","b" inside the
    // array of both scripts.
    base::json::AppendString(names, name, {.script = true});
  }
  // The page's world: a stand-in for each handler that hands the message to the document as an event.
  const std::string page =
      "(() => { const handlers = {}; for (const name of [" + names + "]) { handlers[name] = Object.freeze({"
      "postMessage(message) { document.dispatchEvent(new CustomEvent('tolvy-message:' + name, {detail: message})); "
      "} }); } Object.defineProperty(window, 'webkit', {value: Object.freeze({messageHandlers: "
      "Object.freeze(handlers)}), configurable: false, writable: false}); })();";
  // The handlers' world: what the document hands over goes to the handler.
  const std::string world =
      "(() => { for (const name of [" + names + "]) { const handler = window.webkit.messageHandlers[name]; "
      "document.addEventListener('tolvy-message:' + name, (event) => handler.postMessage(event.detail)); } })();";
  // Without a world name this runs in the page's own world, where the page's scripts see the
  // frozen window.webkit.
  bridgePage_ = webkit_user_script_new(page.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  // This one runs in the message world, where window.webkit.messageHandlers holds the engine's
  // handlers registered in that world; the shared document carries the events between the two
  // worlds.
  bridgeWorld_ = webkit_user_script_new_for_world(world.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kMessageWorld, nullptr,
                                                  nullptr);
  // The handlers' world is added first so its listeners are in place before the page's script and
  // page code can dispatch.
  webkit_user_content_manager_add_script(contentManager_, bridgeWorld_);
  webkit_user_content_manager_add_script(contentManager_, bridgePage_);
}

void GtkWebView::scriptMessage(const std::string& name, std::string json) {
  auto handler = messageHandlers_.find(name);
  // A message for a name whose handler has since been removed is dropped.
  if (handler == messageHandlers_.end()) return;
  auto parsed = base::json::Parse<base::JSON>(json);
  ScriptMessage message{.Name = name, .Body = parsed.Ok() ? std::move(parsed).Value() : base::JSON(nullptr)};
  // The engine tells no frame for a message: it is taken as the main frame's, at the page's address now (a
  // page may have gone elsewhere since the last load). HTML loaded without a base URL has none.
  const char* now = webkit_web_view_get_uri(webView_);
  std::string address = now != nullptr ? now : "";
  // Worked: HTML loaded with an empty base URL reports "about:blank", and since url_ is empty the
  // message gets an empty RequestURL.
  if (loadedHTML_ && address == "about:blank" && (url_.empty() || url_ == "about:blank")) address.clear();
  message.Frame = {.MainFrame = true, .RequestURL = std::move(address)};
  // The copy keeps the handler alive if it removes itself during the call.
  std::shared_ptr<ScriptMessageHandler> keep = handler->second;
  keep->DidReceiveScriptMessage(*this, message);
}

void GtkWebView::LoadURL(std::string url) {
  RequireMainThread("loadRequest");
  // The previous page's scheme tasks stop before the new load; url_ is set now, before the engine
  // reports its address.
  stopAllTasks();
  url_ = url;
  loadedHTML_ = false;
  webkit_web_view_load_uri(webView_, url.c_str());
}

void GtkWebView::LoadHTMLString(std::string html, std::string baseURL) {
  RequireMainThread("loadHTMLString");
  stopAllTasks();
  url_ = baseURL;
  loadedHTML_ = true;
  // An empty base URL is passed as null, so the engine uses about:blank, which scriptMessage
  // treats as no address.
  webkit_web_view_load_html(webView_, html.c_str(), baseURL.empty() ? nullptr : baseURL.c_str());
}

void GtkWebView::EvaluateJavaScript(std::string_view script) {
  RequireMainThread("evaluateJavaScript");
  // The result and any error are ignored.
  webkit_web_view_evaluate_javascript(webView_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void GtkWebView::EvaluateJavaScriptWithResult(std::string_view script, std::function<void(ScriptResult)> completion) {
  RequireMainThread("evaluateJavaScript");
  // Without a completion no result is collected.
  if (!completion) return EvaluateJavaScript(script);
  // The completion moves to the heap; the callback's unique_ptr owns it and frees it after the
  // call.
  auto* pending = new std::function<void(ScriptResult)>(std::move(completion));
  webkit_web_view_evaluate_javascript(
      webView_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(ScriptResult)>> done(static_cast<std::function<void(ScriptResult)>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        ScriptResult r;
        if (value == nullptr) {
          // A failure with no error object still gets a message.
          r.Error = error != nullptr ? error->message : "the script failed";
          if (error != nullptr) g_error_free(error);
        } else {
          // Values with no JSON form come back as null.
          r.Value = jsonOf(value);
          g_object_unref(value);
        }
        (*done)(std::move(r));
      },
      pending);
}

void GtkWebView::AddUserScript(UserScript script) {
  RequireMainThread("addUserScript");
  WebKitUserScript* s = webkit_user_script_new(
      script.Source.c_str(),
      script.ForMainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      script.InjectionTime == UserScriptInjectionTime::AtDocumentStart ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                                                       : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
      nullptr, nullptr);
  // The manager keeps its own reference, so the view's is released at once.
  webkit_user_content_manager_add_script(contentManager_, s);
  webkit_user_script_unref(s);
}

void GtkWebView::RemoveAllUserScripts() {
  RequireMainThread("removeAllUserScripts");
  // Removing all scripts also removes the message bridge.
  webkit_user_content_manager_remove_all_scripts(contentManager_);
  // The message bridge is the view's own, not one of the scripts the caller added.
  releaseMessageBridge(false);
  installMessageBridge();
}

double GtkWebView::Magnification() const { return webkit_web_view_get_zoom_level(webView_); }

void GtkWebView::SetMagnification(double m) {
  RequireMainThread("setMagnification");
  // Zero, negative, NaN and infinite factors are ignored.
  if (m > 0 && std::isfinite(m)) webkit_web_view_set_zoom_level(webView_, m);
}

void GtkWebView::SetDrawsBackground(bool d) {
  drawsBackground_ = d;
  applyBackground();
}

void GtkWebView::SetBackgroundColor(Color c) {
  backgroundColor_ = c;
  applyBackground();
}

void GtkWebView::applyBackground() {
  GdkRGBA rgba{backgroundColor_.Red, backgroundColor_.Green, backgroundColor_.Blue,
               drawsBackground_ ? backgroundColor_.Alpha : 0.0};
  webkit_web_view_set_background_color(webView_, &rgba);
}

void GtkWebView::SetPreferences(WebPreferences preferences) {
  RequireMainThread("setPreferences");
  configuration_.Preferences = std::move(preferences);
  applyPreferences();
}

void GtkWebView::applyPreferences() {
  WebKitSettings* s = webkit_web_view_get_settings(webView_);
  const WebPreferences& p = configuration_.Preferences;
  webkit_settings_set_enable_developer_extras(s, p.DeveloperExtrasEnabled);
  // Optional preferences left unset keep the engine's current setting.
  if (p.TabFocusesLinks) webkit_settings_set_enable_tabs_to_links(s, *p.TabFocusesLinks);
  if (p.ElementFullscreenEnabled) webkit_settings_set_enable_fullscreen(s, *p.ElementFullscreenEnabled);
  if (p.JavaScriptCanOpenWindowsAutomatically) {
    webkit_settings_set_javascript_can_open_windows_automatically(s, *p.JavaScriptCanOpenWindowsAutomatically);
  }
  // A negative size becomes 0 and fractions are cut off: 9.7 gives 9.
  if (p.MinimumFontSize) webkit_settings_set_minimum_font_size(s, static_cast<guint32>(std::max(0.0, *p.MinimumFontSize)));
  // Any nonzero media type mask makes every playback wait for a user gesture.
  webkit_settings_set_media_playback_requires_user_gesture(s, configuration_.MediaTypesRequiringUserActionForPlayback != 0);
  if (!configuration_.ApplicationNameForUserAgent.empty()) {
    // The name and details are appended to the engine's own user agent; an empty name leaves it as
    // it was.
    webkit_settings_set_user_agent_with_application_details(s, configuration_.ApplicationNameForUserAgent.c_str(),
                                                            nullptr);
  }
}

void GtkWebView::Reload() {
  RequireMainThread("reload");
  stopAllTasks();
  webkit_web_view_reload(webView_);
}

void GtkWebView::ReloadFromOrigin() {
  RequireMainThread("reloadFromOrigin");
  stopAllTasks();
  webkit_web_view_reload_bypass_cache(webView_);
}

void GtkWebView::ShowInspector() {
  RequireMainThread("inspector show");
  // With developer extras off nothing happens.
  if (configuration_.Preferences.DeveloperExtrasEnabled) webkit_web_inspector_show(webkit_web_view_get_inspector(webView_));
}

void GtkWebView::RunPrintOperation(PrintOperation operation) {
  RequireMainThread("runOperationModal");
  WebKitPrintOperation* print = webkit_print_operation_new(webView_);
  GtkPageSetup* setup = gtk_page_setup_new();
  // Orientation 1 gives landscape; every other value gives portrait. Margins are taken in points.
  gtk_page_setup_set_orientation(setup, operation.Info.Orientation == 1 ? GTK_PAGE_ORIENTATION_LANDSCAPE
                                                                        : GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_top_margin(setup, operation.Info.TopMargin, GTK_UNIT_POINTS);
  gtk_page_setup_set_bottom_margin(setup, operation.Info.BottomMargin, GTK_UNIT_POINTS);
  gtk_page_setup_set_left_margin(setup, operation.Info.LeftMargin, GTK_UNIT_POINTS);
  gtk_page_setup_set_right_margin(setup, operation.Info.RightMargin, GTK_UNIT_POINTS);
  webkit_print_operation_set_page_setup(print, setup);
  g_object_unref(setup);
  if (operation.ShowsPrintPanel) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(webView_));
    // The toplevel is the dialog's parent when it is a window; otherwise the dialog has no parent.
    webkit_print_operation_run_dialog(print, GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr);
  } else {
    // Without the panel, printing uses the page setup given above.
    webkit_print_operation_print(print);
  }
  g_object_unref(print);
}

bool GtkWebView::PerformEditingCommand(const std::string& action) {
  RequireMainThread("performEditingCommand");
  const char* command = editingCommandFor(action);
  if (command == nullptr) return false;
  // Returns true once the command is sent; whether the page could carry it out is not reported.
  webkit_web_view_execute_editing_command(webView_, command);
  return true;
}

void GtkWebView::loadChanged(int event) {
  // Each step looks the delegate up again: one step may replace it.
  switch (static_cast<WebKitLoadEvent>(event)) {
    case WEBKIT_LOAD_STARTED:
      // Cleared at each start so a failure in an earlier load does not swallow this load's finish.
      loadFailed_ = false;
      if (auto d = navigationDelegate_.lock()) d->DidStartProvisionalNavigation(*this);
      break;
    case WEBKIT_LOAD_REDIRECTED:
      if (auto d = navigationDelegate_.lock()) d->DidReceiveServerRedirectForProvisionalNavigation(*this);
      break;
    case WEBKIT_LOAD_COMMITTED:
      if (auto d = navigationDelegate_.lock()) d->DidCommitNavigation(*this);
      break;
    case WEBKIT_LOAD_FINISHED:
      // A failed load ends with a finish event too: its failure was told instead.
      if (loadFailed_) {
        loadFailed_ = false;
        break;
      }
      if (auto d = navigationDelegate_.lock()) d->DidFinishNavigation(*this);
      break;
  }
}

void GtkWebView::loadFailed(const std::string& description) {
  // Only the first failure of a load reaches the delegate.
  if (loadFailed_) return;
  loadFailed_ = true;
  if (auto d = navigationDelegate_.lock()) d->DidFailNavigation(*this, description);
}

void GtkWebView::TerminateWebProcess() {
  RequireMainThread("terminateWebProcess");
  webkit_web_view_terminate_web_process(webView_);
}

void GtkWebView::SynthesizeClick(double x, double y) {
  RequireMainThread("click");
  GtkWidget* widget = GTK_WIDGET(webView_);
  GdkWindow* window = gtk_widget_get_window(widget);
  // A widget with no GdkWindow yet takes no click.
  if (window == nullptr) return;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
  // What the motion and the button events share: the window (each event holds a reference), the point.
  auto place = [&](auto& event) {
    // Each event holds its own reference to the window, released by gdk_event_free.
    event.window = GDK_WINDOW(g_object_ref(window));
    event.send_event = TRUE;
    event.time = GDK_CURRENT_TIME;
    event.x = x;
    event.y = y;
  };
  // The pointer moves to the point, then the button goes down and up there.
  for (GdkEventType type : {GDK_MOTION_NOTIFY, GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* e = gdk_event_new(type);
    if (type == GDK_MOTION_NOTIFY) {
      place(e->motion);
    } else {
      place(e->button);
      // Button 1, the primary button, for both press and release.
      e->button.button = 1;
    }
    gdk_event_set_device(e, pointer);
    // Delivered straight to the widget rather than through the event queue, so the click is
    // handled before this returns.
    gtk_widget_event(widget, e);
    gdk_event_free(e);
  }
}

void GtkWebView::processTerminated() {
  // The dead process's scheme tasks stop before the delegate is told.
  stopAllTasks();
  if (auto d = navigationDelegate_.lock()) d->WebContentProcessDidTerminate(*this);
}

bool GtkWebView::runFileChooser(void* raw) {
  auto* request = WEBKIT_FILE_CHOOSER_REQUEST(raw);
  // Each chooser gets a new number; a completion acts only if no later chooser has opened since.
  const uint64_t chooser = ++fileChoosers_;
  std::shared_ptr<toolkit::UIDelegate> delegate = uiDelegate_.lock();
  if (!delegate) {
    // With no UI delegate the request is cancelled at once; returning true keeps the engine from
    // showing a dialog of its own.
    webkit_file_chooser_request_cancel(request);
    return true;
  }
  // The request is held until the completion runs and released there in either branch.
  g_object_ref(request);
  OpenPanelParameters parameters{.AllowsMultipleSelection = webkit_file_chooser_request_get_select_multiple(request) != 0};
  auto weak = std::weak_ptr<GtkWebView>(std::static_pointer_cast<GtkWebView>(shared_from_this()));
  // Shared by every copy of the completion, so a second call is caught however it was copied.
  auto called = std::make_shared<bool>(false);
  delegate->RunOpenPanel(
      *this, parameters, {.MainFrame = true, .RequestURL = url_},
      [weak, chooser, called, request](std::optional<std::vector<std::string>> files) {
        RequireMainThread("runOpenPanel completion");
        if (*called) Fault("the file input's completion handler was called more than once");
        *called = true;
        auto self = weak.lock();
        // A page gone, or a chooser that a later one replaced, takes nothing.
        if (self && self->fileChoosers_ == chooser && files && !files->empty()) {
          std::vector<const char*> paths;
          for (const std::string& f : *files) paths.push_back(f.c_str());
          // The engine takes a null-terminated array of paths.
          paths.push_back(nullptr);
          webkit_file_chooser_request_select_files(request, paths.data());
        } else {
          webkit_file_chooser_request_cancel(request);
        }
        g_object_unref(request);
      });
  // Always true: the signal is handled here in every case.
  return true;
}

}  // namespace tolvy::toolkit

/*
 * Turns native window and web-view callbacks into numbered window events for the back end, by
 * looking up the callback's method name in a table and queuing the matching ID. It also acts as a
 * drop destination for file drags, decides whether a close goes ahead, and adjusts full-screen
 * presentation options. Besides that, it starts window drags from a stored mouse-down and hands
 * script messages, scheme requests and file-panel choices to their processors. Its only state is
 * the last left-mouse-down, which is cleared on mouse-up and on close, and the zoomed state seen
 * at the last resize.
 */
#include "tolvy/application/windows/webview_window_delegate_darwin_native.hpp"

#include <string>
#include <vector>

#include "tolvy/application/windows/webview_drag_darwin_native.hpp"
#include "tolvy/application/windows/webview_intake.hpp"
#include "tolvy/application/windows/webview_native_window_darwin_native.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/application/windows/window_event.hpp"
#include "tolvy/base/json.hpp"
#include "tolvy/base/url.hpp"
#include "tolvy/toolkit/panel.hpp"
#include "tolvy/toolkit/system_info.hpp"

namespace tolvy::application::native {

// Named as the system names the delegate's methods.
const delegateEvent kDelegateEvents[] = {
    {"windowDidBecomeKey:", 1118},
    {"windowDidBecomeMain:", 1119},
    {"windowDidBeginSheet:", 1120},
    {"windowDidChangeAlpha:", 1121},
    {"windowDidChangeBackingLocation:", 1122},
    {"windowDidChangeBackingProperties:", 1123},
    {"windowDidChangeCollectionBehavior:", 1124},
    {"windowDidChangeEffectiveAppearance:", 1125},
    {"windowDidChangeOrderingMode:", 1127},
    {"windowDidChangeScreen:", 1128},
    {"windowDidChangeScreenParameters:", 1129},
    {"windowDidChangeScreenProfile:", 1130},
    {"windowDidChangeScreenSpace:", 1131},
    {"windowDidChangeScreenSpaceProperties:", 1132},
    {"windowDidChangeSharingType:", 1133},
    {"windowDidChangeSpace:", 1134},
    {"windowDidChangeSpaceOrderingMode:", 1135},
    {"windowDidChangeTitle:", 1136},
    {"windowDidChangeToolbar:", 1137},
    {"windowDidDeminiaturize:", 1138},
    {"windowDidEndSheet:", 1139},
    {"windowDidEnterFullScreen:", 1140},
    {"windowMaximise:", 1165},
    {"windowUnMaximise:", 1166},
    {"windowDidEnterVersionBrowser:", 1141},
    {"windowDidExitFullScreen:", 1142},
    {"windowDidExitVersionBrowser:", 1143},
    {"windowDidExpose:", 1144},
    {"windowDidFocus:", 1145},
    {"windowDidMiniaturize:", 1146},
    {"windowDidMove:", 1147},
    {"windowDidOrderOffScreen:", 1148},
    {"windowDidOrderOnScreen:", 1149},
    {"windowDidResignKey:", 1150},
    {"windowDidResignMain:", 1151},
    {"windowDidResize:", 1152},
    {"windowDidUpdate:", 1153},
    {"windowDidUpdateAlpha:", 1154},
    {"windowDidUpdateCollectionBehavior:", 1155},
    {"windowDidUpdateCollectionProperties:", 1156},
    {"windowDidUpdateShadow:", 1157},
    {"windowDidUpdateTitle:", 1158},
    {"windowDidUpdateToolbar:", 1159},
    {"windowWillBecomeKey:", 1171},
    {"windowWillBecomeMain:", 1172},
    {"windowWillBeginSheet:", 1173},
    {"windowWillChangeOrderingMode:", 1174},
    {"windowWillClose:", 1175},
    {"windowWillDeminiaturize:", 1176},
    {"windowWillEnterFullScreen:", 1177},
    {"windowWillEnterVersionBrowser:", 1178},
    {"windowWillExitFullScreen:", 1179},
    {"windowWillExitVersionBrowser:", 1180},
    {"windowWillFocus:", 1181},
    {"windowWillMiniaturize:", 1182},
    {"windowWillMove:", 1183},
    {"windowWillOrderOffScreen:", 1184},
    {"windowWillOrderOnScreen:", 1185},
    {"windowWillResignMain:", 1186},
    {"windowWillResize:", 1187},
    {"windowWillUnfocus:", 1188},
    {"windowWillUpdate:", 1189},
    {"windowWillUpdateAlpha:", 1190},
    {"windowWillUpdateCollectionBehavior:", 1191},
    {"windowWillUpdateCollectionProperties:", 1192},
    {"windowWillUpdateShadow:", 1193},
    {"windowWillUpdateTitle:", 1194},
    {"windowWillUpdateToolbar:", 1195},
    {"windowWillUpdateVisibility:", 1196},
    {"windowWillUseStandardFrame:", 1197},
    {"windowFileDraggingEntered:", 1161},
    {"windowFileDraggingPerformed:", 1163},
    {"windowFileDraggingExited:", 1162},
    {"windowShow:", 1170},
    {"windowHide:", 1164},
    {"webView:didStartProvisionalNavigation:", 1117},
    {"webView:didReceiveServerRedirectForProvisionalNavigation:", 1116},
    {"webView:didFinishNavigation:", 1115},
    {"webView:didCommitNavigation:", 1114},
};
// Kept next to the array so that code which sees only the extern declaration can still know its
// length.
const size_t kDelegateEventCount = std::size(kDelegateEvents);

// Linear scan of an unsorted table. If a name appeared twice, the first entry would win. For
// example, "windowDidResize:" gives 1152, while "windowDidChangeOcclusionState:" is not in the
// table and gives 0.
uint32_t delegateEventID(std::string_view method) {
  for (const auto& e : kDelegateEvents) {
    if (e.method == method) return e.eventID;
  }
  return 0;
}

void WebviewWindowDelegate::raise(std::string_view method) {
  // A name with no table entry yields 0 and is dropped without any event.
  if (uint32_t id = delegateEventID(method)) processWindowEvent(windowId, id);
}

uint64_t WebviewWindowDelegate::DraggingEntered(const toolkit::DraggingInfo& info) {
  // Only drags that carry file names are accepted. Anything else gets kDragOperationNone and
  // raises no event.
  if (!info.HasType(toolkit::kFilenamesPboardType)) return toolkit::kDragOperationNone;
  raise("windowFileDraggingEntered:");
  return toolkit::kDragOperationCopy;
}

// Raised for every drag that leaves, whatever type it carries.
void WebviewWindowDelegate::DraggingExited(const toolkit::DraggingInfo&) { raise("windowFileDraggingExited:"); }

bool WebviewWindowDelegate::PerformDragOperation(const toolkit::DraggingInfo& info) {
  // The performed event is raised first, so it fires even for a drop that the checks below reject.
  raise("windowFileDraggingPerformed:");
  if (!info.HasType(toolkit::kFilenamesPboardType) || info.Filenames.empty()) return false;
  auto* window = dynamic_cast<WebviewNativeWindow*>(info.DestinationWindow.lock().get());
  toolkit::NSPoint p = info.LocationInWindow;
  double height = 0;
  if (window != nullptr && window->webView()) {
    // Window coordinates start at the bottom left. After conversion to the web view, the y value
    // is flipped by the view's height so that it counts from the top. For example, with a height
    // of 600 and p.Y of 150, the page gets y = 450.
    p = window->webView()->ConvertPointFromWindow(p);
    height = window->webView()->Frame().Height;
  }
  processDragItems(windowId, info.Filenames, static_cast<int>(p.X), static_cast<int>(height - p.Y));
  // Returns false in every case. The files reach the back end only through processDragItems.
  return false;
}

bool WebviewWindowDelegate::WindowShouldClose(toolkit::Window&) {
  // The back end decides: with the unconditional flag set, the window closes at once. Otherwise
  // the close is refused, and a visible window raises event 1169 instead.
  if (windowShouldUnconditionallyClose(windowId)) return true;
  if (!windowIsHidden(windowId)) processWindowEvent(windowId, 1169);
  return false;
}

uint64_t WebviewWindowDelegate::WillUseFullScreenPresentationOptions(toolkit::Window&, uint64_t proposed) {
  // The auto-hide toolbar bit is ORed into the system's proposal unless showToolbarWhenFullscreen
  // is set. Any bits the proposal already has are kept.
  return showToolbarWhenFullscreen ? proposed : proposed | toolkit::kApplicationPresentationAutoHideToolbar;
}

void WebviewWindowDelegate::WindowNotification(toolkit::Window& window, std::string_view name) {
  if (name == "windowDidChangeOcclusionState:") {
    // The occlusion notification has no table entry of its own. When the visible bit is set it
    // raises "windowShow:" (1170); otherwise it raises "windowHide:" (1164).
    raise(window.OcclusionState() & toolkit::kWindowOcclusionStateVisible ? "windowShow:" : "windowHide:");
    return;
  }
  raise(name);
  // A resize that changed the zoomed state (the zoom button, Maximise, any other resize of a zoomed
  // window) is a maximise or its end.
  if (name == "windowDidResize:" && window.IsZoomed() != zoomed_) {
    // The stored state is updated so that further resizes of a window that stays zoomed do not
    // call windowDidZoom again. For example, false to true once, then nothing until the window is
    // unzoomed.
    zoomed_ = window.IsZoomed();
    if (auto* native = dynamic_cast<WebviewNativeWindow*>(&window)) native->windowDidZoom();
  }
}

void WebviewWindowDelegate::startDrag(toolkit::Window& window) {
  // Does nothing if no left-mouse-down is stored, since mouse-up and WindowWillClose clear it.
  if (leftMouseEvent_) window.PerformWindowDrag(*leftMouseEvent_);
}

void WebviewWindowDelegate::handleLeftMouseDown(const toolkit::Event& event) {
  // Every left-mouse-down is stored before the strip checks, so startDrag can use it later even
  // when the click was outside the strip.
  leftMouseEvent_ = event;
  if (invisibleTitleBarHeight == 0) return;
  std::shared_ptr<toolkit::Window> window = event.TargetWindow.lock();
  if (!window) return;
  const toolkit::NSRect frame = window->Frame();
  const toolkit::NSPoint at = event.LocationInWindow;
  // The margins at both sides leave the resize edges usable.
  if (at.Y > frame.Height - invisibleTitleBarHeight && at.X >= 5 && at.X <= frame.Width - 5) {
    window->PerformWindowDrag(event);
  }
}

void WebviewWindowDelegate::handleLeftMouseUp(toolkit::Window&) { leftMouseEvent_.reset(); }

void WebviewWindowDelegate::DidReceiveScriptMessage(toolkit::WebView&, const toolkit::ScriptMessage& message) {
  // Empty only for HTML loaded without a base URL: a document at an address without a host (about:blank,
  // which any page may navigate to) is named, so that it is not taken for the window's own HTML.
  std::string origin;
  if (base::Result<base::URL> url = base::ParseURL(message.Frame.RequestURL); url && !url->Scheme.empty()) {
    origin = message.Frame.RequestURL;
  }
  const std::string body =
      message.Body.is_string() ? message.Body.get<std::string>() : base::json::Write(message.Body);
  // The main-frame flag goes along with the message, so the back end can tell top-level pages from
  // subframes.
  processMessage(windowId, body, origin, message.Frame.MainFrame);
}

void WebviewWindowDelegate::StartURLSchemeTask(toolkit::WebView&, toolkit::URLSchemeTask& task) {
  processURLRequest(windowId, &task);
}

// The request keeps running, told of the stop (its context is cancelled; a bound method's is not), and a
// body still being read is cut off, so the read ends.
void WebviewWindowDelegate::StopURLSchemeTask(toolkit::WebView&, toolkit::URLSchemeTask& task) {
  // The stop is reported before the body stream is touched.
  requestStopped(&task);
  const auto& stream = task.Request().HTTPBodyStream;
  if (!stream) return;
  const toolkit::StreamStatus status = stream->Status();
  // A stream that was never opened or is already closed is left as it is. Only an open or
  // in-progress stream is closed.
  if (status != toolkit::StreamStatus::NotOpen && status != toolkit::StreamStatus::Closed) stream->Close();
}

void WebviewWindowDelegate::DidStartProvisionalNavigation(toolkit::WebView&) {
  raise("webView:didStartProvisionalNavigation:");
}
void WebviewWindowDelegate::DidReceiveServerRedirectForProvisionalNavigation(toolkit::WebView&) {
  raise("webView:didReceiveServerRedirectForProvisionalNavigation:");
}
void WebviewWindowDelegate::DidCommitNavigation(toolkit::WebView&) { raise("webView:didCommitNavigation:"); }
void WebviewWindowDelegate::DidFinishNavigation(toolkit::WebView&) { raise("webView:didFinishNavigation:"); }

void WebviewWindowDelegate::WebContentProcessDidTerminate(toolkit::WebView& view) {
  // processWindowEvent only queues the event, so its handlers may run after the reload has
  // started.
  processWindowEvent(windowId, 1267);
  view.Reload();
}

void WebviewWindowDelegate::RunOpenPanel(toolkit::WebView& view, const toolkit::OpenPanelParameters& parameters,
                                         const toolkit::FrameInfo&,
                                         std::function<void(std::optional<std::vector<std::string>>)> completion) {
  auto panel = toolkit::Panel::OpenPanel();
  panel->Settings().AllowsMultipleSelection = parameters.AllowsMultipleSelection;
  // Choosing directories is set only on 10.14 and later. On earlier systems the panel keeps its
  // default for that setting.
  if (toolkit::CurrentSystemVersion().AtLeast(10, 14)) {
    panel->Settings().CanChooseDirectories = parameters.AllowsDirectories;
  }
  toolkit::Window* window = view.Window();
  // When the view has no window, the sheet parent is nullptr.
  std::shared_ptr<toolkit::Window> sheetParent = window != nullptr ? window->shared_from_this() : nullptr;
  panel->BeginSheetModalForWindow(
      sheetParent, [weak = std::weak_ptr<toolkit::Panel>(panel), completion = std::move(completion)](int result) {
        // The completion runs exactly once. If the panel is gone, or the result is not OK, it gets
        // nullopt, the same as a cancel.
        auto p = weak.lock();
        if (p && result == toolkit::kModalResponseOK) {
          completion(p->URLs());
        } else {
          completion(std::nullopt);
        }
      });
}

}  // namespace tolvy::application::native

/*
 * The Driver's calls that play the system, the user and the page in tests. Almost every call that
 * reaches toolkit state runs on the main thread: OnMain runs a function there and waits,
 * OnMainInput does the same through the application's input delivery, and PostToMain posts without
 * waiting. Web-view calls go through page, which faults unless the view is a HeadlessWebView;
 * CrashWebContent first takes a GtkWebView its own way. Window calls look the window up by number
 * on the main thread and do nothing when it is gone; drag steps hand the window to the toolkit's
 * drag functions. Results written into locals by reference are read after the waiting call
 * returns.
 */
#include "tolvy/toolkit/driver/driver.hpp"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>
#include <algorithm>

#include "tolvy/base/ascii.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/pasteboard.hpp"
#include "tolvy/toolkit/apple_event.hpp"
#include "tolvy/toolkit/distributed_notification_center.hpp"
#include "tolvy/toolkit/dragging.hpp"
#include "tolvy/toolkit/fault.hpp"
#include "tolvy/toolkit/system_info.hpp"
#include "tolvy/toolkit/notification_center.hpp"
#include "tolvy/toolkit/temporary_directory.hpp"
#include "tolvy/toolkit/user_defaults.hpp"
#include "tolvy/toolkit/gtk/webview.hpp"
#include "tolvy/toolkit/headless/webview.hpp"

namespace tolvy::toolkit {

void Driver::RequestQuit() {
  PostToMain([] { Application::Shared().Terminate(); });
}

void Driver::StopLoop() { Application::Shared().Stop(); }

namespace {

// The page behind a web view; every web view is made by MakeWebView.
HeadlessWebView& page(WebView& view) {
  // Faults instead of returning null, so every Driver call that reaches the page stops on a view
  // of another kind.
  auto* headless = dynamic_cast<HeadlessWebView*>(&view);
  if (headless == nullptr) Fault("the Driver plays only the headless page");
  return *headless;
}

}  // namespace

std::shared_ptr<URLSchemeTask> Driver::Request(WebView& view, URLRequest request) {
  // As the engine does, the page names itself in the Referer unless the request names an origin or a page.
  const auto& fields = request.HTTPHeaderFields;
  // Header names are compared without case, so "referer" or "ORIGIN" counts as already named.
  const bool named = std::any_of(fields.begin(), fields.end(), [](const auto& field) {
    return base::EqualFoldASCII(field.first, "Origin") || base::EqualFoldASCII(field.first, "Referer");
  });
  if (!named) {
    // The URL is read on the main thread; a page with no URL yet (empty) adds no Referer, and a
    // page at URL u adds "Referer: u".
    std::string page = OnMain([&view] { return view.URL(); });
    if (!page.empty()) request.HTTPHeaderFields["Referer"] = std::move(page);
  }
  std::shared_ptr<URLSchemeTask> task = URLSchemeTask::make(std::move(request));
  if (base::IsMainThread()) {
    page(view).StartURLSchemeTask(task);
  } else {
    // The lookup through page runs later on the main thread, so a view that is not headless faults
    // there and not in the caller.
    PostToMain([&view, task] { page(view).StartURLSchemeTask(task); });
  }
  return task;
}

void Driver::StopRequest(WebView& view, URLSchemeTask& task) {
  // OnMain waits, so view and task captured by reference are live while the lambda runs.
  OnMain([&] { page(view).StopURLSchemeTask(task); });
}

bool Driver::PostScriptMessage(WebView& view, std::string name, base::JSON body, FrameInfo frame) {
  return OnMain([&] {
    return page(view).PostScriptMessage(ScriptMessage{std::move(name), std::move(body), std::move(frame)});
  });
}

std::vector<std::string> Driver::EvaluatedScripts(WebView& view) {
  return OnMain([&] { return page(view).EvaluatedScripts(); });
}

std::string Driver::PageHTML(WebView& view) {
  return OnMain([&] { return page(view).HTML(); });
}

int Driver::Reloads(WebView& view) {
  return OnMain([&] { return page(view).Reloads(); });
}

int Driver::ReloadsFromOrigin(WebView& view) {
  return OnMain([&] { return page(view).ReloadsFromOrigin(); });
}

bool Driver::InspectorShown(WebView& view) {
  return OnMain([&] { return page(view).InspectorShown(); });
}

std::vector<PrintOperation> Driver::PrintOperations(WebView& view) {
  return OnMain([&] { return page(view).PrintOperations(); });
}

std::vector<std::string> Driver::EditingCommands(WebView& view) {
  return OnMain([&] { return page(view).EditingCommands(); });
}

size_t Driver::RunningRequests(WebView& view) {
  return OnMain([&] { return page(view).RunningTasks(); });
}

void Driver::SetScriptObserver(WebView& view, std::function<void(const std::string& script)> observer) {
  OnMain([&] { page(view).SetScriptObserver(std::move(observer)); });
}

bool Driver::ClickFileInput(WebView& view, OpenPanelParameters parameters, FrameInfo frame) {
  bool asked = false;
  // Runs as an input event; asked is written on the main thread and read only after OnMainInput
  // has waited for it.
  OnMainInput([&] { asked = page(view).RunFileInput(parameters, frame); });
  return asked;
}

std::optional<std::vector<std::string>> Driver::FileInputFiles(WebView& view) {
  return OnMain([&] { return page(view).FileInputFiles(); });
}

bool Driver::WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  auto pause = std::chrono::microseconds(50);
  // cond is tested before the clock, so a condition that already holds passes with any deadline;
  // the sleep crossing the deadline is followed by one more test.
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(pause);
    // Backoff: 50, 100, 200, 400, 800, 1600, 3200 µs, then 5000 µs each time after.
    pause = std::min(pause * 2, std::chrono::microseconds(5000));
  }
  return true;
}

bool Driver::MainThreadBlocked(std::chrono::milliseconds probe) {
  // Shared so the no-op posted to the main thread can still write the flag after the probe has
  // given up and returned.
  auto ran = std::make_shared<std::atomic<bool>>(false);
  PostToMain([ran] { ran->store(true); });
  return !WaitFor([&] { return ran->load(); }, probe);
}

std::optional<std::string> Driver::PasteboardString() {
  return OnMain([] { return Pasteboard::General().String(); });
}

void Driver::PutPasteboardText(std::string text) {
  OnMain([&] {
    // Cleared before the new text is set, so earlier contents do not remain beside it.
    Pasteboard::General().ClearContents();
    Pasteboard::General().SetString(text);
  });
}

void Driver::PutPasteboardNonText() {
  OnMain([] { Pasteboard::General().SetNonText("public.png"); });
}

void Driver::ScriptOpen(OpenAnswer answer) { ModelWorkspace::Instance().SetAnswer(std::move(answer)); }

std::vector<std::vector<std::string>> Driver::OpenInvocations() { return ModelWorkspace::Instance().Invocations(); }

std::shared_ptr<OpenInvocation> Driver::StartedOpen(size_t index) {
  auto started = ModelWorkspace::Instance().Started();
  // An index past the started invocations gives null, which EndOpen treats as nothing to end.
  return index < started.size() ? started[index] : nullptr;
}

void Driver::EndOpen(size_t index, int status) {
  if (auto invocation = StartedOpen(index)) invocation->End(status);
}

void Driver::ResetOpen() { ModelWorkspace::Instance().Reset(); }
base::Error Driver::PostDistributedNotification(const std::string& name, const std::optional<std::string>& object) {
  return DistributedNotificationCenter::Default().PostNotification(name, object);
}

void Driver::DeliverGetURLEvent(const std::string& url) {
  AppleEventManager::Shared().Send({kInternetEventClass, kAEGetURL, {{keyDirectObject, url}}});
}

std::string Driver::LaunchWithURLEnvironment(const std::string& url) {
  // Gives "NAME=url" with the URL inserted as is.
  return base::Sprintf("%s=%s", kLaunchURLVariable, url);
}

void Driver::SetSystemVersion(const std::string& productVersion, const std::string& buildVersion) {
  // The strings outlive the call, so their c_str pointers stay valid while SetSystemVariable runs.
  SetSystemVariable("TOLVY_TOOLKIT_OSPRODUCTVERSION", productVersion.c_str());
  SetSystemVariable("TOLVY_TOOLKIT_OSVERSION", buildVersion.c_str());
}

void Driver::SetSysctlFailure(bool failing) { SetSystemVariable(kSysctlFailVariable, failing ? "1" : nullptr); }

std::vector<LaunchAgent> Driver::LoadedLaunchAgents() { return LaunchdLoaded(LaunchdUserDomain()); }

namespace {
void setLoginItemPolicy(const std::string& policy) {
  base::Result<std::string> dir = StateDirectory("loginitems");
  // Writes one line ("approve", "pending" or "fail:" plus the description) to the directory's path
  // with ".policy" appended; when StateDirectory fails nothing is written.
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

namespace {

Application& app() { return Application::Shared(); }

void postWorkspace(std::string_view name) {
  // OnMainInput waits, so the string_view is copied into the notification's name before
  // postWorkspace returns.
  Driver::OnMainInput([name] { NotificationCenter::Workspace().Post({std::string(name), std::nullopt}); });
}

}  // namespace

void Driver::OnMainInput(const std::function<void()>& fn) {
  // fn is captured by reference; OnMain waits until DeliverInput has run it, so it is still live
  // there.
  OnMain([&fn] { app().DeliverInput(fn); });
}

void Driver::SetDarkMode(bool dark) {
  // The defaults change before the notification is delivered, so an observer that reads them on
  // the notification finds the new style; both steps run on the calling thread.
  if (dark) {
    UserDefaults::Standard().SetString("AppleInterfaceStyle", "Dark");
  } else {
    UserDefaults::Standard().RemoveObject("AppleInterfaceStyle");
  }
  DistributedNotificationCenter::Default().deliver({"AppleInterfaceThemeChangedNotification", std::nullopt});
}

// Runs on the calling thread, not the main thread.
void Driver::SetAccentColor(Color color) { Color::SetControlAccentColor(color); }

void Driver::Activate() {
  OnMainInput([] { app().Activate(); });
}

void Driver::Deactivate() {
  OnMainInput([] { app().Deactivate(); });
}

bool Driver::ClickDockIcon() {
  bool answer = false;
  OnMainInput([&answer] {
    // Activation comes first, and the delegate is asked with the visible-window state at that
    // moment; without a delegate the answer stays false.
    app().Activate();
    if (ApplicationDelegate* d = app().Delegate()) answer = d->ShouldHandleReopen(app().HasVisibleWindows());
  });
  return answer;
}

bool Driver::OpenFile(const std::string& path) {
  bool answer = false;
  OnMainInput([&] {
    // false when the application has no delegate; otherwise the delegate's answer.
    if (ApplicationDelegate* d = app().Delegate()) answer = d->OpenFile(path);
  });
  return answer;
}

void Driver::DeliverGetURLEventWithoutParameter() {
  // The event carries no parameters at all, not an empty URL.
  AppleEventManager::Shared().Send({kInternetEventClass, kAEGetURL, {}});
}

bool Driver::ContinueUserActivity(UserActivity activity) {
  bool answer = false;
  OnMainInput([&] {
    // false without a delegate; activity is captured by reference and read while OnMainInput
    // waits.
    if (ApplicationDelegate* d = app().Delegate()) answer = d->ContinueUserActivity(activity);
  });
  return answer;
}

void Driver::WorkspaceWillSleep() { postWorkspace(kWorkspaceWillSleepNotification); }
void Driver::WorkspaceDidWake() { postWorkspace(kWorkspaceDidWakeNotification); }
void Driver::ScreensDidSleep() { postWorkspace(kWorkspaceScreensDidSleepNotification); }
void Driver::ScreensDidWake() { postWorkspace(kWorkspaceScreensDidWakeNotification); }

bool Driver::PostApplicationNotification(const std::string& name) {
  return OnMain([&name] { return app().PostNotification(name); });
}

void Driver::SetScreens(std::vector<Screen::Description> screens) {
  OnMain([&screens] {
    // The screens are replaced before the notification goes out, so its observers see the new
    // ones.
    Screen::SetScreens(std::move(screens));
    app().PostNotification("NSApplicationDidChangeScreenParametersNotification");
  });
}

namespace {

void mouse(EventType type, NSPoint at) {
  Driver::OnMain([type, at] {
    Event event{.Type = type, .LocationInWindow = at, .TargetWindow = {}};
    // Picks the first visible window in Windows() order whose frame contains the global point;
    // with none, the event goes out with no target window and the global point unchanged.
    for (const auto& w : app().Windows()) {
      if (!w->IsVisible() || !w->Frame().Contains(at)) continue;
      event.TargetWindow = w;
      // Global point to window coordinates by subtracting the frame origin: at (150, 120) over a
      // frame at (100, 100) gives (50, 20).
      event.LocationInWindow = {at.X - w->Frame().X, at.Y - w->Frame().Y};
      break;
    }
    app().SendEvent(std::move(event));
  });
}

}  // namespace

void Driver::MouseDown(NSPoint at) { mouse(EventType::LeftMouseDown, at); }
void Driver::MouseUp(NSPoint at) { mouse(EventType::LeftMouseUp, at); }

int Driver::OpenForeignWindow(NSRect frame, Window::Kind kind) {
  return OnMain([frame, kind] {
    // The new window becomes key and comes to the front before its number is returned.
    auto w = Window::Make(frame, kind);
    w->MakeKeyAndOrderFront();
    return w->WindowNumber();
  });
}

void Driver::MakeKeyWindow(int windowNumber) {
  OnMainInput([windowNumber] {
    // A number with no window is ignored.
    if (auto w = app().WindowWithNumber(windowNumber)) w->MakeKeyAndOrderFront();
  });
}

void Driver::CloseWindow(int windowNumber) {
  OnMainInput([windowNumber] {
    if (auto w = app().WindowWithNumber(windowNumber)) w->Close();
  });
}

Driver::ApplicationState Driver::AppState() {
  return OnMain([] {
    ApplicationState s;
    s.activationPolicy = app().ActivationPolicy();
    s.active = app().IsActive();
    s.hidden = app().IsHidden();
    s.hasVisibleWindows = app().HasVisibleWindows();
    // keyWindow and mainWindow stay 0 when there is none; windows keeps the order of Windows().
    if (auto w = app().KeyWindow()) s.keyWindow = w->WindowNumber();
    if (auto w = app().MainWindow()) s.mainWindow = w->WindowNumber();
    for (const auto& w : app().Windows()) s.windows.push_back(w->WindowNumber());
    if (const auto& icon = app().ApplicationIconImage()) s.iconFormat = icon->Format();
    s.modalAborts = app().ModalAborts();
    return s;
  });
}

}  // namespace tolvy::toolkit

// Windows and their web views.
namespace tolvy::toolkit {
namespace {

std::shared_ptr<WebView> findWebView(const std::shared_ptr<View>& view) {
  // Depth first: the view itself, then each subview in order; the first web view found wins and a
  // null view gives null.
  if (!view) return nullptr;
  if (auto web = std::dynamic_pointer_cast<WebView>(view)) return web;
  for (const auto& sub : view->Subviews()) {
    if (auto web = findWebView(sub)) return web;
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<Window> Driver::windowWithNumber(int number) { return app().WindowWithNumber(number); }

int Driver::WindowNumberOf(const void* nativeWindow) {
  // Null answers 0 without a hop to the main thread; any other pointer is read as a
  // toolkit::Window.
  if (nativeWindow == nullptr) return 0;
  return OnMain([nativeWindow] { return static_cast<const Window*>(nativeWindow)->WindowNumber(); });
}

std::shared_ptr<WebView> Driver::WebViewOf(int windowNumber) {
  return OnMain([windowNumber]() -> std::shared_ptr<WebView> {
    auto w = app().WindowWithNumber(windowNumber);
    // null when no window has this number or its content holds no web view.
    return w ? findWebView(w->ContentView()) : nullptr;
  });
}

bool Driver::ClickWindowButton(int windowNumber, WindowButton button) {
  bool clicked = false;
  OnMainInput([&] {
    auto w = app().WindowWithNumber(windowNumber);
    if (!w) return;
    ButtonStateRecord* b = w->StandardWindowButton(button);
    // A missing window or button, a hidden one or a disabled one leaves clicked false and does
    // nothing.
    if (b == nullptr || b->Hidden || !b->Enabled) return;
    // Set before the action, so true means only that an enabled button was reached, whatever the
    // close then decides.
    clicked = true;
    switch (button) {
      case WindowButton::Close: w->PerformClose(); break;
      case WindowButton::Miniaturize: w->Miniaturize(); break;
      case WindowButton::Zoom: w->Zoom(); break;
    }
  });
  return clicked;
}

void Driver::PressKey(int windowNumber, KeyEvent event) {
  OnMainInput([&] {
    // event is captured by reference and read while OnMainInput waits; a missing window drops the
    // key.
    if (auto w = app().WindowWithNumber(windowNumber)) w->SendKeyEvent(event);
  });
}

void Driver::Occlude(int windowNumber, bool occluded) {
  OnMainInput([&] {
    // A missing window is ignored.
    if (auto w = app().WindowWithNumber(windowNumber)) w->SetOccluded(occluded);
  });
}

namespace {

void mouseInWindow(EventType type, int windowNumber, NSPoint at) {
  // at is used as window coordinates without conversion; unlike mouse, a missing window sends no
  // event at all.
  Driver::OnMain([&] {
    auto w = app().WindowWithNumber(windowNumber);
    if (!w) return;
    app().SendEvent(Event{.Type = type, .LocationInWindow = at, .TargetWindow = w});
  });
}

}  // namespace

void Driver::MouseDownInWindow(int windowNumber, NSPoint at) {
  mouseInWindow(EventType::LeftMouseDown, windowNumber, at);
}
void Driver::MouseUpInWindow(int windowNumber, NSPoint at) { mouseInWindow(EventType::LeftMouseUp, windowNumber, at); }

uint64_t Driver::DragEnter(int windowNumber, std::vector<std::string> types, std::vector<std::string> files,
                           NSPoint at) {
  uint64_t op = kDragOperationNone;
  OnMainInput([&] {
    // types and files are moved into the toolkit's DragEnter only when the window exists;
    // otherwise the answer stays none.
    if (auto w = app().WindowWithNumber(windowNumber)) op = toolkit::DragEnter(*w, std::move(types), std::move(files), at);
  });
  return op;
}

uint64_t Driver::DragUpdate(int windowNumber, NSPoint at) {
  uint64_t op = kDragOperationNone;
  OnMainInput([&] {
    // A missing window answers none without touching any drag.
    if (auto w = app().WindowWithNumber(windowNumber)) op = toolkit::DragUpdate(*w, at);
  });
  return op;
}

void Driver::DragExit(int windowNumber) {
  OnMainInput([&] {
    // A missing window leaves nothing to exit.
    if (auto w = app().WindowWithNumber(windowNumber)) toolkit::DragExit(*w);
  });
}

bool Driver::Drop(int windowNumber, NSPoint at) {
  bool taken = false;
  OnMainInput([&] {
    // A missing window answers false, as a drop nobody took.
    if (auto w = app().WindowWithNumber(windowNumber)) taken = toolkit::DragDrop(*w, at);
  });
  return taken;
}

void Driver::FinishNavigation(const std::shared_ptr<WebView>& view) {
  // A null view is ignored; otherwise the headless page plays its navigation on the main thread.
  if (!view) return;
  OnMain([&] { page(*view).PlayNavigation(); });
}

void Driver::CrashWebContent(const std::shared_ptr<WebView>& view) {
  if (!view) return;
  OnMain([&] {
    // A real engine's content process is ended for real; the engine tells the view as it would of a crash.
    if (auto* engine = dynamic_cast<GtkWebView*>(view.get())) return engine->TerminateWebProcess();
    // Any other view goes through page, which faults unless it is headless.
    page(*view).TerminateWebContentProcess();
  });
}

}  // namespace tolvy::toolkit

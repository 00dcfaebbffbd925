// Driver plays the operating system and the user in tests: it asks the application to quit, stops the loop,
// runs checks on the main thread and waits for conditions with a deadline.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "tolvy/base/json.hpp"
#include "tolvy/toolkit/hot_keys.hpp"
#include "tolvy/toolkit/launchd.hpp"
#include "tolvy/toolkit/login_item_service.hpp"
#include "tolvy/toolkit/panel.hpp"
#include "tolvy/base/mainthread.hpp"
#include "tolvy/toolkit/runloop.hpp"
#include "tolvy/toolkit/url_scheme_task.hpp"
#include "tolvy/toolkit/color.hpp"
#include "tolvy/toolkit/screen.hpp"
#include "tolvy/toolkit/status_bar.hpp"
#include "tolvy/toolkit/user_activity.hpp"
#include "tolvy/toolkit/webview.hpp"
#include "tolvy/toolkit/window.hpp"
#include "tolvy/toolkit/workspace.hpp"

namespace tolvy::toolkit {

class Driver {
 public:
  // The system asks the application to terminate (the Dock's Quit, log-out), on the main thread.
  static void RequestQuit();
  // Stops the main loop without terminating, so the application's run returns.
  static void StopLoop();

  // Runs fn on the main thread and returns its result; inline when called on the main thread.
  template <typename F>
  static auto OnMain(F fn) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if (base::IsMainThread()) return fn();
    std::promise<R> done;
    auto result = done.get_future();
    PostToMain([&fn, &done] {
      try {
        if constexpr (std::is_void_v<R>) {
          fn();
          done.set_value();
        } else {
          done.set_value(fn());
        }
      } catch (...) {
        done.set_exception(std::current_exception());
      }
    });
    return result.get();
  }

  // The page of view fetches request: the web view hands it to its scheme handler on the main thread, after
  // what was posted there before; the call does not wait for that. The reply is read from the task. A
  // streamed body is a PageBodyStream that the test keeps filling after the call. view must live until the
  // main thread has taken the request (any later Driver call on it orders after that).
  static std::shared_ptr<URLSchemeTask> Request(WebView& view, URLRequest request);
  // The page stops waiting for the request (a cancelled fetch, a page that goes away).
  static void StopRequest(WebView& view, URLSchemeTask& task);
  // Page script posts body to the script-message handler registered under name; false when there is none.
  static bool PostScriptMessage(WebView& view, std::string name, base::JSON body, FrameInfo frame = {});
  // The scripts run in the page so far.
  static std::vector<std::string> EvaluatedScripts(WebView& view);

  // Waits until cond() holds; false when the deadline passed first.
  static bool WaitFor(const std::function<bool()>& cond,
                      std::chrono::milliseconds deadline = std::chrono::seconds(10));

  // Whether the main thread fails to run a posted no-op within probe: it is blocked, or no loop runs.
  static bool MainThreadBlocked(std::chrono::milliseconds probe = std::chrono::milliseconds(200));
  // Another application and the general pasteboard, on the main thread: the string it reads (nothing when
  // the pasteboard holds no string), text it copies, content other than text it copies.
  static std::optional<std::string> PasteboardString();
  static void PutPasteboardText(std::string text);
  static void PutPasteboardNonText();

  // The tool "open": how the invocations from now on answer, the argument vectors asked for so far (also
  // those that failed to start), a started invocation by its index, and the tool finishing a running one.
  static void ScriptOpen(OpenAnswer answer);
  static std::vector<std::vector<std::string>> OpenInvocations();
  static std::shared_ptr<OpenInvocation> StartedOpen(size_t index);
  static void EndOpen(size_t index, int status);
  // Forgets the invocations (killing those still running) and the script.
  static void ResetOpen();

  // Another process of the user posts a distributed notification; it reaches every observing process.
  static base::Error PostDistributedNotification(const std::string& name, const std::optional<std::string>& object);
  // The system opens a URL with this application: the get-URL Apple event, on the main thread.
  static void DeliverGetURLEvent(const std::string& url);
  // The environment entry that makes a launched process receive the get-URL event for url at launch.
  static std::string LaunchWithURLEnvironment(const std::string& url);
  // The system's product version and build, for this process and the processes it starts.
  static void SetSystemVersion(const std::string& productVersion, const std::string& buildVersion);
  // Whether reading system settings (the sysctl tool) fails, for this process and those it starts.
  static void SetSysctlFailure(bool failing);
  // The launch agents loaded into this user's GUI domain.
  static std::vector<LaunchAgent> LoadedLaunchAgents();
  // The user's answer to login-item registrations from now on: approved, waiting in System Settings, or
  // refused with description.
  enum class LoginItemApproval { Approve, Pending };
  static void SetLoginItemApproval(LoginItemApproval approval);
  static void SetLoginItemFailure(const std::string& description);
  // The registration state of the application with this bundle identifier.
  static LoginItemService::Status LoginItemStatus(const std::string& bundleIdentifier);

  // System-wide hot keys: the desktop's side of the model (HotKeyDesktop in hot_keys.hpp says what each
  // does), played by the tests.
  static bool PressHotKey(uint32_t keyCode, uint32_t modifiers);
  static void HoldHotKeyElsewhere(uint32_t keyCode, uint32_t modifiers);
  static void SetNextHotKeyStatus(OSStatus status);
  static void PostHotKeyEvent(uint32_t signature, uint32_t id);
  static std::vector<RegisteredHotKey> RegisteredHotKeys();
  static std::vector<std::vector<EventTypeSpec>> ApplicationEventHandlers();
  // The user switches the appearance: the defaults say "Dark" or nothing under "AppleInterfaceStyle", and
  // the theme notification reaches this process.
  static void SetDarkMode(bool dark);
  // The user picks an accent colour in the system settings.
  static void SetAccentColor(Color color);
  // The application comes to the front or goes behind another one.
  static void Activate();
  static void Deactivate();
  // The user clicks the application's Dock icon: it activates and is asked to reopen; returns the answer.
  static bool ClickDockIcon();
  // A document is opened with the application; returns the delegate's answer.
  static bool OpenFile(const std::string& path);
  // The get-URL Apple event with no direct parameter.
  static void DeliverGetURLEventWithoutParameter();
  // A user activity is handed over; returns the delegate's answer.
  static bool ContinueUserActivity(UserActivity activity);
  // The machine and its screens sleep and wake (the workspace's notifications).
  static void WorkspaceWillSleep();
  static void WorkspaceDidWake();
  static void ScreensDidSleep();
  static void ScreensDidWake();
  // Any notification of the application by name; false when there is no such notification.
  static bool PostApplicationNotification(const std::string& name);
  // New displays: the application's screen parameters change.
  static void SetScreens(std::vector<Screen::Description> screens);
  // The left mouse button goes down or up at a point of the global coordinates (bottom-left origin), over
  // the frontmost visible window there, or over none.
  static void MouseDown(NSPoint at);
  static void MouseUp(NSPoint at);
  // Another part of the system puts a window of its own up (a panel, an alert), key and in front; returns
  // its number.
  static int OpenForeignWindow(NSRect frame, Window::Kind kind = Window::Kind::Panel);
  static void MakeKeyWindow(int windowNumber);
  // The user closes the window with this number.
  static void CloseWindow(int windowNumber);

  // The application's state, read on the main thread.
  struct ApplicationState {
    int activationPolicy = 0;
    bool active = false;
    bool hidden = false;
    bool hasVisibleWindows = false;
    // 0 for none.
    int keyWindow = 0;
    int mainWindow = 0;
    std::vector<int> windows;
    // The icon image's format, when an icon is set.
    std::optional<std::string> iconFormat;
    int modalAborts = 0;
  };
  static ApplicationState AppState();

  // Runs fn on the main thread as the handling of an input event (between will-update and did-update) and
  // waits for it.
  static void OnMainInput(const std::function<void()>& fn);

  // Menus (menus.cpp). A menu as the user sees it.
  struct MenuItemState {
    std::string title;
    bool separator = false;
    bool enabled = true;
    bool hidden = false;
    int state = 0;
    int64_t tag = 0;
    std::u32string keyEquivalent;
    uint64_t keyModifiers = 0;
    std::string action;
    bool hasTarget = false;
    std::string toolTip;
    std::optional<std::string> imageFormat;
    // The submenu's title and items; none without a submenu.
    std::optional<std::string> submenuTitle;
    std::vector<MenuItemState> submenu;
  };
  struct MenuState {
    std::string title;
    std::vector<MenuItemState> items;
    // Where an open menu opened (window 0: the screen).
    NSPoint location;
    int windowNumber = 0;
  };
  // The menu bar; none when no main menu is installed.
  static std::optional<MenuState> MainMenu();
  // The titles of the menus registered as the Services and the Windows menu.
  static std::optional<std::string> ServicesMenuTitle();
  static std::optional<std::string> WindowsMenuTitle();
  // The user chooses a main-menu item by its path of titles ({"Edit", "Copy"}); false when there is no such
  // visible item or it or a menu on its path is disabled.
  static bool ChooseMenuItem(const std::vector<std::string>& path);
  // The user presses a key with modifiers: answers whether a main-menu key equivalent took it (otherwise the
  // key window's responders get the press).
  static bool PressKey(std::u32string characters, uint64_t modifiers);
  // The menus open now (popped up in a view or under a status item), outermost first.
  static std::vector<MenuState> OpenMenus();
  // Waits until a menu is open; false when the deadline passed first.
  static bool WaitForOpenMenu(std::chrono::milliseconds deadline = std::chrono::seconds(10));
  // Chooses from the innermost open menu by its path of titles, or dismisses it; false when nothing is open
  // or the item is absent or disabled.
  static bool ChooseFromOpenMenu(const std::vector<std::string>& path);
  static bool DismissOpenMenu();
  // Live native menus and menu items.
  static int LiveMenus();
  static int LiveMenuItems();

  // Alerts and panels (dialogs.cpp).
  struct AlertState {
    int style = 0;
    std::string messageText;
    std::string informativeText;
    // The icon image's format, or the named image.
    std::optional<std::string> iconFormat;
    std::string iconName;
    std::vector<std::string> buttons;
    std::vector<std::u32string> keyEquivalents;
    int windowNumber = 0;
    // The window the alert is a sheet on; 0 for a modal alert.
    int sheetParent = 0;
  };
  // The alerts shown now, in the order shown.
  static std::vector<AlertState> Alerts();
  static bool WaitForAlert(std::chrono::milliseconds deadline = std::chrono::seconds(10));
  // Answer the latest alert: press its button with this index (0 is the first added), press the button
  // Return or Escape presses, or end it with any response; false when no alert is shown or no button fits.
  static bool PressAlertButton(size_t index);
  static bool PressAlertReturn();
  static bool PressAlertEscape();
  static bool EndAlert(int response);
  static int LiveAlerts();

  struct PanelState {
    bool open = true;  // false: a save panel
    PanelSettings settings;
    std::vector<std::string> allowedExtensions;
    bool hasDelegate = false;
    int sheetParent = 0;
  };
  // The panels open now, in the order they opened.
  static std::vector<PanelState> Panels();
  static bool WaitForPanel(std::chrono::milliseconds deadline = std::chrono::seconds(10));
  // For the latest panel: whether the entry may be chosen (none without a panel), choose the paths, or
  // cancel; false when no panel is open or a path may not be chosen.
  static std::optional<bool> PanelMayChoose(const std::string& path);
  static bool ChoosePanelPaths(const std::vector<std::string>& paths);
  static bool CancelPanel();

  // Status items (status_bar.cpp).
  struct StatusItemState {
    std::string title;
    std::string toolTip;
    std::optional<AttributedString> attributedTitle;
    std::optional<std::string> imageFormat;
    NSSize imageSize;
    bool imageTemplate = false;
    int imagePosition = 0;
    // In screen coordinates, bottom-left origin.
    NSRect frame;
    bool visible = false;
    // Whether a menu is attached now.
    bool hasMenu = false;
    uint64_t sendActionOn = 0;
    int windowNumber = 0;
  };
  // The items in the status bar, oldest first.
  static std::vector<StatusItemState> StatusItems();
  // The user presses the item with this index with the left or right button. Returns once the press was
  // handled, or while a menu it opened is showing.
  static void ClickStatusItem(size_t index, bool right = false);
  // The user drags the item so that its left edge is at x.
  static void MoveStatusItem(size_t index, double x);
  // Windows and their web views (window.hpp, view.hpp, webview.hpp).
  //
  // The window of a native window handle (a toolkit::Window*), and its number; 0 for null.
  static int WindowNumberOf(const void* nativeWindow);
  // The first web view in the content of the window with this number; null for none.
  static std::shared_ptr<WebView> WebViewOf(int windowNumber);
  // The user clicks a standard button: close asks the delegate, miniaturise and zoom act; a hidden or
  // disabled button does nothing. Whether the click reached an enabled button.
  static bool ClickWindowButton(int windowNumber, WindowButton button);
  // The user presses a key while the window is key.
  static void PressKey(int windowNumber, KeyEvent event);
  // Another window covers this one completely, or no longer does.
  static void Occlude(int windowNumber, bool occluded);
  // The left mouse goes down or up at a point in the window (its coordinates, bottom-left origin).
  static void MouseDownInWindow(int windowNumber, NSPoint at);
  static void MouseUpInWindow(int windowNumber, NSPoint at);
  // A drag from another application over the window: entering with its pasteboard's types and files at
  // a point of the window, moving, leaving, and dropping. Each answers the destination's answer (the
  // operation, or whether the drop was taken); a drag nobody takes answers 0. The destination under the
  // entering point keeps the drag until it leaves or drops; a drag its latest answer refused (none) does
  // not drop: the destination hears that it exited, and Drop answers false.
  static uint64_t DragEnter(int windowNumber, std::vector<std::string> types, std::vector<std::string> files,
                            NSPoint at);
  static uint64_t DragUpdate(int windowNumber, NSPoint at);
  static void DragExit(int windowNumber);
  static bool Drop(int windowNumber, NSPoint at);
  // The page of view finishes a navigation (started, committed, finished), on the main thread.
  static void FinishNavigation(const std::shared_ptr<WebView>& view);
  // The page's content process ends.
  static void CrashWebContent(const std::shared_ptr<WebView>& view);
  // The headless page of a web view (any web view MakeWebView made), read and played on the main thread.
  //
  // The page's record: the HTML loaded ("" after a URL), reloads from the cache and from the origin,
  // whether the inspector showed, the print operations and the editing commands taken, and the requests
  // still running.
  static std::string PageHTML(WebView& view);
  static int Reloads(WebView& view);
  static int ReloadsFromOrigin(WebView& view);
  static bool InspectorShown(WebView& view);
  static std::vector<PrintOperation> PrintOperations(WebView& view);
  static std::vector<std::string> EditingCommands(WebView& view);
  static size_t RunningRequests(WebView& view);
  // Called on the main thread with each later script run in the page (a page played outside this process
  // runs it too); an empty function removes the observer.
  static void SetScriptObserver(WebView& view, std::function<void(const std::string& script)> observer);
  // The page's file input asks for files (the user clicked it): the web view asks its UI delegate. False
  // when it has none, so the input gets nothing.
  static bool ClickFileInput(WebView& view, OpenPanelParameters parameters, FrameInfo frame = {});
  // What the page's latest file input received: none until it was answered, no files when the user
  // cancelled.
  static std::optional<std::vector<std::string>> FileInputFiles(WebView& view);
  // Runs fn on the main thread with the window of this number (null when none) and returns its answer.
  template <typename F>
  static auto ReadWindow(int windowNumber, F fn) -> std::invoke_result_t<F&, Window*> {
    return OnMain([&] { return fn(windowWithNumber(windowNumber).get()); });
  }

  // A page that a page engine runs (page.cpp). Called off the main thread: each waits for the page.
  // On the headless page every script fails, as it runs none.
  //
  // Runs script in the page: its value, or its error (also when the deadline passed first).
  static ScriptResult RunScript(WebView& view, const std::string& script,
                                std::chrono::milliseconds deadline = std::chrono::seconds(10));
  // Waits until the script expression condition is true in the page; false when the deadline passed first.
  static bool WaitForPage(WebView& view, const std::string& condition,
                          std::chrono::milliseconds deadline = std::chrono::seconds(10));
  // The text the page shows (its body's rendered text); "" without a body.
  static std::string PageText(WebView& view);
  // The user clicks the element the CSS selector finds (input events on the engine's widget); false when
  // there is none.
  static bool ClickElement(WebView& view, const std::string& selector);
  // The user types key (a key name such as "Enter", or one character) in the element the selector finds,
  // which takes the focus first; a character lands in a text field. False when there is no such element.
  static bool TypeKey(WebView& view, const std::string& selector, const std::string& key);

  // A page played outside this process, in a browser (browser.cpp).
  //
  // The page goes to url by itself (a link followed, an address typed): the old page's requests stop.
  static void NavigatePage(WebView& view, std::string url);
  // The user reloads the page: what it last loaded, an address or an HTML text, loads again and the old
  // page's requests stop. Not the application's reload: the web view's reload counts stay.
  static void ReloadPage(WebView& view);

 private:
  static std::shared_ptr<Window> windowWithNumber(int number);
};

}  // namespace tolvy::toolkit

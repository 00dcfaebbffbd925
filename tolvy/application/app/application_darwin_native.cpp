/*
 * Connects the back end to the desktop toolkit. init installs a fresh AppDelegate on the shared
 * application and, only on its first call in the process, adds the mouse monitors, the theme and
 * workspace observers and the get-URL handler; run drives the loop and then detaches and deletes
 * the delegate. Toolkit callbacks reach the delegate, which turns each one into an application
 * event through processApplicationEvent, HandleOpenFile or HandleOpenURL. Shared state is the
 * current delegate pointer, the observer registrations and the listener table. Calls that touch
 * the shared application from other threads are posted to the main thread. init must come before
 * run.
 */
#include "tolvy/application/app/application_darwin_native.hpp"

#include <array>
#include <atomic>
#include <vector>

#include "tolvy/application/app/application_events_darwin.hpp"
#include "tolvy/application/app/main_thread.hpp"
#include "tolvy/application/app/quit.hpp"
#include "tolvy/application/app/window_delegate_darwin_native.hpp"
#include "tolvy/application/desktop/single_instance_darwin_native.hpp"
#include "tolvy/application/dialogs/dialogs_darwin_native.hpp"
#include "tolvy/base/mainthread.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/events/events.hpp"
#include "tolvy/toolkit/apple_event.hpp"
#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/color.hpp"
#include "tolvy/toolkit/dictionary.hpp"
#include "tolvy/toolkit/face.hpp"
#include "tolvy/toolkit/distributed_notification_center.hpp"
#include "tolvy/toolkit/notification_center.hpp"
#include "tolvy/toolkit/runloop.hpp"
#include "tolvy/toolkit/system_info.hpp"
#include "tolvy/toolkit/user_defaults.hpp"

namespace tolvy::application::native {
namespace {

using events::Mac;

// Null details make processApplicationEvent keep its starting empty JSON object, so these events
// carry an empty context.
void raiseEvent(events::ApplicationEventType id) { processApplicationEvent(static_cast<uint32_t>(id), nullptr); }

// Turns the application's notifications and questions into application events for the back end.
class AppDelegate final : public toolkit::ApplicationDelegate {
 public:
  // Written by setApplicationShouldTerminateAfterLastWindowClosed from the DidFinishLaunching
  // listener, and read back in ShouldTerminateAfterLastWindowClosed; false until then.
  bool shouldTerminateWhenLastWindowClosed = false;
  // Set only by the ask that runs cleanup, so a later ask ends the process without cleaning up a
  // second time.
  bool shuttingDown = false;

  void WillFinishLaunching() override { raiseEvent(Mac::ApplicationWillFinishLaunching); }
  void DidFinishLaunching() override { raiseEvent(Mac::ApplicationDidFinishLaunching); }
  void WillTerminate() override { raiseEvent(Mac::ApplicationWillTerminate); }
  void WillHide() override { raiseEvent(Mac::ApplicationWillHide); }
  void DidHide() override { raiseEvent(Mac::ApplicationDidHide); }
  void WillUnhide() override { raiseEvent(Mac::ApplicationWillUnhide); }
  void DidUnhide() override { raiseEvent(Mac::ApplicationDidUnhide); }
  void WillBecomeActive() override { raiseEvent(Mac::ApplicationWillBecomeActive); }
  void DidBecomeActive() override { raiseEvent(Mac::ApplicationDidBecomeActive); }
  void WillResignActive() override { raiseEvent(Mac::ApplicationWillResignActive); }
  void DidResignActive() override { raiseEvent(Mac::ApplicationDidResignActive); }
  void WillUpdate() override { raiseEvent(Mac::ApplicationWillUpdate); }
  void DidUpdate() override { raiseEvent(Mac::ApplicationDidUpdate); }
  void DidChangeBackingProperties() override { raiseEvent(Mac::ApplicationDidChangeBackingProperties); }
  void DidChangeEffectiveAppearance() override { raiseEvent(Mac::ApplicationDidChangeEffectiveAppearance); }
  void DidChangeIcon() override { raiseEvent(Mac::ApplicationDidChangeIcon); }
  void DidChangeOcclusionState() override { raiseEvent(Mac::ApplicationDidChangeOcclusionState); }
  void DidChangeScreenParameters() override { raiseEvent(Mac::ApplicationDidChangeScreenParameters); }
  void DidChangeStatusBarFrame() override { raiseEvent(Mac::ApplicationDidChangeStatusBarFrame); }
  void DidChangeStatusBarOrientation() override { raiseEvent(Mac::ApplicationDidChangeStatusBarOrientation); }

  // Always answers true; the event's details carry the flag, e.g. {"hasVisibleWindows": false}
  // when every window is hidden.
  bool ShouldHandleReopen(bool hasVisibleWindows) override {
    const toolkit::Dictionary details{{"hasVisibleWindows", hasVisibleWindows}};
    processApplicationEvent(static_cast<uint32_t>(Mac::ApplicationShouldHandleReopen), &details);
    return true;
  }

  // Reports success at once; the file itself is only handled later, when the queued event is taken
  // off the queue.
  bool OpenFile(const std::string& filename) override {
    HandleOpenFile(filename);
    return true;
  }

  // Only a web-browsing activity that has a URL is taken; any other activity returns false and
  // queues nothing.
  bool ContinueUserActivity(const toolkit::UserActivity& activity) override {
    if (activity.ActivityType != toolkit::kUserActivityTypeBrowsingWeb || !activity.WebpageURL) return false;
    HandleOpenURL(*activity.WebpageURL);
    return true;
  }

  bool ShouldTerminateAfterLastWindowClosed() override { return shouldTerminateWhenLastWindowClosed; }
  bool SupportsSecureRestorableState() override { return true; }

  toolkit::TerminateReply ShouldTerminate() override {
    // The checks run in order: a refused quit, then a quit asked during clean-up, both cancel.
    if (!shouldQuitApplication()) return toolkit::TerminateReply::Cancel;
    // Asked from inside clean-up (a shutdown task or a service's shutdown that quits): ending now would cut
    // clean-up short, and running it again would re-enter it. The request that started it ends the process
    // once it has finished.
    if (cleanupRunning()) return toolkit::TerminateReply::Cancel;
    // A repeat ask after clean-up has finished ends the process without running it again.
    if (shuttingDown) return toolkit::TerminateReply::Now;
    shuttingDown = true;
    cleanup();
    return toolkit::TerminateReply::Now;
  }

  // Observers of the system's notifications.
  void themeChanged() { raiseEvent(Mac::ApplicationDidChangeTheme); }
  void workspaceWillSleep() { raiseEvent(Mac::ApplicationWillSleep); }
  void workspaceDidWake() { raiseEvent(Mac::ApplicationDidWake); }
  void workspaceScreensDidSleep() { raiseEvent(Mac::ApplicationScreensDidSleep); }
  void workspaceScreensDidWake() { raiseEvent(Mac::ApplicationScreensDidWake); }
};

// The shared application belongs to the main thread: a call from elsewhere is handed to it there.
void onMain(toolkit::MainFunction fn) {
  // On the main thread fn runs before onMain returns; from any other thread onMain returns first
  // and fn runs later.
  if (base::IsMainThread()) {
    fn();
  } else {
    toolkit::PostToMain(std::move(fn));
  }
}

// A reference to one static pointer, so init, run and the observers share it; it is null before
// init and after run.
AppDelegate*& delegate() {
  static AppDelegate* d = nullptr;
  return d;
}

// Registrations of the set-up, made once per process: the observers call whichever delegate is current,
// so a later run's set-up does not register them twice.
struct observers {
  // Stays 0 when the theme registration fails.
  uint64_t themeObserver = 0;
  std::vector<uint64_t> workspaceObservers;
  bool made = false;
};

observers& registered() {
  // Allocated once and never freed, so it is never destroyed while the process exits.
  static auto* o = new observers;
  return *o;
}

// Observers call through this to whichever delegate is current; with none, before init or after
// run, the notification is dropped.
template <void (AppDelegate::*method)()>
void toDelegate() {
  if (AppDelegate* d = delegate()) (d->*method)();
}

// A window's delegate that is one of ours, or null.
systemWindowDelegate* ours(const std::shared_ptr<toolkit::Window>& window) {
  // Null for a null window or for a delegate of another type, so callers skip windows not made by
  // this package.
  return window ? dynamic_cast<systemWindowDelegate*>(window->Delegate()) : nullptr;
}

// Beyond the largest event ID.
constexpr size_t kListenerTableSize = 1292;

// Never freed; each of the indexes 0 to 1291 holds one atomic flag, so marking and reading need no
// lock.
std::array<std::atomic<bool>, kListenerTableSize>& listenerTable() {
  static auto* table = new std::array<std::atomic<bool>, kListenerTableSize>{};
  return *table;
}

// The get-URL Apple event: the direct parameter as text; an event without one raises nothing.
void handleGetURLEvent(const toolkit::AppleEvent& event) {
  // With no direct parameter ParamString gives none, and nothing is queued.
  std::optional<std::string> url = event.ParamString(toolkit::keyDirectObject);
  if (url) HandleOpenURL(*url);
}

}  // namespace

void init() {
  // 1-2: the shared application and its delegate, held for the life of the loop.
  auto& app = toolkit::Application::Shared();
  // A new delegate on each call; run deletes it once the loop returns.
  delegate() = new AppDelegate;
  app.SetDelegate(delegate());

  observers& o = registered();
  // A later call only swaps the delegate: monitors, observers and the URL handler stay registered
  // from the first call.
  if (o.made) return;
  o.made = true;

  // 3: the window delegates learn of left mouse downs and ups before their windows do.
  app.AddLocalMonitor(toolkit::EventType::LeftMouseDown, [](const toolkit::Event& event) -> std::optional<toolkit::Event> {
    // Returning the event unchanged lets the window receive it after our delegate has seen it.
    if (systemWindowDelegate* d = ours(event.TargetWindow.lock())) d->handleLeftMouseDown(event);
    return event;
  });
  app.AddLocalMonitor(toolkit::EventType::LeftMouseUp, [](const toolkit::Event& event) -> std::optional<toolkit::Event> {
    // The locked pointer keeps the window alive while it is passed by reference.
    auto window = event.TargetWindow.lock();
    if (systemWindowDelegate* d = ours(window)) d->handleLeftMouseUp(*window);
    return event;
  });

  // 4: the appearance changes.
  base::Result<uint64_t> theme = toolkit::DistributedNotificationCenter::Default().AddObserver(
      "AppleInterfaceThemeChangedNotification",
      [](const toolkit::DistributedNotification&) { toDelegate<&AppDelegate::themeChanged>(); });
  // A failed registration is not reported; no theme events are raised then.
  if (theme) o.themeObserver = *theme;

  // 5: the machine and its screens sleep and wake.
  auto& workspace = toolkit::NotificationCenter::Workspace();
  // Each pair ties a workspace notification name to the toDelegate instantiation that forwards it.
  const std::array<std::pair<std::string_view, void (*)()>, 4> workspaceNotifications{{
      {toolkit::kWorkspaceWillSleepNotification, &toDelegate<&AppDelegate::workspaceWillSleep>},
      {toolkit::kWorkspaceDidWakeNotification, &toDelegate<&AppDelegate::workspaceDidWake>},
      {toolkit::kWorkspaceScreensDidSleepNotification, &toDelegate<&AppDelegate::workspaceScreensDidSleep>},
      {toolkit::kWorkspaceScreensDidWakeNotification, &toDelegate<&AppDelegate::workspaceScreensDidWake>},
  }};
  for (const auto& [name, fn] : workspaceNotifications) {
    // The function pointer is copied into each callback; the returned IDs are kept in registration
    // order.
    o.workspaceObservers.push_back(
        workspace.AddObserver(std::string(name), [fn = fn](const toolkit::Notification&) { fn(); }));
  }

  // 6: URLs of the application's schemes.
  toolkit::AppleEventManager::Shared().SetEventHandler(toolkit::kInternetEventClass, toolkit::kAEGetURL,
                                                       &handleGetURLEvent);
}

void run() {
  auto& app = toolkit::Application::Shared();
  // Blocks until the loop stops.
  app.Run();
  // Detaching before the delete leaves the application no pointer to freed memory; from here
  // toDelegate and the setter below find null and do nothing.
  app.SetDelegate(nullptr);
  delete delegate();
  delegate() = nullptr;
  app.AbortModal();
}

void destroyApp() { toolkit::Application::Shared().Terminate(); }

void hide() {
  onMain([] { toolkit::Application::Shared().Hide(); });
}

void show() {
  onMain([] { toolkit::Application::Shared().Unhide(); });
}

bool isMainThread() { return base::IsMainThread(); }

// Always posted, even from the main thread, so the callback runs on a later turn of the loop,
// never inside the caller.
void dispatchOnMainThread(uint32_t id) {
  toolkit::PostToMain([id] { dispatchOnMainThreadCallback(id); });
}

void setActivationPolicy(int policy) { toolkit::Application::Shared().SetActivationPolicy(policy); }

void activateIgnoringOtherApps() { toolkit::Application::Shared().ActivateIgnoringOtherApps(); }

void setApplicationShouldTerminateAfterLastWindowClosed(bool value) {
  // Before init or after run there is no delegate and the value is dropped.
  if (delegate()) delegate()->shouldTerminateWhenLastWindowClosed = value;
}

void setApplicationIcon(const uint8_t* data, size_t length) {
  // The bytes are copied now and applied on the main thread, as the native image is made there.
  std::vector<uint8_t> image(data, data + length);
  toolkit::PostToMain([image = std::move(image)]() mutable {
    toolkit::Application::Shared().SetApplicationIconImage(toolkit::Image::FromData(std::move(image)));
  });
}

void aboutBox(const std::string& title, const std::string& message, const uint8_t* icon, size_t iconLength) {
  showAboutBox(title, message, icon, iconLength);
}

base::Error listenForSecondInstances(const std::string& uniqueID) { return startSingleInstanceListener(uniqueID); }

bool runsHeadlessForWantOfDisplay() { return toolkit::HeadlessForWantOfDisplay(); }

void setMainMenu(std::shared_ptr<toolkit::NativeMenu> menu) {
  toolkit::Application::Shared().SetMainMenu(std::move(menu));
}

std::string applicationName() { return toolkit::Application::Shared().LocalizedName(); }

// Anything other than exactly "Dark" counts as light.
bool isDarkMode() { return toolkit::UserDefaults::Standard().StringForKey("AppleInterfaceStyle") == "Dark"; }

std::string getAccentColor() {
  // Before 10.14 the system blue is used as the accent.
  const toolkit::Color color = toolkit::CurrentSystemVersion().AtLeast(10, 14)
                                   ? toolkit::Color::ControlAccentColor()
                                   : toolkit::Color::SystemBlueColor();
  // When the sRGB conversion fails, the colour's own components are used.
  const toolkit::Color rgb = color.UsingSRGB().value_or(color);
  // Truncated; a component far outside 0..1 is held inside the integer range.
  const auto channel = [](double v) {
    // E.g. 0.5 gives 127.5, truncated to 127, and 1.2 gives 306, left unclamped.
    const double scaled = v * 255.0;
    // Catches NaN and anything at or below -1e9: NaN fails both comparisons and gives 0, while
    // minus infinity gives -1000000000.
    if (!(scaled > -1e9)) return scaled < 0 ? -1000000000 : 0;
    // Plus infinity is held at 1e9, giving 1000000000.
    return static_cast<int>(scaled < 1e9 ? scaled : 1e9);
  };
  return base::Sprintf("rgb(%d,%d,%d)", channel(rgb.Red), channel(rgb.Green), channel(rgb.Blue));
}

uint32_t getCurrentWindowID() {
  auto& app = toolkit::Application::Shared();
  std::shared_ptr<toolkit::Window> window = app.KeyWindow();
  // The key window is preferred; with neither window, or one not ours, the result is 0.
  if (!window) window = app.MainWindow();
  systemWindowDelegate* d = ours(window);
  return d != nullptr ? d->windowId : 0;
}

std::optional<std::string> serializationNSDictionary(const void* dictionary) {
  if (dictionary == nullptr) return std::nullopt;
  // The cast assumes a toolkit::Dictionary, as ShouldHandleReopen passes.
  return toolkit::JSONData(*static_cast<const toolkit::Dictionary*>(dictionary));
}

void registerListener(uint32_t eventID) {
  // IDs of 1292 and above are ignored, e.g. 1u << 20.
  if (eventID < kListenerTableSize) listenerTable()[eventID].store(true);
}

bool hasRegisteredListener(uint32_t eventID) {
  // An out-of-range ID is false without touching the table.
  return eventID < kListenerTableSize && listenerTable()[eventID].load();
}

}  // namespace tolvy::application::native

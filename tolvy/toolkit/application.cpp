/*
 * Implements the process-wide application object: its windows front to back, the key and main
 * window, hide and active state and local event monitors, with each change passed to an optional
 * delegate. Run sends will-finish-launching once and posts did-finish-launching into the loop,
 * then runs the main loop until it is stopped. Window calls the private order, key, resign and
 * close hooks to keep the list current, and closing the last standard window may terminate. Input
 * goes through DeliverInput, so every event falls between will-update and did-update.
 */
#include "tolvy/toolkit/application.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <utility>

#include "tolvy/base/exit.hpp"
#include "tolvy/toolkit/fault.hpp"
#include "tolvy/toolkit/integration.hpp"
#include "tolvy/toolkit/pasteboard.hpp"
#include "tolvy/toolkit/runloop.hpp"

namespace tolvy::toolkit {
namespace {

using notification = void (ApplicationDelegate::*)();

// PostNotification and ApplicationNotificationNames both walk this table, so a row added here is
// both postable and listed; 20 matches the rows given.
constexpr std::array<std::pair<std::string_view, notification>, 20> kNotifications{{
    {"NSApplicationWillFinishLaunchingNotification", &ApplicationDelegate::WillFinishLaunching},
    {"NSApplicationDidFinishLaunchingNotification", &ApplicationDelegate::DidFinishLaunching},
    {"NSApplicationWillTerminateNotification", &ApplicationDelegate::WillTerminate},
    {"NSApplicationWillHideNotification", &ApplicationDelegate::WillHide},
    {"NSApplicationDidHideNotification", &ApplicationDelegate::DidHide},
    {"NSApplicationWillUnhideNotification", &ApplicationDelegate::WillUnhide},
    {"NSApplicationDidUnhideNotification", &ApplicationDelegate::DidUnhide},
    {"NSApplicationWillBecomeActiveNotification", &ApplicationDelegate::WillBecomeActive},
    {"NSApplicationDidBecomeActiveNotification", &ApplicationDelegate::DidBecomeActive},
    {"NSApplicationWillResignActiveNotification", &ApplicationDelegate::WillResignActive},
    {"NSApplicationDidResignActiveNotification", &ApplicationDelegate::DidResignActive},
    {"NSApplicationWillUpdateNotification", &ApplicationDelegate::WillUpdate},
    {"NSApplicationDidUpdateNotification", &ApplicationDelegate::DidUpdate},
    {"NSApplicationDidChangeBackingPropertiesNotification", &ApplicationDelegate::DidChangeBackingProperties},
    {"NSApplicationDidChangeEffectiveAppearanceNotification", &ApplicationDelegate::DidChangeEffectiveAppearance},
    {"NSApplicationDidChangeIconNotification", &ApplicationDelegate::DidChangeIcon},
    {"NSApplicationDidChangeOcclusionStateNotification", &ApplicationDelegate::DidChangeOcclusionState},
    {"NSApplicationDidChangeScreenParametersNotification", &ApplicationDelegate::DidChangeScreenParameters},
    {"NSApplicationDidChangeStatusBarFrameNotification", &ApplicationDelegate::DidChangeStatusBarFrame},
    {"NSApplicationDidChangeStatusBarOrientationNotification", &ApplicationDelegate::DidChangeStatusBarOrientation},
}};

}  // namespace

std::vector<std::string_view> ApplicationNotificationNames() {
  std::vector<std::string_view> names;
  for (const auto& row : kNotifications) names.push_back(row.first);
  return names;
}

Application& Application::Shared() {
  static auto* app = new Application;  // lives for the process; native state is never torn down
  return *app;
}

void Application::Run() {
  RequireMainThread("Application::Run");
  // A later Run, after Stop, only runs the loop again.
  if (!launched_) {
    launched_ = true;
    if (delegate_) delegate_->WillFinishLaunching();
    // Did-finish-launching arrives from inside the loop, as the first thing it does.
    PostToMain([this] {
      if (delegate_) delegate_->DidFinishLaunching();
    });
  }
  // Set only around Run's own loop; nested modal loops leave it as it is.
  running_ = true;
  RunMain();
  running_ = false;
}

void Application::Stop() { StopMain(); }

void Application::Terminate() {
  RequireMainThread("Application::Terminate");
  // Cancel returns with nothing changed; otherwise the delegate hears will-terminate and the
  // pasteboard is told before the exit.
  if (delegate_ && delegate_->ShouldTerminate() == TerminateReply::Cancel) return;
  if (delegate_) delegate_->WillTerminate();
  Pasteboard::General().ApplicationWillTerminate();
  base::Exit(0);
}

void Application::AbortModal() {
  RequireMainThread("Application::AbortModal");
  // A count rather than a flag lets RunModal compare it before and after its own loop.
  ++modalAborts_;
  // A modal session is a loop nested in the application's own.
  if (MainRunDepth() > 1) StopMain();
}

// Hiding orders the visible windows out; unhiding orders those still open back in. A desktop with no Dock
// could never bring an ordered-out window back: there hiding minimises the windows instead.
void Application::Hide() {
  RequireMainThread("Application::Hide");
  // A second Hide does nothing and calls no delegate.
  if (hidden_) return;
  if (delegate_) delegate_->WillHide();
  hidden_ = true;
  hiddenWindows_.clear();
  const bool minimise = CurrentIntegration().HidesByMiniaturizing();
  for (const auto& w : Windows()) {
    if (!w->IsVisible() || !w->CanHide()) continue;
    // A window the user had minimised is not recorded, so Unhide does not bring it back.
    if (minimise && w->IsMiniaturized()) continue;
    // Recorded front to back, in the order Windows returns.
    hiddenWindows_.push_back(w);
    if (minimise) {
      w->Miniaturize();
    } else {
      w->OrderOut();
    }
  }
  if (delegate_) delegate_->DidHide();
}

void Application::Unhide() {
  RequireMainThread("Application::Unhide");
  if (!hidden_) return;
  if (delegate_) delegate_->WillUnhide();
  hidden_ = false;
  // Taken out first so that a Hide made during Unhide starts a fresh list.
  std::vector<std::weak_ptr<Window>> windows = std::move(hiddenWindows_);
  // Cleared explicitly, as a moved-from vector's contents are unspecified.
  hiddenWindows_.clear();
  // Back to front, so that the frontmost ends in front.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    auto w = it->lock();
    // Weak references: a window closed while hidden is skipped, and hiding never kept it alive.
    if (!w || w->IsClosed()) continue;
    // With [A, B] recorded, B comes back first and A last, so A ends in front.
    if (w->IsMiniaturized()) {
      w->Deminiaturize();
    } else {
      w->OrderFront();
    }
  }
  if (delegate_) delegate_->DidUnhide();
}

void Application::Activate() {
  RequireMainThread("Application::Activate");
  if (active_) return;
  if (delegate_) delegate_->WillBecomeActive();
  active_ = true;
  if (delegate_) delegate_->DidBecomeActive();
  // Where hiding minimises, the user brings a window back from the task list: the application is shown
  // again, all of it, as a hidden application that becomes active is.
  if (hidden_ && CurrentIntegration().HidesByMiniaturizing()) Unhide();
}

void Application::Deactivate() {
  RequireMainThread("Application::Deactivate");
  if (!active_) return;
  if (delegate_) delegate_->WillResignActive();
  active_ = false;
  if (delegate_) delegate_->DidResignActive();
}

bool Application::PostNotification(std::string_view name) {
  RequireMainThread("Application::PostNotification");
  // Linear search; the first row with this name is used.
  for (const auto& [n, fn] : kNotifications) {
    if (n != name) continue;
    if (delegate_) (delegate_->*fn)();
    // A known name answers true even when there is no delegate.
    return true;
  }
  return false;
}

void Application::DeliverInput(const std::function<void()>& handle) {
  RequireMainThread("Application::DeliverInput");
  if (delegate_) delegate_->WillUpdate();
  handle();
  if (delegate_) delegate_->DidUpdate();
}

bool Application::HasVisibleWindows() const {
  RequireMainThread("Application::HasVisibleWindows");
  return std::any_of(windows_.begin(), windows_.end(), [](const auto& w) { return w->IsVisible(); });
}

std::shared_ptr<Window> Application::WindowWithNumber(int number) const {
  RequireMainThread("Application::WindowWithNumber");
  for (const auto& w : windows_) {
    if (w->WindowNumber() == number) return w;
  }
  return nullptr;
}

uint64_t Application::AddLocalMonitor(EventType type, Monitor monitor) {
  RequireMainThread("Application::AddLocalMonitor");
  // Ids start at 1 and only grow, so 0 is never an id and none is reused.
  const uint64_t id = nextMonitorID_++;
  monitors_.push_back({id, type, std::move(monitor)});
  return id;
}

void Application::RemoveMonitor(uint64_t id) {
  RequireMainThread("Application::RemoveMonitor");
  std::erase_if(monitors_, [id](const monitor& m) { return m.id == id; });
}

void Application::SendEvent(Event event) {
  RequireMainThread("Application::SendEvent");
  DeliverInput([&] {
    // A monitor may add or remove monitors: walk a copy.
    std::vector<monitor> monitors = monitors_;
    for (const auto& m : monitors) {
      if (m.type != event.Type) continue;
      // Each monitor sees the event as the one before it passed it on.
      std::optional<Event> passed = m.fn(event);
      // Leaves only the lambda: did-update still follows, but the window never receives the event.
      if (!passed) return;
      event = std::move(*passed);
    }
    // The target is held weakly, so an event for a closed window is dropped.
    if (auto w = event.TargetWindow.lock()) w->SendEvent(event);
  });
}

void Application::orderFront(Window& w) {
  auto it = std::find_if(windows_.begin(), windows_.end(), [&w](const auto& p) { return p.get() == &w; });
  // A window not in the list, or already in front, is left alone.
  if (it == windows_.end() || it == windows_.begin()) return;
  // Moves only that window to the front: [A, B, C] with C becomes [C, A, B].
  std::rotate(windows_.begin(), it, it + 1);
}

void Application::makeKey(const std::shared_ptr<Window>& w) {
  keyWindow_ = w;
  // The key window always changes, but main only for a window that can be main, so a key panel
  // leaves the earlier main window main.
  if (w->CanBecomeMainWindow()) mainWindow_ = w;
}

void Application::resign(Window& w) {
  // Clears each only if it is this window.
  if (keyWindow_.lock().get() == &w) keyWindow_.reset();
  if (mainWindow_.lock().get() == &w) mainWindow_.reset();
}

void Application::windowClosed(Window& w) {
  // Removed before counting, so the closing window does not count as still open.
  std::erase_if(windows_, [&w](const auto& p) { return p.get() == &w; });
  // Only the application's standard windows count: alerts, panels and the status item's window are none of
  // its own, so closing one is never the last close, and one left open does not keep the last from being.
  if (w.GetKind() != Window::Kind::Standard || delegate_ == nullptr) return;
  if (std::any_of(windows_.begin(), windows_.end(),
                  [](const auto& other) { return other->GetKind() == Window::Kind::Standard; })) {
    return;
  }
  // Terminate still asks the delegate, which may cancel.
  if (delegate_->ShouldTerminateAfterLastWindowClosed()) Terminate();
}

std::string Application::LocalizedName() const {
  // The Linux process name, which the kernel truncates to 15 bytes; empty when the file cannot be
  // read.
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace tolvy::toolkit

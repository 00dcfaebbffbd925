// The shared application object of the desktop: launch notifications, activation, the termination
// protocol, hiding, its windows, local event monitors, the icon, the main menu and the activation policy.
// Every call is made on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolvy/toolkit/image.hpp"
#include "tolvy/toolkit/user_activity.hpp"
#include "tolvy/toolkit/window.hpp"

namespace tolvy::toolkit {

enum class TerminateReply { Cancel, Now };

// What the application tells and asks its delegate. All calls arrive on the main thread.
class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual void WillFinishLaunching() {}
  virtual void DidFinishLaunching() {}
  // Asked by Terminate: Cancel keeps the application running; Now lets it end.
  virtual TerminateReply ShouldTerminate() { return TerminateReply::Now; }
  virtual void WillTerminate() {}
  virtual void WillHide() {}
  virtual void DidHide() {}
  virtual void WillUnhide() {}
  virtual void DidUnhide() {}
  virtual void WillBecomeActive() {}
  virtual void DidBecomeActive() {}
  virtual void WillResignActive() {}
  virtual void DidResignActive() {}
  // Around every input event the application handles.
  virtual void WillUpdate() {}
  virtual void DidUpdate() {}
  virtual void DidChangeBackingProperties() {}
  virtual void DidChangeEffectiveAppearance() {}
  virtual void DidChangeIcon() {}
  virtual void DidChangeOcclusionState() {}
  virtual void DidChangeScreenParameters() {}
  virtual void DidChangeStatusBarFrame() {}
  virtual void DidChangeStatusBarOrientation() {}
  // The Dock icon was clicked; the answer says whether the application does its usual reopening.
  virtual bool ShouldHandleReopen(bool /*hasVisibleWindows*/) { return true; }
  // A document opened with the application; the answer says whether it was opened.
  virtual bool OpenFile(const std::string& /*filename*/) { return false; }
  // A user activity handed over; the answer says whether the application took it.
  virtual bool ContinueUserActivity(const UserActivity& /*activity*/) { return false; }
  // Asked when the last window has closed: yes terminates the application.
  virtual bool ShouldTerminateAfterLastWindowClosed() { return false; }
  virtual bool SupportsSecureRestorableState() { return false; }
};

// Opaque native menu installed as the main menu; the menu model itself belongs to the menu toolkit.
struct NativeMenu;

// The application's notifications by name, as Application::PostNotification takes them.
std::vector<std::string_view> ApplicationNotificationNames();

class Application {
 public:
  static Application& Shared();

  void SetDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }
  ApplicationDelegate* Delegate() const { return delegate_; }

  // Finishes launching (will/did finish launching, once per process) and runs the main loop until Stop.
  void Run();
  bool IsRunning() const { return running_; }
  // Makes Run return without ending the process.
  void Stop();
  // Asks the delegate; on Now tells it the application will terminate and ends the process with status 0.
  void Terminate();
  // Ends a modal session that runs; nothing otherwise.
  void AbortModal();
  int ModalAborts() const { return modalAborts_; }

  // Hiding orders out the visible windows that can hide; unhiding orders them back in.
  void Hide();
  void Unhide();
  bool IsHidden() const { return hidden_; }

  // Brings the application to the front (will/did become active when it was not active) and back.
  void Activate();
  void Deactivate();
  void ActivateIgnoringOtherApps() { Activate(); }
  bool IsActive() const { return active_; }

  // Hands the notification of this name to the delegate; false for a name that is not one of the
  // application's.
  bool PostNotification(std::string_view name);
  // Runs an input event's handling between will-update and did-update.
  void DeliverInput(const std::function<void()>& handle);

  // Windows, front to back, and the key and main ones.
  std::vector<std::shared_ptr<Window>> Windows() const { return windows_; }
  std::shared_ptr<Window> KeyWindow() const { return keyWindow_.lock(); }
  std::shared_ptr<Window> MainWindow() const { return mainWindow_.lock(); }
  bool HasVisibleWindows() const;
  std::shared_ptr<Window> WindowWithNumber(int number) const;

  // Local monitors see every event of their type before its window; one that answers none swallows it.
  using Monitor = std::function<std::optional<Event>(const Event&)>;
  uint64_t AddLocalMonitor(EventType type, Monitor monitor);
  void RemoveMonitor(uint64_t id);
  // An input event: the monitors, then its window, between will-update and did-update.
  void SendEvent(Event event);

  // None when the bytes were no image.
  void SetApplicationIconImage(std::optional<Image> image) { icon_ = std::move(image); }
  const std::optional<Image>& ApplicationIconImage() const { return icon_; }

  // Tells the main menu's observers (menu.cpp).
  void SetMainMenu(std::shared_ptr<NativeMenu> menu);
  const std::shared_ptr<NativeMenu>& MainMenu() const { return mainMenu_; }
  int MainMenuSets() const { return mainMenuSets_; }

  void SetActivationPolicy(int policy) { activationPolicy_ = policy; }
  int ActivationPolicy() const { return activationPolicy_; }

  std::string LocalizedName() const;

 private:
  friend class Window;
  Application() = default;

  void addWindow(const std::shared_ptr<Window>& w) { windows_.push_back(w); }
  void orderFront(Window& w);
  void makeKey(const std::shared_ptr<Window>& w);
  void resign(Window& w);
  void windowClosed(Window& w);

  ApplicationDelegate* delegate_ = nullptr;
  bool launched_ = false;
  bool running_ = false;
  bool hidden_ = false;
  bool active_ = false;
  int activationPolicy_ = 0;
  int mainMenuSets_ = 0;
  int modalAborts_ = 0;
  std::optional<Image> icon_;
  std::shared_ptr<NativeMenu> mainMenu_;
  std::vector<std::shared_ptr<Window>> windows_;
  std::weak_ptr<Window> keyWindow_;
  std::weak_ptr<Window> mainWindow_;
  // The windows Hide ordered out, front to back.
  std::vector<std::weak_ptr<Window>> hiddenWindows_;
  struct monitor {
    uint64_t id;
    EventType type;
    Monitor fn;
  };
  std::vector<monitor> monitors_;
  uint64_t nextMonitorID_ = 1;

  // Menus (menu.cpp) and status items (status_bar.cpp).
 public:
  // The menus the application fills with the system's services and with its windows.
  void SetServicesMenu(std::shared_ptr<NativeMenu> menu) { servicesMenu_ = std::move(menu); }
  const std::shared_ptr<NativeMenu>& ServicesMenu() const { return servicesMenu_; }
  void SetWindowsMenu(std::shared_ptr<NativeMenu> menu) { windowsMenu_ = std::move(menu); }
  const std::shared_ptr<NativeMenu>& WindowsMenu() const { return windowsMenu_; }
  // The type of the input event being handled; none outside input handling.
  std::optional<EventType> CurrentEventType() const { return currentEventType_; }
  void SetCurrentEventType(std::optional<EventType> type) { currentEventType_ = type; }

 private:
  std::shared_ptr<NativeMenu> servicesMenu_;
  std::shared_ptr<NativeMenu> windowsMenu_;
  std::optional<EventType> currentEventType_;
};

}  // namespace tolvy::toolkit

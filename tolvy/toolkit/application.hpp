// The shared application object of the desktop: launch notifications, the termination protocol, hiding,
// the icon, the main menu and the activation policy. Every call is made on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tolvy::toolkit {

enum class TerminateReply { Cancel, Now };

// What the application tells its delegate. All calls arrive on the main thread.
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
};

// Opaque native menu installed as the main menu; the menu model itself belongs to the menu toolkit.
struct NativeMenu;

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

  void Hide();
  void Unhide();
  bool IsHidden() const { return hidden_; }

  void SetApplicationIconImage(std::vector<uint8_t> image) { icon_ = std::move(image); }
  const std::vector<uint8_t>& ApplicationIconImage() const { return icon_; }

  void SetMainMenu(std::shared_ptr<NativeMenu> menu) {
    mainMenu_ = std::move(menu);
    ++mainMenuSets_;
  }
  const std::shared_ptr<NativeMenu>& MainMenu() const { return mainMenu_; }
  int MainMenuSets() const { return mainMenuSets_; }

  void SetActivationPolicy(int policy) { activationPolicy_ = policy; }
  int ActivationPolicy() const { return activationPolicy_; }
  void ActivateIgnoringOtherApps() { active_ = true; }
  bool IsActive() const { return active_; }

  std::string LocalizedName() const;

 private:
  Application() = default;

  ApplicationDelegate* delegate_ = nullptr;
  bool launched_ = false;
  bool running_ = false;
  bool hidden_ = false;
  bool active_ = false;
  int activationPolicy_ = 0;
  int mainMenuSets_ = 0;
  std::vector<uint8_t> icon_;
  std::shared_ptr<NativeMenu> mainMenu_;
};

}  // namespace tolvy::toolkit

#include "tolvy/application/app/application_darwin_native.hpp"

#include <vector>

#include "tolvy/application/app/main_thread.hpp"
#include "tolvy/application/app/quit.hpp"
#include "tolvy/base/mainthread.hpp"
#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/runloop.hpp"

namespace tolvy::application::native {
namespace {

class AppDelegate final : public toolkit::ApplicationDelegate {
 public:
  bool shouldTerminateWhenLastWindowClosed = false;
  bool shuttingDown = false;

  toolkit::TerminateReply ShouldTerminate() override {
    if (!shouldQuitApplication()) return toolkit::TerminateReply::Cancel;
    // Asked from inside clean-up (a shutdown task or a service's shutdown that quits): ending now would cut
    // clean-up short, and running it again would re-enter it. The request that started it ends the process
    // once it has finished.
    if (cleanupRunning()) return toolkit::TerminateReply::Cancel;
    if (shuttingDown) return toolkit::TerminateReply::Now;
    shuttingDown = true;
    cleanup();
    return toolkit::TerminateReply::Now;
  }
};

// The shared application belongs to the main thread: a call from elsewhere is handed to it there.
void onMain(toolkit::MainFunction fn) {
  if (base::IsMainThread()) {
    fn();
  } else {
    toolkit::PostToMain(std::move(fn));
  }
}

AppDelegate*& delegate() {
  static AppDelegate* d = nullptr;
  return d;
}

}  // namespace

void init() {
  auto& app = toolkit::Application::Shared();
  delegate() = new AppDelegate;  // held for the life of the loop, released when it returns
  app.SetDelegate(delegate());
}

void run() {
  auto& app = toolkit::Application::Shared();
  app.Run();
  app.SetDelegate(nullptr);
  delete delegate();
  delegate() = nullptr;
}

void destroyApp() { toolkit::Application::Shared().Terminate(); }

void hide() {
  onMain([] { toolkit::Application::Shared().Hide(); });
}

void show() {
  onMain([] { toolkit::Application::Shared().Unhide(); });
}

bool isMainThread() { return base::IsMainThread(); }

void dispatchOnMainThread(uint32_t id) {
  toolkit::PostToMain([id] { dispatchOnMainThreadCallback(id); });
}

void setActivationPolicy(int policy) { toolkit::Application::Shared().SetActivationPolicy(policy); }

void activateIgnoringOtherApps() { toolkit::Application::Shared().ActivateIgnoringOtherApps(); }

void setApplicationShouldTerminateAfterLastWindowClosed(bool value) {
  if (delegate()) delegate()->shouldTerminateWhenLastWindowClosed = value;
}

void setApplicationIcon(const uint8_t* data, size_t length) {
  // The bytes are copied now and applied on the main thread, as the native image is made there.
  std::vector<uint8_t> image(data, data + length);
  toolkit::PostToMain([image = std::move(image)]() mutable {
    toolkit::Application::Shared().SetApplicationIconImage(toolkit::Image::FromData(std::move(image)));
  });
}

void setMainMenu(std::shared_ptr<toolkit::NativeMenu> menu) {
  toolkit::Application::Shared().SetMainMenu(std::move(menu));
}

std::string applicationName() { return toolkit::Application::Shared().LocalizedName(); }

}  // namespace tolvy::application::native

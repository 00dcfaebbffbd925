#include "tolvy/application/app/quit.hpp"

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/windows/window.hpp"
#include "tolvy/application/app/main_thread.hpp"
#include "tolvy/application/app/platform_app.hpp"
#include "tolvy/base/defer.hpp"

namespace tolvy::application {

bool shouldQuitApplication() {
  App* app = globalApplication();
  if (app == nullptr || !app->options_.ShouldQuit) return true;
  return app->options_.ShouldQuit();
}

void cleanup() {
  if (App* app = globalApplication()) app->cleanup();
}

bool cleanupRunning() {
  App* app = globalApplication();
  return app != nullptr && app->shutdownRunning_.load();
}

void App::Quit() {
  platformApp* impl = platform();
  if (impl == nullptr) return;
  // The running clean-up ends the process; waiting here for the main thread, which runs it, would hang a
  // clean-up step that waits for this thread.
  if (shutdownRunning_.load() && !impl->isOnMainThread()) return;
  InvokeSync([impl] { impl->destroy(); });
}

void App::OnShutdown(std::function<void()> fn) {
  if (!fn) return;
  {
    std::lock_guard lock(shutdownLock_);
    if (!performingShutdown_) {
      shutdownTasks_.push_back(std::move(fn));
      return;
    }
  }
  InvokeAsync(std::move(fn));
}

void App::cleanup() {
  std::vector<std::function<void()>> tasks;
  {
    std::lock_guard lock(shutdownLock_);
    // Also not while Run shuts the services down on its way out: that holds the service-shutdown lock.
    if (performingShutdown_ || shutdownRunning_.load()) return;
    performingShutdown_ = true;
    shutdownRunning_ = true;
    tasks = shutdownTasks_;
  }
  base::Defer finished([this] { shutdownRunning_ = false; });
  // Outside the lock: cancelling runs whatever reacts to the context, which may register a shutdown task.
  cancel_();
  for (auto& task : tasks) InvokeSync(task);
  if (base::Error err = GlobalShortcut.UnregisterAll()) handleError(err);
  InvokeSync([this] {
    shutdownServices();
    // Every window is asked to close and the table is dropped; the windows are taken out under the table's
    // lock and closed after it is released, as closing reaches back into the window manager.
    std::map<uint32_t, std::shared_ptr<application::Window>> windows;
    {
      std::unique_lock lock(windowsLock_);
      windows.swap(windows_);
    }
    for (const auto& [id, window] : windows) window->Close();
    SystemTray.destroyAll();
    releaseSingleInstance();
    postQuit();
    if (options_.PostShutdown) options_.PostShutdown();
  });
}

}  // namespace tolvy::application

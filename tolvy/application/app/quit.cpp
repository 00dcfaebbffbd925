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

namespace {

void release(const std::shared_ptr<std::atomic<bool>>& flag) {
  flag->store(true);
  flag->notify_all();
}

}  // namespace

void App::Quit() {
  platformApp* impl = platform();
  if (impl == nullptr) return;
  if (impl->isOnMainThread()) {
    InvokeSync([impl] { impl->destroy(); });
    return;
  }
  // Off the main thread the caller waits for the answer to its request, but not for a clean-up, which ends
  // the process and may be waiting for this very thread, and not for a loop that is gone.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(shutdownLock_);
    if (performingShutdown_ || shutdownRunning_.load() || loopGone_) return;
    quitWaiters_.push_back(answered);
  }
  InvokeAsync([impl, answered] {
    impl->destroy();
    release(answered);
  });
  answered->wait(false);
  std::lock_guard lock(shutdownLock_);
  std::erase(quitWaiters_, answered);
}

void App::releaseQuitWaiters(bool loopGone) {
  std::vector<std::shared_ptr<std::atomic<bool>>> waiters;
  {
    std::lock_guard lock(shutdownLock_);
    if (loopGone) loopGone_ = true;
    waiters = quitWaiters_;
  }
  for (const auto& w : waiters) release(w);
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
  // A quit waiting now is answered by this clean-up: it may be on a thread a step below joins.
  releaseQuitWaiters(false);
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

/*
 * Creates the process's one App and publishes it through an atomic slot that globalApplication
 * reads; the constructor wires each manager to the App, init makes its cancellable context, and
 * the show, hide and icon calls go to the platform object, doing nothing before Run has made it.
 */
#include <unistd.h>

#include "tolvy/application/app.hpp"
#include "tolvy/application/platform_app.hpp"

namespace tolvy::application {
namespace {

std::atomic<App*>& globalSlot() {
  static std::atomic<App*> app{nullptr};
  return app;
}

// What the updater needs of the application, implemented over it.
class updaterHost final : public updater::Host {
 public:
  explicit updaterHost(App& app) : app_(app) {}

 private:
  [[maybe_unused]] App& app_;
};

}  // namespace

// The acquire load pairs with New's release store, so a caller that sees the pointer also sees the
// App fully set up; null before New.
App* globalApplication() { return globalSlot().load(std::memory_order_acquire); }

App::App(Options options)
    : Window(*this),
      ContextMenu(*this),
      KeyBinding(*this),
      Browser(*this),
      Env(*this),
      Dialog(*this),
      Event(*this),
      Menu(*this),
      Screen(*this),
      Clipboard(*this),
      SystemTray(*this),
      Autostart(*this),
      GlobalShortcut(*this),
      Updater(std::make_shared<updaterHost>(*this)),
      options_(std::move(options)) {}

void App::init() {
  // Run cancels this context when it returns, and the clean-up cancels it too.
  auto [ctx, cancel] = base::WithCancel(base::Background());
  ctx_ = ctx;
  cancel_ = cancel;
  Logger = options_.Logger;
  pid_ = static_cast<int>(::getpid());
}

App* New(Options options) {
  // A second call returns the first App and drops the options it was given.
  if (App* existing = globalApplication()) return existing;

  if (options.Name.empty()) options.Name = "My Tolvy Application";
  if (options.Description.empty()) options.Description = "An application written using Tolvy";
  if (options.Windows.WndClass.empty()) options.Windows.WndClass = "TolvyWebviewWindow";

  // The application lives until the process ends.
  auto* app = new App(std::move(options));
  app->isDebugMode_ = true;
  app->init();
  globalSlot().store(app, std::memory_order_release);
  return app;
}

Options App::Config() const {
  // A copy under the run lock, the lock Run takes to change its state.
  std::lock_guard lock(runLock_);
  return options_;
}

void App::SetIcon(const std::vector<uint8_t>& icon) {
  if (platformApp* impl = platform(); impl != nullptr && !icon.empty()) impl->setIcon(icon);
}

void App::Hide() {
  if (platformApp* impl = platform()) impl->hide();
}

void App::Show() {
  if (platformApp* impl = platform()) impl->show();
}

}  // namespace tolvy::application

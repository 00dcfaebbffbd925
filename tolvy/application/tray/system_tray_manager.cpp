/*
 * Creates trays, hands out their IDs and keeps them in the application's table, which lives in App
 * and is guarded by App's locks. New takes an ID, enters the tray and hands it to
 * App::runOrDeferToAppRun wrapped in trayRunnable. destroy and destroyAll take trays out of the
 * table under the lock and call SystemTray::destroy after the lock is released. The platform
 * object of a tray comes from a replaceable factory.
 */
#include "tolvy/application/tray/system_tray_manager.hpp"

#include <map>
#include <mutex>
#include <shared_mutex>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/tray/system_tray.hpp"

namespace tolvy::application {
namespace {

// Runs a tray with the application's other pending runnables.
class trayRunnable final : public runnable {
 public:
  // Holds a strong reference, so the tray lives at least until its Run has been called.
  explicit trayRunnable(std::shared_ptr<SystemTray> tray) : tray_(std::move(tray)) {}
  void Run() override { tray_->Run(); }

 private:
  std::shared_ptr<SystemTray> tray_;
};

}  // namespace

std::shared_ptr<SystemTray> SystemTrayManager::New() {
  auto tray = std::make_shared<SystemTray>(getNextID(), *this);
  {
    // The table is written under systemTraysLock_ before the tray is run, so code reached from Run
    // can already find it.
    std::lock_guard lock(app_.systemTraysLock_);
    app_.systemTrays_[tray->ID()] = tray;
  }
  app_.runOrDeferToAppRun(std::make_shared<trayRunnable>(tray));
  return tray;
}

uint64_t SystemTrayManager::getNextID() {
  // Exclusive lock on the shared mutex, so two callers never get the same ID.
  std::unique_lock lock(app_.systemTrayIDLock_);
  return ++app_.systemTrayID_;
}

void SystemTrayManager::destroy(const std::shared_ptr<SystemTray>& tray) {
  if (!tray) return;
  {
    std::lock_guard lock(app_.systemTraysLock_);
    auto it = app_.systemTrays_.find(tray->ID());
    // Erases only when the entry for that ID is this very tray; a different tray stored under the
    // same ID is left in place.
    if (it != app_.systemTrays_.end() && it->second == tray) app_.systemTrays_.erase(it);
  }
  // Runs outside the lock and also for a tray that was not in the table.
  tray->destroy();
}

void SystemTrayManager::destroyAll() {
  std::map<uint64_t, std::shared_ptr<SystemTray>> trays;
  {
    std::lock_guard lock(app_.systemTraysLock_);
    // The table is swapped out under the lock and left empty. The trays are then destroyed without
    // the lock held, so their destroy never runs while systemTraysLock_ is taken.
    trays.swap(app_.systemTrays_);
  }
  for (const auto& [id, tray] : trays) tray->destroy();
}

bool SystemTrayManager::applicationRunning() const {
  std::lock_guard lock(app_.runLock_);
  return app_.running_;
}

void SystemTrayManager::setPlatformTrayFactory(platformTrayFactory factory) { factory_.Set(std::move(factory)); }

std::shared_ptr<systemTrayImpl> SystemTrayManager::makePlatformTray(SystemTray& tray) {
  // newSystemTrayImpl is passed along as the product's maker; what Make chooses between it and a
  // set factory is decided by platformFactory.
  return factory_.Make(tray, newSystemTrayImpl);
}

}  // namespace tolvy::application

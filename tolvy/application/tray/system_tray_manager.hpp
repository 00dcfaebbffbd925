// Status-bar items: the manager hands out tray IDs from 1 and keeps the application's table of trays (the
// table itself lives in App).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "tolvy/application/app/platform_factory.hpp"

namespace tolvy::application {

class App;
class SystemTray;
class systemTrayImpl;

// Makes the platform object of a tray that starts running; null when it cannot, after reporting why.
using platformTrayFactory = std::function<std::shared_ptr<systemTrayImpl>(SystemTray&)>;

// The product's platform tray (system_tray_darwin.cpp).
std::shared_ptr<systemTrayImpl> newSystemTrayImpl(SystemTray& tray);

class SystemTrayManager {
 public:
  explicit SystemTrayManager(App& app) : app_(app) {}
  SystemTrayManager(const SystemTrayManager&) = delete;
  SystemTrayManager& operator=(const SystemTrayManager&) = delete;

  // A new tray, entered in the table; it runs now when the application runs, otherwise at the run.
  std::shared_ptr<SystemTray> New();

  // Internal.
  uint64_t getNextID();
  // Takes the tray out of the table, then destroys its platform object.
  void destroy(const std::shared_ptr<SystemTray>& tray);
  // Clean-up: destroys the platform object of every tray and drops the table. Main thread.
  void destroyAll();
  // Whether the application runs, read under its run lock.
  bool applicationRunning() const;
  // Replaces the maker of platform trays (tests install a recording one).
  void setPlatformTrayFactory(platformTrayFactory factory);
  std::shared_ptr<systemTrayImpl> makePlatformTray(SystemTray& tray);

 private:
  App& app_;
  platformFactory<systemTrayImpl, SystemTray> factory_;
};

}  // namespace tolvy::application

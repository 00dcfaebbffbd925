// The macOS status item is not built yet: a tray's run reports that through the application's error path
// and the tray stays unrealised.
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/tray/system_tray.hpp"
#include "tolvy/application/tray/system_tray_manager.hpp"

namespace tolvy::application {

std::shared_ptr<systemTrayImpl> newSystemTrayImpl(SystemTray& tray) {
  if (App* app = globalApplication()) {
    app->error("unable to create system tray %d: the macOS system tray is not available", tray.ID());
  }
  return nullptr;
}

}  // namespace tolvy::application

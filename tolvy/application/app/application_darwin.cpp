#include "tolvy/application/app/application_darwin.hpp"

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/application_darwin_native.hpp"
#include "tolvy/application/desktop/single_instance.hpp"
#include "tolvy/application/desktop/single_instance_darwin_native.hpp"

namespace tolvy::application {

FlagsTable macosApp::GetFlags(const Options& options) { return options.Flags; }

void macosApp::destroy() { native::destroyApp(); }

void macosApp::dispatchOnMainThread(uint32_t id) { native::dispatchOnMainThread(id); }

std::string macosApp::getAccentColor() { return "rgb(0,122,255)"; }

uint32_t macosApp::getCurrentWindowID() { return 0; }

base::Result<std::shared_ptr<Screen>> macosApp::getPrimaryScreen() {
  return base::NewError("screens are read through the screen manager");
}

base::Result<std::vector<std::shared_ptr<Screen>>> macosApp::getScreens() {
  return base::NewError("screens are read through the screen manager");
}

void macosApp::hide() { native::hide(); }

bool macosApp::isDarkMode() { return false; }

bool macosApp::isOnMainThread() { return native::isMainThread(); }

std::string macosApp::name() { return native::applicationName(); }

void macosApp::on(uint32_t) {}

base::Error macosApp::run() {
  setupCommonEvents();
  // A running single instance listens for the launches that later instances hand over.
  if (auto singleInstance = parent_.Config().SingleInstance) {
    if (base::Error err = native::startSingleInstanceListener(singleInstance->UniqueID)) {
      parent_.error("failed to listen for second instances: %w", err);
    }
  }
  native::run();
  return nullptr;
}

void macosApp::setApplicationMenu(const std::shared_ptr<Menu>& menu) {
  applicationMenu_ = menu;
  // The native menu model arrives with the menus; until then the toolkit records that a menu bar was set.
  native::setMainMenu(nullptr);
}

void macosApp::setIcon(const std::vector<uint8_t>& icon) { native::setApplicationIcon(icon.data(), icon.size()); }

void macosApp::show() { native::show(); }

void macosApp::showAboutDialog(const std::string&, const std::string&, const std::vector<uint8_t>&) {}

}  // namespace tolvy::application

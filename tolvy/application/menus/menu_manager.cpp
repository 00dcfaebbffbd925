/*
 * Keeps the application menu on the App under its run lock, passes it to the platform application
 * through InvokeSync once one exists, and dispatches clicks by item ID to the registered item.
 * Platform menus come from a replaceable factory whose fallback builds the macOS menu.
 */
#include "tolvy/application/menus/menu_manager.hpp"

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/main_thread.hpp"
#include "tolvy/application/app/platform_app.hpp"
#include "tolvy/application/menus/menu.hpp"
#include "tolvy/application/menus/menu_darwin.hpp"

namespace tolvy::application {

static std::shared_ptr<menuImpl> newPlatformMenu(Menu& menu) { return newMacosMenu(menu); }

void MenuManager::Set(std::shared_ptr<Menu> menu) {
  {
    std::lock_guard lock(app_.runLock_);
    app_.applicationMenu_ = menu;
  }
  // The lock is released before this call, so the platform call runs without runLock_ held; with
  // no platform application, only the stored pointer changes.
  if (platformApp* impl = app_.platform()) InvokeSync([impl, &menu] { impl->setApplicationMenu(menu); });
}

std::shared_ptr<Menu> MenuManager::GetApplicationMenu() {
  std::lock_guard lock(app_.runLock_);
  return app_.applicationMenu_;
}

std::shared_ptr<Menu> MenuManager::New() { return NewMenu(); }

void MenuManager::ShowAbout() {
  platformApp* impl = app_.platform();
  if (impl == nullptr) return;
  Options options = app_.Config();
  InvokeSync([&] { impl->showAboutDialog(options.Name, options.Description, options.Icon); });
}

void MenuManager::handleMenuItemClicked(uint64_t menuItemID) {
  MenuItem::Ptr item = getMenuItemByID(menuItemID);
  if (!item) {
    // Unregistered IDs end here with a warning; separators and items removed by Menu::Clear are
    // not registered.
    app_.warning("MenuItem #%d not found", menuItemID);
    return;
  }
  item->handleClick();
}

void MenuManager::setPlatformMenuFactory(platformMenuFactory factory) { factory_.Set(std::move(factory)); }

std::shared_ptr<menuImpl> MenuManager::makePlatformMenu(Menu& menu) {
  // newPlatformMenu is passed as the fallback maker beside whatever factory setPlatformMenuFactory
  // installed.
  return factory_.Make(menu, [](Menu& m) { return newPlatformMenu(m); });
}

bool MenuManager::applicationRunning() const {
  std::lock_guard lock(app_.runLock_);
  return app_.running_;
}

std::shared_ptr<Menu> App::NewMenu() { return application::NewMenu(); }

void App::handleMenuItemClicked(uint64_t menuItemID) { Menu.handleMenuItemClicked(menuItemID); }

}  // namespace tolvy::application

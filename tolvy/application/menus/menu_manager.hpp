// The application menu and menu-item clicks.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "tolvy/application/app/platform_factory.hpp"
#include "tolvy/application/menus/menu_impl.hpp"

namespace tolvy::application {

class App;
class Menu;

class MenuManager {
 public:
  explicit MenuManager(App& app) : app_(app) {}
  MenuManager(const MenuManager&) = delete;
  MenuManager& operator=(const MenuManager&) = delete;

  // Stores the application menu and, once the platform application exists, hands it over at once;
  // before that the run hands it over.
  void Set(std::shared_ptr<Menu> menu);
  void SetApplicationMenu(std::shared_ptr<Menu> menu) { Set(std::move(menu)); }
  // The menu that was set, or null (also while the default menu shows).
  std::shared_ptr<Menu> GetApplicationMenu();
  // A new empty menu.
  std::shared_ptr<Menu> New();
  // The platform's about box with the application's name, description and icon; nothing before the run.
  void ShowAbout();

  // The menu-click queue's handler: finds the item by ID and handles the click.
  void handleMenuItemClicked(uint64_t menuItemID);
  // Replaces the maker of platform menus (tests install a recording one).
  void setPlatformMenuFactory(platformMenuFactory factory);
  // Makes the platform menu of a menu at its first realisation; null when the platform makes none.
  std::shared_ptr<menuImpl> makePlatformMenu(Menu& menu);
  // Whether the application runs, read under its run lock.
  bool applicationRunning() const;

 private:
  App& app_;
  platformFactory<menuImpl, Menu> factory_;
};

}  // namespace tolvy::application

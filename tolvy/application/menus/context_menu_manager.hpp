// Registered context menus, opened for a window with the page's data.
#pragma once

#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

namespace tolvy::application {

class App;
class ContextMenu;

class ContextMenuManager {
 public:
  explicit ContextMenuManager(App& app) : app_(app) {}
  ContextMenuManager(const ContextMenuManager&) = delete;
  ContextMenuManager& operator=(const ContextMenuManager&) = delete;

  // A new context menu with an empty menu and the empty name; not registered.
  std::shared_ptr<ContextMenu> New();
  // Registers menu under name, replacing what was there.
  void Add(const std::string& name, std::shared_ptr<ContextMenu> menu);
  // An absent name is not an error.
  void Remove(const std::string& name);
  // The menu registered under name, or null.
  std::shared_ptr<ContextMenu> Get(const std::string& name) const;
  // Every registered menu, in no particular order.
  std::vector<std::shared_ptr<ContextMenu>> GetAll() const;

 private:
  [[maybe_unused]] App& app_;
  mutable std::shared_mutex contextMenusLock_;
  std::map<std::string, std::shared_ptr<ContextMenu>> contextMenus_;
};

}  // namespace tolvy::application

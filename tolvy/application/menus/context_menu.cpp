/*
 * Implements context menus as a named wrapper around a shared Menu, plus the application's
 * name-keyed registry of them. ContextMenu::Update first refreshes the wrapped menu and then
 * stores this object in the global application's ContextMenuManager under its name; Destroy
 * removes whatever entry holds that name. The manager guards its map with a shared mutex: Add and
 * Remove take it exclusively, while Get and GetAll share it and hand back copies of the pointers.
 */
#include "tolvy/application/menus/context_menu.hpp"

#include <mutex>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/menus/context_menu_manager.hpp"

namespace tolvy::application {

// A null menu is replaced by a new empty one, so Menu is never null.
ContextMenu::ContextMenu(std::shared_ptr<application::Menu> menu, std::string name)
    : Menu(menu ? std::move(menu) : NewMenu()), name_(std::move(name)) {}

ContextMenu::Ptr NewContextMenu(std::string name) { return std::make_shared<ContextMenu>(NewMenu(), std::move(name)); }

void ContextMenu::Update() {
  Menu->Update();
  // shared_from_this needs this object to be owned by a shared_ptr. Registering again under the
  // same name replaces the entry, and without a global application the menu is only updated.
  if (App* app = globalApplication()) app->ContextMenu.Add(name_, shared_from_this());
}

void ContextMenu::Destroy() {
  // Removes by name alone, so it also drops a different menu that was later registered under the
  // same name.
  if (App* app = globalApplication()) app->ContextMenu.Remove(name_);
}

std::shared_ptr<ContextMenu> ContextMenuManager::New() { return NewContextMenu(); }

void ContextMenuManager::Add(const std::string& name, std::shared_ptr<ContextMenu> menu) {
  std::unique_lock lock(contextMenusLock_);
  contextMenus_[name] = std::move(menu);
}

void ContextMenuManager::Remove(const std::string& name) {
  std::unique_lock lock(contextMenusLock_);
  contextMenus_.erase(name);
}

std::shared_ptr<ContextMenu> ContextMenuManager::Get(const std::string& name) const {
  std::shared_lock lock(contextMenusLock_);
  auto it = contextMenus_.find(name);
  return it == contextMenus_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<ContextMenu>> ContextMenuManager::GetAll() const {
  std::shared_lock lock(contextMenusLock_);
  std::vector<std::shared_ptr<ContextMenu>> all;
  all.reserve(contextMenus_.size());
  // The copy follows the map's order, which is sorted by name.
  for (const auto& [name, menu] : contextMenus_) all.push_back(menu);
  return all;
}

}  // namespace tolvy::application

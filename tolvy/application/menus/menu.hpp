// Menu: a platform-neutral tree of items. Structure changes touch only the model; Update, while the
// application runs, rebuilds the platform menu from it. Menus guard their own fields; no guard is held
// while a platform call runs.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tolvy/application/menus/menu_impl.hpp"
#include "tolvy/application/menus/menu_item.hpp"
#include "tolvy/application/menus/role.hpp"

namespace tolvy::application {

class Menu : public std::enable_shared_from_this<Menu> {
 public:
  using Ptr = std::shared_ptr<Menu>;

  // Menus are shared: make them with NewMenu, App::NewMenu or std::make_shared.
  Menu() = default;
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  MenuItem::Ptr Add(std::string label);
  // Separators take an ID but are never clickable, so they are not registered.
  void AddSeparator();
  // The flag is the initial checked state.
  MenuItem::Ptr AddCheckbox(std::string label, bool checked);
  MenuItem::Ptr AddRadio(std::string label, bool checked);
  // Appends a new submenu item and returns its nested menu.
  Ptr AddSubmenu(std::string label);
  // Appends the role's item, when the role yields one; returns this menu.
  Ptr AddRole(Role role);
  // Before the run: nothing. While running: regroups radio items over the whole tree and rebuilds the
  // platform menu, made at the first call.
  void Update();
  // Unregisters every direct item and empties the list; items and the platform menu are left as they are.
  void Clear();
  // Destroys every direct item and empties the list.
  void Destroy();
  void SetLabel(std::string label);
  // First match in pre-order (an item before its submenu's items, before the next item).
  MenuItem::Ptr FindByLabel(const std::string& label) const;
  MenuItem::Ptr FindByRole(Role role) const;
  // Removes the first occurrence of target from the list it sits in, walking submenus before it.
  void RemoveMenuItem(const MenuItem::Ptr& target);
  MenuItem::Ptr ItemAt(int index) const;
  // Label and cloned items; no platform menu.
  Ptr Clone() const;
  // Adds other's items, the same objects, after (Append) or before (Prepend) this menu's.
  void Append(const Ptr& other);
  void Prepend(const Ptr& other);

  // Internal.
  std::vector<MenuItem::Ptr> items() const;
  std::string label() const;
  std::shared_ptr<menuImpl> impl() const;
  // The platform menu, made with make when there is none yet.
  std::shared_ptr<menuImpl> ensureImpl(const platformMenuFactory& make);
  void appendItem(MenuItem::Ptr item);
  // Computes the radio groups of this menu and, recursively, of its submenus.
  void processRadioGroups() const;
  // Stores data in every item of the tree.
  void setContextData(const std::shared_ptr<ContextMenuData>& data) const;

 private:
  bool removeFirst(const MenuItem::Ptr& target);

  mutable std::mutex mu_;
  std::vector<MenuItem::Ptr> items_;
  std::string label_;
  std::shared_ptr<menuImpl> impl_;
};

// A new empty menu.
Menu::Ptr NewMenu();

}  // namespace tolvy::application

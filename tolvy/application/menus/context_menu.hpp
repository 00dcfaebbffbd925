// A menu a page opens at the pointer by the name it is registered under.
#pragma once

#include <memory>
#include <string>

#include "tolvy/application/menus/menu.hpp"

namespace tolvy::application {

class ContextMenu : public std::enable_shared_from_this<ContextMenu> {
 public:
  using Ptr = std::shared_ptr<ContextMenu>;

  // Context menus are shared: make them with App::ContextMenu.New or NewContextMenu.
  ContextMenu(std::shared_ptr<application::Menu> menu, std::string name);
  ContextMenu(const ContextMenu&) = delete;
  ContextMenu& operator=(const ContextMenu&) = delete;

  // The menu itself; every operation below acts on it.
  const std::shared_ptr<application::Menu> Menu;

  MenuItem::Ptr Add(std::string label) { return Menu->Add(std::move(label)); }
  void AddSeparator() { Menu->AddSeparator(); }
  MenuItem::Ptr AddCheckbox(std::string label, bool checked) { return Menu->AddCheckbox(std::move(label), checked); }
  MenuItem::Ptr AddRadio(std::string label, bool checked) { return Menu->AddRadio(std::move(label), checked); }
  application::Menu::Ptr AddSubmenu(std::string label) { return Menu->AddSubmenu(std::move(label)); }
  application::Menu::Ptr AddRole(Role role) { return Menu->AddRole(role); }
  void Append(const application::Menu::Ptr& other) { Menu->Append(other); }
  void Prepend(const application::Menu::Ptr& other) { Menu->Prepend(other); }
  void Clear() { Menu->Clear(); }
  application::Menu::Ptr Clone() const { return Menu->Clone(); }
  MenuItem::Ptr FindByLabel(const std::string& label) const { return Menu->FindByLabel(label); }
  MenuItem::Ptr FindByRole(Role role) const { return Menu->FindByRole(role); }
  MenuItem::Ptr ItemAt(int index) const { return Menu->ItemAt(index); }
  void RemoveMenuItem(const MenuItem::Ptr& target) { Menu->RemoveMenuItem(target); }
  void SetLabel(std::string label) { Menu->SetLabel(std::move(label)); }

  // Updates the menu, then (re-)registers this context menu under its name.
  void Update();
  // Unregisters the entry under its name; the items stay as they are.
  void Destroy();

  std::string name() const { return name_; }

 private:
  const std::string name_;
};

// A context menu with a new empty menu, not registered. Update and Destroy act under name; the manager's
// New gives the empty name.
ContextMenu::Ptr NewContextMenu(std::string name = {});

}  // namespace tolvy::application

/*
 * Implements the menu model: a locked list of item pointers, a label and a lazily made platform
 * menu. Structural calls edit only the list under mu_. Readers work on a snapshot from items(), so
 * recursion into submenus and calls on items run without this menu's lock held. Update, and
 * ensureImpl for callers with their own factory, make the platform menu outside the lock and keep
 * whichever one is stored first; Update then regroups radio items and asks the platform menu to
 * rebuild.
 */
#include "tolvy/application/menus/menu.hpp"

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/menus/roles.hpp"

namespace tolvy::application {

Menu::Ptr NewMenu() { return std::make_shared<Menu>(); }

MenuItem::Ptr Menu::Add(std::string label) {
  auto item = newMenuItem(std::move(label));
  appendItem(item);
  return item;
}

void Menu::AddSeparator() { appendItem(newMenuItemSeparator()); }

MenuItem::Ptr Menu::AddCheckbox(std::string label, bool checked) {
  auto item = newMenuItemCheckbox(std::move(label), checked);
  appendItem(item);
  return item;
}

MenuItem::Ptr Menu::AddRadio(std::string label, bool checked) {
  auto item = newMenuItemRadio(std::move(label), checked);
  appendItem(item);
  return item;
}

Menu::Ptr Menu::AddSubmenu(std::string label) {
  auto item = NewSubMenuItem(std::move(label));
  appendItem(item);
  // The new item's nested menu is returned, so callers fill the submenu rather than the parent.
  return item->GetSubmenu();
}

Menu::Ptr Menu::AddRole(Role role) {
  // A role that yields no item appends nothing; this menu is returned either way so calls can be
  // chained.
  if (auto item = NewRole(role)) appendItem(std::move(item));
  return shared_from_this();
}

void Menu::Update() {
  App* app = globalApplication();
  if (app == nullptr || !app->Menu.applicationRunning()) return;
  // Groups are recomputed on every update, so radio items added or moved since the last one are
  // grouped correctly.
  processRadioGroups();
  std::shared_ptr<menuImpl> impl = this->impl();
  if (!impl) {
    // The factory runs without mu_ held. If another thread stored a platform menu meanwhile, the
    // one made here is dropped and the stored one is used.
    std::shared_ptr<menuImpl> made = app->Menu.makePlatformMenu(*this);
    if (!made) return;
    std::lock_guard lock(mu_);
    if (!impl_) impl_ = std::move(made);
    impl = impl_;
  }
  impl->update();
}

void Menu::Clear() {
  std::vector<MenuItem::Ptr> items;
  {
    std::lock_guard lock(mu_);
    // Swapping out under the lock and unregistering afterwards keeps calls on items from running
    // while mu_ is held.
    items.swap(items_);
  }
  for (const auto& item : items) removeFromMenuItemMap(item);
}

void Menu::Destroy() {
  std::vector<MenuItem::Ptr> items;
  {
    std::lock_guard lock(mu_);
    items.swap(items_);
  }
  for (const auto& item : items) item->Destroy();
}

void Menu::SetLabel(std::string label) {
  std::lock_guard lock(mu_);
  label_ = std::move(label);
}

MenuItem::Ptr Menu::FindByLabel(const std::string& label) const {
  for (const auto& item : items()) {
    // Pre-order: the item itself is compared before its submenu is searched.
    if (item->Label() == label) return item;
    if (auto submenu = item->GetSubmenu()) {
      if (auto found = submenu->FindByLabel(label)) return found;
    }
  }
  return nullptr;
}

MenuItem::Ptr Menu::FindByRole(Role role) const {
  for (const auto& item : items()) {
    if (item->role() == role) return item;
    if (auto submenu = item->GetSubmenu()) {
      if (auto found = submenu->FindByRole(role)) return found;
    }
  }
  return nullptr;
}

bool Menu::removeFirst(const MenuItem::Ptr& target) {
  std::lock_guard lock(mu_);
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    // Compares pointers, not labels, and erases only the first match.
    if (*it == target) {
      items_.erase(it);
      return true;
    }
  }
  return false;
}

void Menu::RemoveMenuItem(const MenuItem::Ptr& target) {
  // Submenus of the items before the target are walked too.
  for (const auto& item : items()) {
    if (item == target) {
      removeFirst(target);
      return;
    }
    // A match inside a submenu does not stop the walk, so one call can remove target from a
    // submenu and also from this list.
    if (auto submenu = item->GetSubmenu()) submenu->RemoveMenuItem(target);
  }
}

MenuItem::Ptr Menu::ItemAt(int index) const {
  std::lock_guard lock(mu_);
  // Negative or past-the-end indexes give null; for three items, ItemAt(3) and ItemAt(-1) are both
  // null.
  if (index < 0 || static_cast<size_t>(index) >= items_.size()) return nullptr;
  return items_[static_cast<size_t>(index)];
}

Menu::Ptr Menu::Clone() const {
  auto clone = NewMenu();
  clone->SetLabel(label());
  for (const auto& item : items()) clone->appendItem(item->Clone());
  return clone;
}

void Menu::Append(const Ptr& other) {
  if (!other) return;
  // Taking the snapshot before locking mu_ means this menu's lock is never taken twice. Appending
  // a menu to itself therefore works: [a, b] becomes [a, b, a, b].
  std::vector<MenuItem::Ptr> added = other->items();
  std::lock_guard lock(mu_);
  items_.insert(items_.end(), added.begin(), added.end());
}

void Menu::Prepend(const Ptr& other) {
  if (!other) return;
  std::vector<MenuItem::Ptr> added = other->items();
  std::lock_guard lock(mu_);
  items_.insert(items_.begin(), added.begin(), added.end());
}

std::vector<MenuItem::Ptr> Menu::items() const {
  std::lock_guard lock(mu_);
  return items_;
}

std::string Menu::label() const {
  std::lock_guard lock(mu_);
  return label_;
}

std::shared_ptr<menuImpl> Menu::impl() const {
  std::lock_guard lock(mu_);
  return impl_;
}

std::shared_ptr<menuImpl> Menu::ensureImpl(const platformMenuFactory& make) {
  if (auto impl = this->impl()) return impl;
  std::shared_ptr<menuImpl> made = make(*this);
  if (!made) return nullptr;
  std::lock_guard lock(mu_);
  // Same first-stored-wins rule as in Update: a platform menu made by a racing caller is
  // discarded.
  if (!impl_) impl_ = std::move(made);
  return impl_;
}

void Menu::appendItem(MenuItem::Ptr item) {
  std::lock_guard lock(mu_);
  items_.push_back(std::move(item));
}

void Menu::processRadioGroups() const {
  using group = std::vector<std::weak_ptr<MenuItem>>;
  std::vector<MenuItem::Ptr> current;
  auto close = [&current] {
    if (current.empty()) return;
    // Every member gets the same shared list of weak pointers to the whole run.
    auto shared = std::make_shared<group>(current.begin(), current.end());
    for (const auto& member : current) member->setRadioGroup(shared);
    current.clear();
  };
  for (const auto& item : items()) {
    if (item->IsRadio()) {
      current.push_back(item);
      continue;
    }
    // Any non-radio item, separators included, ends a run. So [r1, r2, separator, r3] gives groups
    // {r1, r2} and {r3}, and radio items inside a submenu never join the outer run.
    close();
    if (auto submenu = item->GetSubmenu()) submenu->processRadioGroups();
  }
  close();
}

void Menu::setContextData(const std::shared_ptr<ContextMenuData>& data) const {
  // Only direct items are visited here; each receives the same data pointer.
  for (const auto& item : items()) item->setContextData(data);
}

}  // namespace tolvy::application

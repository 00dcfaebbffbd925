// Menu items: the entries of a Menu, with the process-wide ID counter and the registry through which a
// click, arriving as an item ID, finds its item. Items guard their own fields, since clicks, Update and
// context-menu openings reach them from other threads; no guard is held while a callback or a platform
// call runs. An item's guard is one of a fixed set of locks chosen by its ID rather than a lock of its own,
// so that menus of thousands of items stay small; no code holds two items' guards at once.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolvy/application/menus/context_menu_data.hpp"
#include "tolvy/application/menus/menu_impl.hpp"
#include "tolvy/application/menus/role.hpp"
#include "tolvy/application/windows/accelerator.hpp"

namespace tolvy::application {

class Menu;
class MenuItem;

enum class menuItemType { text = 0, separator = 1, checkbox = 2, radio = 3, submenu = 4 };

// What a click callback receives.
class Context {
 public:
  // "clickedMenuItem", "contextMenuData" (when the item carries context-menu data), "menuItemIsChecked"
  // (for checkbox and radio items).
  std::map<std::string, std::any> data;

  // The clicked item, or null when absent.
  std::shared_ptr<MenuItem> ClickedMenuItem() const;
  // The checked state after the click; false when absent.
  bool IsChecked() const;
  // The context menu's data text; empty when absent.
  std::string ContextMenuData() const;
};

class MenuItem : public std::enable_shared_from_this<MenuItem> {
 public:
  using Ptr = std::shared_ptr<MenuItem>;
  using Callback = std::function<void(const Context&)>;

  // Use the constructors below (Menu::Add, NewSubMenuItem, the role constructors); items are shared.
  MenuItem(uint64_t id, menuItemType type, std::string label);
  MenuItem(const MenuItem&) = delete;
  MenuItem& operator=(const MenuItem&) = delete;
  ~MenuItem();

  // Setters change the model and, once realised, the platform item; each returns the item.
  Ptr SetLabel(const std::string& label);
  Ptr SetTooltip(const std::string& tooltip);
  Ptr SetEnabled(bool enabled);
  Ptr SetBitmap(const std::vector<uint8_t>& bitmap);
  // Other members of a radio group are not touched.
  Ptr SetChecked(bool checked);
  Ptr SetHidden(bool hidden);
  // An invalid text is reported ("invalid accelerator: %w") and the item keeps its accelerator.
  Ptr SetAccelerator(std::string_view text);
  void RemoveAccelerator();
  // Takes effect when the item is next realised.
  Ptr SetRole(Role role);
  Ptr OnClick(Callback callback);

  std::string Label() const;
  std::string Tooltip() const;
  bool Checked() const;
  bool Hidden() const;
  bool Enabled() const;
  // The nested menu of a submenu item, else null.
  std::shared_ptr<Menu> GetSubmenu() const;
  // The canonical text, or empty when there is none.
  std::string GetAccelerator() const;
  bool IsSeparator() const { return itemType_ == menuItemType::separator; }
  bool IsSubmenu() const { return itemType_ == menuItemType::submenu; }
  bool IsCheckbox() const { return itemType_ == menuItemType::checkbox; }
  bool IsRadio() const { return itemType_ == menuItemType::radio; }

  // A new item with the same ID, fields and callback, a deep copy of the submenu, and no platform item or
  // radio group. It holds the ID beside the original: a click reported for the ID reaches the original
  // while the original holds it, else the clone. Destroying either leaves the other's clicks alone. The
  // registry does not keep a clone alive: one that nothing holds any more is gone, Destroy or not.
  Ptr Clone() const;
  // Unregisters the item, releases its platform item, destroys its submenu's items and drops its
  // accelerator, callback, context data and radio group; label and flags stay.
  void Destroy();

  // Internal.
  uint64_t id() const { return id_; }
  menuItemType itemType() const { return itemType_; }
  Role role() const;
  std::vector<uint8_t> bitmap() const;
  std::optional<accelerator> acceleratorRecord() const;
  std::shared_ptr<ContextMenuData> contextMenuData() const;
  std::shared_ptr<menuItemImpl> impl() const;
  // The members of its radio group, itself included; empty before groups are computed.
  std::vector<Ptr> radioGroupMembers() const;
  // Checkbox and radio updates, then the callback on a task of its own; does not wait for it.
  void handleClick();
  // The platform item made by the latest build of a menu holding the item.
  void setImpl(std::shared_ptr<menuItemImpl> impl);
  void setSubmenu(std::shared_ptr<Menu> submenu);
  void setRadioGroup(std::shared_ptr<const std::vector<std::weak_ptr<MenuItem>>> group);
  // Stores data in this item and, for a submenu item, in every item of the submenu's tree.
  void setContextData(const std::shared_ptr<ContextMenuData>& data);

 private:
  // Parts few items set, made on first use, so that a plain item stays small and quick to build. The
  // rarest sit one level further out, so that an item with an accelerator stays small too.
  struct rarerFields {
    std::string tooltip;
    std::vector<uint8_t> bitmap;
    std::shared_ptr<ContextMenuData> contextMenuData;
  };
  struct rareFields {
    std::optional<accelerator> accel;
    std::shared_ptr<Menu> submenu;
    Role role = Role::NoRole;
    std::unique_ptr<rarerFields> rarer;
  };
  // The rare fields, made when absent; the caller holds mu().
  rareFields& rare();
  // The rarer fields, made when absent; the caller holds mu().
  rarerFields& rarer();
  // The rarer fields, or null when absent; the caller holds mu().
  const rarerFields* rarerIfAny() const { return rare_ ? rare_->rarer.get() : nullptr; }
  // The guard of this item's fields, shared with the items whose IDs fall on the same lock.
  std::mutex& mu() const;

  // Makes new items, setting their initial state before anything else can reach them.
  friend struct menuItemFactory;

  // Sets checked and mirrors it to the platform item.
  bool setCheckedNow(bool checked);

  const uint64_t id_;
  const menuItemType itemType_;
  bool disabled_ = false;
  bool checked_ = false;
  bool hidden_ = false;
  bool clone_ = false;
  std::string label_;
  Callback callback_;
  std::shared_ptr<menuItemImpl> impl_;
  std::shared_ptr<const std::vector<std::weak_ptr<MenuItem>>> radioGroupMembers_;
  std::unique_ptr<rareFields> rare_;
};

// The next item ID: the first is 1; IDs are never reused.
uint64_t nextMenuItemID();
// The registry of clickable items, by ID, holding each registered original. An ID's clones are listed
// beside it without being held: the original answers for the ID while registered, else the earliest clone
// still alive.
void addToMenuItemMap(const MenuItem::Ptr& item);
void addMenuItemHolder(const MenuItem::Ptr& item);
// Removes this holder of its ID; other holders of the ID stay.
void removeFromMenuItemMap(const MenuItem::Ptr& item);
MenuItem::Ptr getMenuItemByID(uint64_t id);

// New items, each with the next ID; every kind but the separator is registered.
MenuItem::Ptr newMenuItem(std::string label);
MenuItem::Ptr newMenuItemSeparator();
MenuItem::Ptr newMenuItemCheckbox(std::string label, bool checked);
MenuItem::Ptr newMenuItemRadio(std::string label, bool checked);
// A registered submenu item with a new empty menu labelled like the item.
MenuItem::Ptr NewSubMenuItem(std::string label);

// The native side's entry when an item is chosen: queues its ID, waiting while the queue is full.
void processMenuItemClick(uint64_t menuItemID);

}  // namespace tolvy::application

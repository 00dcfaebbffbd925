/*
 * Realises a Menu on macOS. macosMenu::update runs rebuild synchronously on the main thread.
 * rebuild creates the native menu on first use or empties it, then processMenu walks the model,
 * destroying each item's previous native item, making a fresh macosMenuItem and recursing into
 * submenus. macosMenuItem keeps its native handle under a mutex and copies it out before each
 * native call. Accelerators become a key-equivalent string and a modifier mask through
 * translateKey and macModifierMap; rebuildNativeMenu and showNativeContextMenu realise a menu
 * outside Update so it can be shown as a context menu.
 */
#include "tolvy/application/menus/menu_darwin.hpp"

#include <array>
#include <utility>

#include "tolvy/application/app/main_thread.hpp"
#include "tolvy/application/menus/menu.hpp"
#include "tolvy/application/menus/menu_item.hpp"
#include "tolvy/application/menus/roles.hpp"
#include "tolvy/base/utf8.hpp"

namespace tolvy::application {
namespace {

constexpr uint64_t kCommand = 1048576;
constexpr uint64_t kOption = 524288;
constexpr uint64_t kShift = 131072;
constexpr uint64_t kControl = 262144;

// Exact, case-sensitive key names and the single character each one becomes; "return" and "enter"
// share one character.
constexpr std::array<std::pair<std::string_view, char32_t>, 16> kNamedKeys{{
    {"backspace", 0x08},
    {"tab", 0x09},
    {"return", 0x0D},
    {"enter", 0x0D},
    {"escape", 0x1B},
    {"left", 0xF702},
    {"right", 0xF703},
    {"up", 0xF700},
    {"down", 0xF701},
    {"space", 0x20},
    {"delete", 0x7F},
    {"home", 0x2196},
    {"end", 0x2198},
    {"page up", 0x21DE},
    {"page down", 0x21DF},
    {"numlock", 0xF739},
}};

// "f1" to "f35": the function key's number, else 0.
int functionKey(std::string_view key) {
  // Only "f" followed by one or two digits passes; "F1" and "fx" give 0.
  if (key.size() < 2 || key.size() > 3 || key[0] != 'f') return 0;
  int n = 0;
  for (char c : key.substr(1)) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  // A leading zero is rejected, so "f0" and "f05" give 0, and "f36" fails the range check below.
  if (key[1] == '0') return 0;
  return n >= 1 && n <= 35 ? n : 0;
}

std::string oneCharacter(char32_t c) {
  std::string out;
  base::utf8::AppendRune(out, c);
  return out;
}

std::shared_ptr<macosMenuItem> newMenuItemImpl(const MenuItem& item) {
  std::optional<std::string> selector;
  const auto& selectors = roleToSelector();
  // A role without a table entry, or with an empty selector, gets no selector.
  if (auto it = selectors.find(item.role()); it != selectors.end() && !it->second.empty()) selector = it->second;
  auto impl = std::make_shared<macosMenuItem>(native::newMenuItem(item.id(), item.Label(),
                                                                  !item.Enabled(), item.Tooltip(), selector));
  // The checked state is set only for checkbox and radio items.
  if (item.IsCheckbox() || item.IsRadio()) impl->setChecked(item.Checked());
  if (auto accel = item.acceleratorRecord()) impl->setAccelerator(accel);
  return impl;
}

}  // namespace

uint64_t macModifierMap(modifier m) {
  // CmdOrCtrlKey and SuperKey both map to kCommand.
  if (m == CmdOrCtrlKey || m == SuperKey) return kCommand;
  if (m == OptionOrAltKey) return kOption;
  if (m == ShiftKey) return kShift;
  if (m == ControlKey) return kControl;
  return 0;
}

std::string translateKey(const std::optional<std::string>& key) {
  if (!key) return "";
  for (const auto& [name, c] : kNamedKeys) {
    if (*key == name) return oneCharacter(c);
  }
  // The function key's number is added to 0xF703, so "f12" becomes the character 12 past 0xF703.
  if (int n = functionKey(*key)) return oneCharacter(static_cast<char32_t>(0xF703 + n));
  return *key;
}

native::NSMenuItem macosMenuItem::nsMenuItem() const {
  // Returns a copy so that native calls run without mu_ held.
  std::lock_guard lock(mu_);
  return nsMenuItem_;
}

void macosMenuItem::destroy() {
  native::NSMenuItem item;
  {
    std::lock_guard lock(mu_);
    // The handle is taken out under the lock and destroyed outside it; a second destroy finds it
    // empty and does nothing.
    item.swap(nsMenuItem_);
  }
  if (item) native::destroyMenuItem(std::move(item));
}

void macosMenuItem::setAccelerator(const std::optional<accelerator>& accel) {
  auto item = nsMenuItem();
  if (!item) return;
  uint64_t mask = 0;
  std::optional<std::string> key;
  // Without an accelerator, key stays empty and mask stays 0, so the item gets empty key text and
  // no modifiers.
  if (accel) {
    for (modifier m : accel->Modifiers) mask |= macModifierMap(m);
    key = accel->Key;
  }
  native::setMenuItemKeyEquivalent(item, translateKey(key), mask);
}

void macosMenuItem::setBitmap(const std::vector<uint8_t>& bitmap) {
  if (auto item = nsMenuItem()) native::setMenuItemBitmap(item, bitmap);
}

void macosMenuItem::setChecked(bool checked) {
  if (auto item = nsMenuItem()) native::setMenuItemChecked(item, checked);
}

void macosMenuItem::setDisabled(bool disabled) {
  if (auto item = nsMenuItem()) native::setMenuItemDisabled(item, disabled);
}

void macosMenuItem::setHidden(bool hidden) {
  if (auto item = nsMenuItem()) native::setMenuItemHidden(item, hidden);
}

void macosMenuItem::setLabel(const std::string& label) {
  if (auto item = nsMenuItem()) native::setMenuItemLabel(item, label);
}

void macosMenuItem::setTooltip(const std::string& tooltip) {
  if (auto item = nsMenuItem()) native::setMenuItemTooltip(item, tooltip);
}

void macosMenu::update() {
  // The caller blocks until the rebuild has finished on the main thread.
  InvokeSync([this] { rebuild(); });
}

void macosMenu::rebuild() {
  if (!nsMenu_) {
    nsMenu_ = native::createNSMenu(menu_.label());
  } else {
    // The same native menu is reused and refilled, so anything that already holds it sees the new
    // items.
    native::clearMenu(nsMenu_);
  }
  processMenu(nsMenu_, menu_);
}

void processMenu(const native::NSMenu& parent, const Menu& menu) {
  for (const MenuItem::Ptr& item : menu.items()) {
    // The previous build's native item is destroyed before a new one replaces it, so every rebuild
    // leaves each item with exactly one native item.
    if (auto earlier = item->impl()) earlier->destroy();
    std::shared_ptr<macosMenuItem> impl;
    switch (item->itemType()) {
      case menuItemType::text:
      case menuItemType::checkbox:
      case menuItemType::radio:
        impl = newMenuItemImpl(*item);
        item->setImpl(impl);
        // Hidden is applied after creation because newMenuItemImpl takes no hidden flag.
        if (item->Hidden()) impl->setHidden(true);
        native::addMenuItem(parent, impl->nsMenuItem());
        break;
      case menuItemType::separator:
        native::addMenuSeparator(parent);
        break;
      case menuItemType::submenu: {
        // The submenu is filled before its item exists; its hidden flag waits for the next SetHidden.
        native::NSMenu submenu = native::createNSMenu(item->Label());
        if (auto model = item->GetSubmenu()) processMenu(submenu, *model);
        impl = newMenuItemImpl(*item);
        item->setImpl(impl);
        native::addMenuItem(parent, impl->nsMenuItem());
        native::setMenuItemSubmenu(impl->nsMenuItem(), submenu);
        if (item->role() == Role::ServicesMenu) native::addServicesMenu(submenu);
        if (item->role() == Role::WindowMenu) native::addWindowsMenu(submenu);
        // releaseNSMenu is called only after the submenu has been filled and attached to its item.
        native::releaseNSMenu(submenu);
        break;
      }
    }
    if (impl) {
      // Separators have no impl, so they never get a bitmap; an empty bitmap is skipped.
      if (std::vector<uint8_t> bitmap = item->bitmap(); !bitmap.empty()) impl->setBitmap(bitmap);
    }
  }
}

std::shared_ptr<menuImpl> newMacosMenu(Menu& menu) { return std::make_shared<macosMenu>(menu); }

native::NSMenu rebuildNativeMenu(Menu& menu) {
  // The platform menu is made with newMacosMenu only if the menu has none yet.
  auto impl = std::dynamic_pointer_cast<macosMenu>(menu.ensureImpl(newMacosMenu));
  // A menu realised on another platform object (a test's) has no native menu to show.
  if (!impl) return nullptr;
  // rebuild is called directly, on the current thread, with no radio grouping as Update would do.
  impl->rebuild();
  return impl->nsMenu();
}

void showNativeContextMenu(void* nativeWindow, Menu& menu, const ContextMenuData& data) {
  native::NSMenu nsMenu = rebuildNativeMenu(menu);
  // The page's X and Y are cast to 32-bit integers for the native call; nothing is shown when
  // there is no native menu.
  if (nsMenu) native::windowShowMenu(nativeWindow, nsMenu, static_cast<int32_t>(data.X), static_cast<int32_t>(data.Y));
}

}  // namespace tolvy::application

/*
 * Builds native toolkit menus and items for the application's menu model and pops menus up in its
 * windows. An item made by newMenuItem reports a click as its model ID through
 * processMenuItemClick. The item setters and destroyMenuItem pass their work to onMainSync, which
 * runs it on the main thread and blocks the caller until it has run. After the enabled flag
 * changes, applyTargetRule makes an item its own target only when it is enabled and uses the click
 * action.
 */
#include "tolvy/application/menus/menu_darwin_native.hpp"

#include <atomic>
#include <future>

#include "tolvy/application/menus/menu_item.hpp"
#include "tolvy/base/mainthread.hpp"
#include "tolvy/base/utf8.hpp"
#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/image.hpp"
#include "tolvy/toolkit/menu.hpp"
#include "tolvy/toolkit/runloop.hpp"
#include "tolvy/toolkit/window.hpp"

namespace tolvy::application::native {
namespace {

// newMenuItem, TryToPerform and applyTargetRule all compare the action name against this constant,
// so they must stay in agreement.
constexpr const char* kHandleClick = "handleClick";

// The application's native item: it carries the model item's ID and reports a click by it.
class nativeMenuItem final : public toolkit::MenuItem {
 public:
  static std::shared_ptr<nativeMenuItem> Make() { return std::shared_ptr<nativeMenuItem>(new nativeMenuItem); }

  // The ID is atomic, so it can be set and read from different threads without taking a lock.
  uint64_t menuItemID() const { return menuItemID_.load(); }
  void setMenuItemID(uint64_t id) { menuItemID_.store(id); }

  // This item handles only the click action; any other action returns false and is left unhandled
  // here.
  bool TryToPerform(const std::string& action, const std::shared_ptr<toolkit::MenuItem>&) override {
    if (action != kHandleClick) return false;
    handleClick();
    return true;
  }

  void handleClick() { processMenuItemClick(menuItemID()); }

 private:
  // The constructor is private, so every item lives in a shared_ptr; applyTargetRule relies on
  // that when it calls shared_from_this().
  nativeMenuItem() = default;
  std::atomic<uint64_t> menuItemID_{0};
};

// Runs fn on the main thread and waits: at once there, otherwise queued behind what is posted before.
template <typename F>
void onMainSync(F fn) {
  if (base::IsMainThread()) {
    fn();
    return;
  }
  // The lambda captures fn and done by reference. This holds because the caller stays blocked in
  // wait() until set_value has run.
  std::promise<void> done;
  toolkit::PostToMain([&] {
    fn();
    done.set_value();
  });
  done.get_future().wait();
}

// An enabled item with handleClick becomes its own target. A disabled item, or one with a
// selector, gets a null target.
void applyTargetRule(toolkit::MenuItem& item) {
  if (item.IsEnabled() && item.Action() == kHandleClick) {
    item.SetTarget(item.shared_from_this());
  } else {
    item.SetTarget(nullptr);
  }
}

}  // namespace

NSMenu createNSMenu(const std::string& title) {
  NSMenu menu = toolkit::NativeMenu::Make();
  if (!title.empty()) menu->SetTitle(title);
  menu->SetAutoenablesItems(false);
  return menu;
}

void clearMenu(const NSMenu& menu) { menu->RemoveAllItems(); }

void addMenuItem(const NSMenu& menu, const NSMenuItem& item) { menu->AddItem(item); }

void addMenuSeparator(const NSMenu& menu) { menu->AddItem(toolkit::MenuItem::SeparatorItem()); }

void setMenuItemSubmenu(const NSMenuItem& item, const NSMenu& submenu) { item->SetSubmenu(submenu); }

void addServicesMenu(const NSMenu& menu) { toolkit::Application::Shared().SetServicesMenu(menu); }

void addWindowsMenu(const NSMenu& menu) { toolkit::Application::Shared().SetWindowsMenu(menu); }

void releaseNSMenu(NSMenu& menu) { menu.reset(); }

NSMenuItem newMenuItem(uint64_t id, const std::string& label, bool disabled, const std::string& tooltip,
                       const std::optional<std::string>& selector) {
  auto item = nativeMenuItem::Make();
  item->SetTitle(label);
  if (selector) {
    item->SetAction(*selector);
    // With a null target, the selector action is sent along the responder chain.
    item->SetTarget(nullptr);
  } else {
    item->SetAction(kHandleClick);
    // A disabled item starts without a target; setMenuItemDisabled gives it one when it is
    // enabled.
    if (!disabled) item->SetTarget(item);
  }
  item->setMenuItemID(id);
  item->SetEnabled(!disabled);
  item->SetToolTip(tooltip);
  // The tag is the platform's signed integer of the same width: it keeps all 64 bits.
  item->SetTag(static_cast<int64_t>(id));
  return item;
}

void setMenuItemLabel(const NSMenuItem& item, const std::string& label) {
  onMainSync([&] { item->SetTitle(label); });
}

void setMenuItemTooltip(const NSMenuItem& item, const std::string& tooltip) {
  onMainSync([&] { item->SetToolTip(tooltip); });
}

void setMenuItemDisabled(const NSMenuItem& item, bool disabled) {
  onMainSync([&] {
    item->SetEnabled(!disabled);
    applyTargetRule(*item);
  });
}

void setMenuItemChecked(const NSMenuItem& item, bool checked) {
  onMainSync([&] { item->SetState(checked ? 1 : 0); });
}

void setMenuItemHidden(const NSMenuItem& item, bool hidden) {
  onMainSync([&] { item->SetHidden(hidden); });
}

void setMenuItemBitmap(const NSMenuItem& item, const std::vector<uint8_t>& bitmap) {
  // Returning early skips the switch to the main thread when there is no image data.
  if (bitmap.empty()) return;
  onMainSync([&] { item->SetImage(toolkit::Image::FromData(bitmap)); });
}

void setMenuItemKeyEquivalent(const NSMenuItem& item, const std::string& key, uint64_t mask) {
  std::u32string chars;
  // The key is decoded into code points on the caller's thread. For example, the two UTF-8 bytes
  // of "é" become one rune, and i advances by d.size.
  for (size_t i = 0; i < key.size();) {
    const base::utf8::Decoded d = base::utf8::DecodeRune(key, i);
    chars.push_back(d.rune);
    i += d.size;
  }
  onMainSync([&] {
    item->SetKeyEquivalent(chars);
    item->SetKeyEquivalentModifierMask(mask);
  });
}

void destroyMenuItem(NSMenuItem item) {
  // The item is taken by value, so this copy's reference is dropped on the main thread.
  onMainSync([&] { item.reset(); });
}

void windowShowMenu(void* window, const NSMenu& menu, int32_t x, int32_t y) {
  auto& app = toolkit::Application::Shared();
  // The handle is compared, never trusted: only a window of this application is used.
  for (const auto& w : app.Windows()) {
    // The raw handle is only compared against this application's windows and is never
    // dereferenced.
    if (w.get() != window) continue;
    // The point is in the web view's coordinates, which have a top-left origin.
    menu->PopUp({static_cast<double>(x), static_cast<double>(y)}, w);
    return;
  }
}

}  // namespace tolvy::application::native

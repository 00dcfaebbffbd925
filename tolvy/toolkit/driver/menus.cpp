// The Driver's menus: reading them, choosing items and pressing keys.
#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/driver/driver.hpp"
#include "tolvy/toolkit/menu.hpp"

namespace tolvy::toolkit {
namespace {

// Copies the menu into plain values, recursing into each submenu so that an item's nested items
// and the submenu's title sit on the item itself; separators and hidden items are kept here,
// unlike in find.
Driver::MenuState snapshot(const NativeMenu& menu) {
  Driver::MenuState state;
  state.title = menu.Title();
  for (const auto& item : menu.Items()) {
    Driver::MenuItemState s;
    s.title = item->Title();
    s.separator = item->IsSeparatorItem();
    s.enabled = item->IsEnabled();
    s.hidden = item->IsHidden();
    s.state = item->State();
    s.tag = item->Tag();
    s.keyEquivalent = item->KeyEquivalent();
    s.keyModifiers = item->KeyEquivalentModifierMask();
    s.action = item->Action();
    // Only whether a target is set is recorded, not the target itself.
    s.hasTarget = item->Target() != nullptr;
    s.toolTip = item->ToolTip();
    // imageFormat keeps its default when the item has no image.
    if (item->GetImage()) s.imageFormat = item->GetImage()->Format();
    if (const auto& sub = item->Submenu()) {
      Driver::MenuState nested = snapshot(*sub);
      s.submenuTitle = nested.title;
      s.submenu = std::move(nested.items);
    }
    state.items.push_back(std::move(s));
  }
  return state;
}

// The item at the end of path, through enabled, visible items; null when there is none.
std::shared_ptr<MenuItem> find(const NativeMenu& menu, const std::vector<std::string>& path, size_t at = 0) {
  // An empty path finds nothing, so a menu itself is never returned.
  if (at >= path.size()) return nullptr;
  for (const auto& item : menu.Items()) {
    if (item->IsSeparatorItem() || item->IsHidden() || item->Title() != path[at]) continue;
    // The first visible item whose title matches decides the search: if it is disabled, null comes
    // back and no later item with the same title is tried.
    if (!item->IsEnabled()) return nullptr;
    if (at + 1 == path.size()) return item;
    // A title matched before the path ends must lead into a submenu; for path {"File","Open"},
    // File matches at at=0 and its submenu is searched for Open at at=1.
    return item->Submenu() ? find(*item->Submenu(), path, at + 1) : nullptr;
  }
  return nullptr;
}

}  // namespace

std::optional<Driver::MenuState> Driver::MainMenu() {
  // The snapshot is taken on the main thread and returned by value; nullopt means the application
  // has no main menu.
  return OnMain([]() -> std::optional<MenuState> {
    const auto& main = Application::Shared().MainMenu();
    if (!main) return std::nullopt;
    return snapshot(*main);
  });
}

std::optional<std::string> Driver::ServicesMenuTitle() {
  return OnMain([]() -> std::optional<std::string> {
    const auto& menu = Application::Shared().ServicesMenu();
    if (!menu) return std::nullopt;
    return menu->Title();
  });
}

std::optional<std::string> Driver::WindowsMenuTitle() {
  return OnMain([]() -> std::optional<std::string> {
    const auto& menu = Application::Shared().WindowsMenu();
    if (!menu) return std::nullopt;
    return menu->Title();
  });
}

bool Driver::ChooseMenuItem(const std::vector<std::string>& path) {
  bool chosen = false;
  OnMainInput([&] {
    const auto& main = Application::Shared().MainMenu();
    auto item = main ? find(*main, path) : nullptr;
    // Only a leaf counts: an item that opens a submenu is not chosen, and chosen stays false.
    if (!item || item->Submenu()) return;
    chosen = true;
    item->Choose();
  });
  return chosen;
}

bool Driver::PressKey(std::u32string characters, uint64_t modifiers) {
  bool taken = false;
  // The characters are moved into the KeyPress inside the closure, and taken reports what
  // toolkit::PressKey returned.
  OnMainInput([&] { taken = toolkit::PressKey(KeyPress{std::move(characters), modifiers}); });
  return taken;
}

std::vector<Driver::MenuState> Driver::OpenMenus() {
  return OnMain([] {
    std::vector<MenuState> out;
    for (const auto& open : toolkit::OpenMenus()) {
      // Each open menu's snapshot is tagged with where it opened and its window number.
      MenuState s = snapshot(*open.Menu);
      s.location = open.Location;
      s.windowNumber = open.WindowNumber;
      out.push_back(std::move(s));
    }
    return out;
  });
}

bool Driver::WaitForOpenMenu(std::chrono::milliseconds deadline) {
  // Each poll hops to the main thread for its check, so WaitFor keeps asking until a menu is open
  // or the deadline passes.
  return WaitFor([] { return OnMain([] { return !toolkit::OpenMenus().empty(); }); }, deadline);
}

bool Driver::ChooseFromOpenMenu(const std::vector<std::string>& path) {
  return OnMain([&] {
    auto open = toolkit::OpenMenus();
    if (open.empty()) return false;
    // Only the last open menu is searched, and the path is relative to it rather than to the main
    // menu.
    auto item = find(*open.back().Menu, path);
    if (!item || item->Submenu()) return false;
    // The chosen leaf ends the open menu; DismissOpenMenu passes null instead to close it with no
    // choice.
    EndOpenMenu(item);
    return true;
  });
}

bool Driver::DismissOpenMenu() {
  return OnMain([] {
    if (toolkit::OpenMenus().empty()) return false;
    EndOpenMenu(nullptr);
    return true;
  });
}

// Counts of live menus and items, read without going to the main thread.
int Driver::LiveMenus() { return NativeMenu::LiveCount(); }
int Driver::LiveMenuItems() { return MenuItem::LiveCount(); }

}  // namespace tolvy::toolkit

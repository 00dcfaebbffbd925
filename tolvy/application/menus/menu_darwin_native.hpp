// The native side of menus: native menus and items, key equivalents, the menu bar and menus popped up in a
// window. Handles are opaque to the back end. Unless said otherwise a function runs on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvy::toolkit {
struct NativeMenu;
class MenuItem;
}  // namespace tolvy::toolkit

namespace tolvy::application::native {

using NSMenu = std::shared_ptr<toolkit::NativeMenu>;
using NSMenuItem = std::shared_ptr<toolkit::MenuItem>;

// A menu with the title (none when empty) and automatic enabling off, so an item is enabled exactly when
// its own flag says so.
NSMenu createNSMenu(const std::string& title);
void clearMenu(const NSMenu& menu);
void addMenuItem(const NSMenu& menu, const NSMenuItem& item);
void addMenuSeparator(const NSMenu& menu);
void setMenuItemSubmenu(const NSMenuItem& item, const NSMenu& submenu);
void addServicesMenu(const NSMenu& menu);
void addWindowsMenu(const NSMenu& menu);
// Drops the creator's reference; the parent item keeps the menu.
void releaseNSMenu(NSMenu& menu);
// A native item carrying the full 64-bit id (also its tag). With a selector its action goes along the
// responder chain; without, its action reports the ID (handleClick) and it is its own target while enabled.
NSMenuItem newMenuItem(uint64_t id, const std::string& label, bool disabled, const std::string& tooltip,
                       const std::optional<std::string>& selector);
// The setters run on the main thread: directly there, otherwise waiting for it.
void setMenuItemLabel(const NSMenuItem& item, const std::string& label);
void setMenuItemTooltip(const NSMenuItem& item, const std::string& tooltip);
// Sets enabled, then the target rule: the item is its own target only when enabled with handleClick.
void setMenuItemDisabled(const NSMenuItem& item, bool disabled);
void setMenuItemChecked(const NSMenuItem& item, bool checked);
void setMenuItemHidden(const NSMenuItem& item, bool hidden);
// Empty bytes change nothing.
void setMenuItemBitmap(const NSMenuItem& item, const std::vector<uint8_t>& bitmap);
// key is UTF-8 text (one character after translation), mask the modifier bits.
void setMenuItemKeyEquivalent(const NSMenuItem& item, const std::string& key, uint64_t mask);
// Releases the native item on the main thread.
void destroyMenuItem(NSMenuItem item);
// Pops the menu up at (x, y) of the window's content (top-left origin) and returns when it closed; nothing
// when window is not a native window of this application.
void windowShowMenu(void* window, const NSMenu& menu, int32_t x, int32_t y);

}  // namespace tolvy::application::native

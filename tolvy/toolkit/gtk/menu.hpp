// The GTK face of a popped-up menu: a GtkMenu built from the model's items, popped up at the click that asked
// for it; the item the user chooses, or the menu dismissed, goes back to the model.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "tolvy/toolkit/menu.hpp"

namespace tolvy::toolkit {

std::unique_ptr<MenuPopUpBackend> MakeGtkMenuPopUp();

// Told, during GTK's handling of the click, which item the user chose.
using MenuItemChosen = std::function<void(const std::shared_ptr<MenuItem>&)>;

// Appends the shown widgets of the menu's items to shell: a separator, or an item's title (its submenu's when
// it has none) with its picture, check mark (state on), tool tip and shortcut (the platform's modifiers as
// this desktop's), enabled or not, and its submenu built alike. Choosing an item without a submenu tells
// chosen. Hidden items, those that mean nothing on this desktop (the services menu, hiding and showing other
// applications) and separators with no item on both sides are left out.
void AppendGtkMenuItems(GtkMenuShell* shell, const NativeMenu& menu, const MenuItemChosen& chosen);

// Shows a change of the item in its widget in shell (or a menu below it), in place, so that a menu the user
// has open stays open: its title, shortcut, picture, enabled state, tool tip or check mark. False when the
// change needs the menu built anew (its shape changed, or the item shows no widget).
bool UpdateGtkMenuItem(GtkMenuShell* shell, const MenuItem& item, MenuChange what);

}  // namespace tolvy::toolkit

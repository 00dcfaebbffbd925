// Role items and role menus: the standard entries of a macOS application, built by number. Items that
// NewRole returns carry their role, and most roles a native action the platform sends instead of running
// the item's callback.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "tolvy/application/menus/menu_item.hpp"
#include "tolvy/application/menus/role.hpp"

namespace tolvy::application {

class Menu;
class Window;

// The native action selector of each role that has one.
const std::map<Role, std::string>& roleToSelector();

// The item for a role with its role set; null for NoRole and, after reporting it, for unsupported values.
MenuItem::Ptr NewRole(Role role);

// The menu bar used when the application sets none: the application, File, Edit, View, Window and Help
// menus.
std::shared_ptr<Menu> DefaultApplicationMenu();

// What a current-window role does to the window; null for the other roles.
std::function<void(Window&)> currentWindowAction(Role role);

// Role menus (submenu items).
MenuItem::Ptr NewAppMenu();
MenuItem::Ptr NewEditMenu();
MenuItem::Ptr NewViewMenu();
MenuItem::Ptr NewWindowMenu();
MenuItem::Ptr NewHelpMenu();
MenuItem::Ptr NewSpeechMenu();
MenuItem::Ptr NewFileMenu();

// Role items.
MenuItem::Ptr NewHideMenuItem();
MenuItem::Ptr NewHideOthersMenuItem();
MenuItem::Ptr NewShowAllMenuItem();
MenuItem::Ptr NewBringAllToFrontMenuItem();
MenuItem::Ptr NewUnhideMenuItem();
MenuItem::Ptr NewAboutMenuItem();
MenuItem::Ptr NewUndoMenuItem();
MenuItem::Ptr NewRedoMenuItem();
MenuItem::Ptr NewCutMenuItem();
MenuItem::Ptr NewCopyMenuItem();
MenuItem::Ptr NewPasteMenuItem();
MenuItem::Ptr NewPasteAndMatchStyleMenuItem();
MenuItem::Ptr NewSelectAllMenuItem();
MenuItem::Ptr NewDeleteMenuItem();
MenuItem::Ptr NewQuitMenuItem();
MenuItem::Ptr NewCloseMenuItem();
MenuItem::Ptr NewReloadMenuItem();
MenuItem::Ptr NewForceReloadMenuItem();
MenuItem::Ptr NewOpenDevToolsMenuItem();
MenuItem::Ptr NewZoomResetMenuItem();
MenuItem::Ptr NewZoomInMenuItem();
MenuItem::Ptr NewZoomOutMenuItem();
MenuItem::Ptr NewToggleFullscreenMenuItem();
MenuItem::Ptr NewMinimiseMenuItem();
MenuItem::Ptr NewZoomMenuItem();
MenuItem::Ptr NewFullScreenMenuItem();
MenuItem::Ptr NewNewFileMenuItem();
MenuItem::Ptr NewOpenMenuItem();
MenuItem::Ptr NewSaveMenuItem();
MenuItem::Ptr NewSaveAsMenuItem();
MenuItem::Ptr NewStartSpeakingMenuItem();
MenuItem::Ptr NewStopSpeakingMenuItem();
MenuItem::Ptr NewRevertMenuItem();
MenuItem::Ptr NewPrintMenuItem();
MenuItem::Ptr NewPageLayoutMenuItem();
MenuItem::Ptr NewFindMenuItem();
MenuItem::Ptr NewFindAndReplaceMenuItem();
MenuItem::Ptr NewFindNextMenuItem();
MenuItem::Ptr NewFindPreviousMenuItem();
MenuItem::Ptr NewFrontMenuItem();
MenuItem::Ptr NewHelpMenuItem();

}  // namespace tolvy::application

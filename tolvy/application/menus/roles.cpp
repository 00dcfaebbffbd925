/*
 * Builds the standard macOS entries: role items with fixed labels and accelerators, role menus
 * that are submenu items filled through Menu::AddRole, and a default bar of six such menus.
 * NewRole maps a role number to an item through a 50-slot constructor table and stamps the role on
 * the result. Window items look up the application and its current window only when clicked, so
 * they can be built before any application exists. The application name, however, is read when an
 * item is built.
 */
#include "tolvy/application/menus/roles.hpp"

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/menus/menu.hpp"
#include "tolvy/application/windows/window.hpp"

#ifndef TOLVY_DOCUMENTATION_URL
#error "TOLVY_DOCUMENTATION_URL is a build setting"
#endif

namespace tolvy::application {
namespace {

// Before application::New there is no name to read: it reads as empty.
std::string applicationName() {
  App* app = globalApplication();
  // Read on every call, so a label built before the application exists keeps the empty name:
  // NewHideMenuItem then gives "Hide " with a trailing space.
  return app != nullptr ? app->Config().Name : "";
}

// A role item: registered like Menu::Add, then the label, the accelerator and the callback.
MenuItem::Ptr roleItem(std::string label, std::string_view accel = {}, MenuItem::Callback callback = nullptr) {
  auto item = newMenuItem(std::move(label));
  // An empty accelerator skips SetAccelerator and leaves the item with none, as for Zoom and
  // Fullscreen.
  if (!accel.empty()) item->SetAccelerator(accel);
  if (callback) item->OnClick(std::move(callback));
  return item;
}

// Runs action on the window the platform reports as current; nothing without one.
MenuItem::Callback onCurrentWindow(std::function<void(Window&)> action) {
  // The application and its current window are looked up at click time, not when the item is
  // built.
  return [action = std::move(action)](const Context&) {
    App* app = globalApplication();
    if (app == nullptr) return;
    if (std::shared_ptr<Window> window = app->Window.Current()) action(*window);
  };
}

MenuItem::Ptr currentWindowItem(std::string label, std::string_view accel, Role role) {
  // Every caller in this file passes a role that currentWindowAction's switch covers.
  return roleItem(std::move(label), accel, onCurrentWindow(currentWindowAction(role)));
}

// A role menu: its items first (NoRole stands for a separator), then the submenu item holding them, so the item has the highest ID.
MenuItem::Ptr roleMenu(std::string label, std::initializer_list<Role> entries) {
  auto menu = NewMenu();
  for (Role role : entries) {
    // Menu::AddRole adds nothing for NoRole, so separators have to be added explicitly here.
    if (role == Role::NoRole) {
      menu->AddSeparator();
    } else {
      menu->AddRole(role);
    }
  }
  auto item = NewSubMenuItem(std::move(label));
  item->setSubmenu(std::move(menu));
  return item;
}

// Names NoRole where it marks a separator in the roleMenu lists below.
constexpr Role kSeparator = Role::NoRole;

}  // namespace

const std::map<Role, std::string>& roleToSelector() {
  // Allocated once and never freed, so the map is still usable during static destruction at exit.
  // Some roles share a selector: ShowAll and UnHide, BringAllToFront and Front, and the four Find
  // roles. Roles not listed, such as Reload, ZoomIn or the menu roles, have no selector.
  static const auto* table = new std::map<Role, std::string>{
      {Role::Hide, "hide:"},
      {Role::HideOthers, "hideOtherApplications:"},
      {Role::ShowAll, "unhideAllApplications:"},
      {Role::BringAllToFront, "arrangeInFront:"},
      {Role::UnHide, "unhideAllApplications:"},
      {Role::About, "orderFrontStandardAboutPanel:"},
      {Role::Undo, "undo:"},
      {Role::Redo, "redo:"},
      {Role::Cut, "cut:"},
      {Role::Copy, "copy:"},
      {Role::Paste, "paste:"},
      {Role::PasteAndMatchStyle, "pasteAsPlainText:"},
      {Role::SelectAll, "selectAll:"},
      {Role::Delete, "delete:"},
      {Role::Quit, "terminate:"},
      {Role::CloseWindow, "performClose:"},
      {Role::ToggleFullscreen, "toggleFullScreen:"},
      {Role::Minimise, "performMiniaturize:"},
      {Role::Zoom, "performZoom:"},
      {Role::NewFile, "newDocument:"},
      {Role::Open, "openDocument:"},
      {Role::Save, "saveDocument:"},
      {Role::SaveAs, "saveDocumentAs:"},
      {Role::StartSpeaking, "startSpeaking:"},
      {Role::StopSpeaking, "stopSpeaking:"},
      {Role::Revert, "revertDocumentToSaved:"},
      {Role::Print, "printDocument:"},
      {Role::PageLayout, "runPageLayout:"},
      {Role::Find, "performTextFinderAction:"},
      {Role::FindAndReplace, "performTextFinderAction:"},
      {Role::FindNext, "performTextFinderAction:"},
      {Role::FindPrevious, "performTextFinderAction:"},
      {Role::Front, "arrangeInFront:"},
      {Role::Help, "showHelp:"},
  };
  return *table;
}

std::function<void(Window&)> currentWindowAction(Role role) {
  switch (role) {
    // Eleven roles act on the current window; CloseWindow, ToggleFullscreen, Minimise and Zoom
    // also have entries in roleToSelector.
    case Role::CloseWindow:
      return [](Window& w) { w.Close(); };
    case Role::Reload:
      return [](Window& w) { w.Reload(); };
    case Role::ForceReload:
      return [](Window& w) { w.ForceReload(); };
    case Role::OpenDevTools:
      return [](Window& w) { w.OpenDevTools(); };
    case Role::ResetZoom:
      return [](Window& w) { w.ZoomReset(); };
    case Role::ZoomIn:
      return [](Window& w) { w.ZoomIn(); };
    case Role::ZoomOut:
      return [](Window& w) { w.ZoomOut(); };
    case Role::ToggleFullscreen:
      return [](Window& w) { w.ToggleFullscreen(); };
    case Role::Minimise:
      return [](Window& w) { w.Minimise(); };
    case Role::Zoom:
      return [](Window& w) { w.Zoom(); };
    case Role::FullScreen:
      return [](Window& w) { w.Fullscreen(); };
    default:
      return nullptr;
  }
}

MenuItem::Ptr NewAppMenu() {
  // The label is the application name at build time, empty before one exists; ServicesMenu goes
  // through AddRole like the other entries.
  return roleMenu(applicationName(), {Role::About, kSeparator, Role::ServicesMenu, kSeparator, Role::Hide,
                                      Role::HideOthers, Role::UnHide, kSeparator, Role::Quit});
}

MenuItem::Ptr NewFileMenu() { return roleMenu("File", {Role::CloseWindow}); }

MenuItem::Ptr NewEditMenu() {
  // SpeechMenu at the end nests the Speech submenu inside Edit.
  return roleMenu("Edit", {Role::Undo, Role::Redo, kSeparator, Role::Cut, Role::Copy, Role::Paste,
                           Role::PasteAndMatchStyle, Role::Delete, Role::SelectAll, kSeparator, Role::SpeechMenu});
}

MenuItem::Ptr NewViewMenu() {
  return roleMenu("View", {Role::Reload, Role::ForceReload, Role::OpenDevTools, kSeparator, Role::ResetZoom,
                           Role::ZoomIn, Role::ZoomOut, kSeparator, Role::ToggleFullscreen});
}

MenuItem::Ptr NewWindowMenu() { return roleMenu("Window", {Role::Minimise, Role::Zoom, kSeparator, Role::Front}); }

MenuItem::Ptr NewSpeechMenu() { return roleMenu("Speech", {Role::StartSpeaking, Role::StopSpeaking}); }

MenuItem::Ptr NewHelpMenu() {
  // Built by hand rather than through roleMenu because its one entry has no role: a plain item
  // that opens the documentation page.
  auto menu = NewMenu();
  menu->Add("Learn More")->OnClick([](const Context&) {
    App* app = globalApplication();
    if (app == nullptr) return;
    // The #error at the top stops compilation when TOLVY_DOCUMENTATION_URL is not set. Without an
    // application or a current window the click does nothing.
    if (std::shared_ptr<Window> window = app->Window.Current()) window->SetURL(TOLVY_DOCUMENTATION_URL);
  });
  auto item = NewSubMenuItem("Help");
  item->setSubmenu(std::move(menu));
  return item;
}

MenuItem::Ptr NewHideMenuItem() {
  // The name is appended without the empty check that About and Quit make. The role is set here
  // too, so a direct call also yields an item carrying Role::Hide.
  return roleItem("Hide " + applicationName(), "CmdOrCtrl+h")->SetRole(Role::Hide);
}
MenuItem::Ptr NewHideOthersMenuItem() {
  return roleItem("Hide Others", "CmdOrCtrl+OptionOrAlt+h")->SetRole(Role::HideOthers);
}
// Show All and Unhide build identical items with no accelerator or callback; only the role NewRole
// stamps on them differs.
MenuItem::Ptr NewShowAllMenuItem() { return roleItem("Show All"); }
MenuItem::Ptr NewBringAllToFrontMenuItem() { return roleItem("Bring All to Front"); }
MenuItem::Ptr NewUnhideMenuItem() { return roleItem("Show All"); }
MenuItem::Ptr NewAboutMenuItem() {
  const std::string name = applicationName();
  // An empty name gives plain "About"; a name such as Notes gives "About Notes". The click goes
  // through MenuManager::ShowAbout, which does nothing before the platform application exists.
  return roleItem(name.empty() ? "About" : "About " + name, {}, [](const Context&) {
    if (App* app = globalApplication()) app->Menu.ShowAbout();
  });
}
MenuItem::Ptr NewUndoMenuItem() { return roleItem("Undo", "CmdOrCtrl+z"); }
MenuItem::Ptr NewRedoMenuItem() { return roleItem("Redo", "CmdOrCtrl+Shift+z"); }
MenuItem::Ptr NewCutMenuItem() { return roleItem("Cut", "CmdOrCtrl+x"); }
MenuItem::Ptr NewCopyMenuItem() { return roleItem("Copy", "CmdOrCtrl+c"); }
MenuItem::Ptr NewPasteMenuItem() { return roleItem("Paste", "CmdOrCtrl+v"); }
MenuItem::Ptr NewPasteAndMatchStyleMenuItem() {
  return roleItem("Paste and Match Style", "CmdOrCtrl+OptionOrAlt+Shift+v");
}
MenuItem::Ptr NewSelectAllMenuItem() { return roleItem("Select All", "CmdOrCtrl+a"); }
MenuItem::Ptr NewDeleteMenuItem() { return roleItem("Delete", "backspace"); }
MenuItem::Ptr NewQuitMenuItem() {
  const std::string name = applicationName();
  // Same empty-name rule as About; a click asks the application to quit and does nothing when
  // there is none.
  return roleItem(name.empty() ? "Quit" : "Quit " + name, "CmdOrCtrl+q", [](const Context&) {
    if (App* app = globalApplication()) app->Quit();
  });
}
MenuItem::Ptr NewCloseMenuItem() { return currentWindowItem("Close", "CmdOrCtrl+w", Role::CloseWindow); }
MenuItem::Ptr NewReloadMenuItem() { return currentWindowItem("Reload", "CmdOrCtrl+r", Role::Reload); }
MenuItem::Ptr NewForceReloadMenuItem() {
  return currentWindowItem("Force Reload", "CmdOrCtrl+Shift+r", Role::ForceReload);
}
MenuItem::Ptr NewOpenDevToolsMenuItem() {
  return currentWindowItem("Open Developer Tools", "Alt+Command+I", Role::OpenDevTools);
}
MenuItem::Ptr NewZoomResetMenuItem() { return currentWindowItem("Actual Size", "CmdOrCtrl+0", Role::ResetZoom); }
MenuItem::Ptr NewZoomInMenuItem() { return currentWindowItem("Zoom In", "CmdOrCtrl+plus", Role::ZoomIn); }
MenuItem::Ptr NewZoomOutMenuItem() { return currentWindowItem("Zoom Out", "CmdOrCtrl+-", Role::ZoomOut); }
MenuItem::Ptr NewToggleFullscreenMenuItem() {
  return currentWindowItem("Toggle Full Screen", "Ctrl+Command+F", Role::ToggleFullscreen);
}
MenuItem::Ptr NewMinimiseMenuItem() { return currentWindowItem("Minimize", "CmdOrCtrl+M", Role::Minimise); }
MenuItem::Ptr NewZoomMenuItem() { return currentWindowItem("Zoom", {}, Role::Zoom); }
MenuItem::Ptr NewFullScreenMenuItem() { return currentWindowItem("Fullscreen", {}, Role::FullScreen); }
MenuItem::Ptr NewNewFileMenuItem() { return roleItem("New File", "CmdOrCtrl+n"); }
// Hide, Hide Others and Open set their own role; the other items here get one only through
// NewRole.
MenuItem::Ptr NewOpenMenuItem() { return roleItem("Open...", "CmdOrCtrl+o")->SetRole(Role::Open); }
MenuItem::Ptr NewSaveMenuItem() { return roleItem("Save", "CmdOrCtrl+s"); }
MenuItem::Ptr NewSaveAsMenuItem() { return roleItem("Save As...", "CmdOrCtrl+Shift+s"); }
MenuItem::Ptr NewStartSpeakingMenuItem() { return roleItem("Start Speaking", "CmdOrCtrl+OptionOrAlt+Shift+."); }
MenuItem::Ptr NewStopSpeakingMenuItem() { return roleItem("Stop Speaking", "CmdOrCtrl+OptionOrAlt+Shift+,"); }
MenuItem::Ptr NewRevertMenuItem() { return roleItem("Revert", "CmdOrCtrl+r"); }
MenuItem::Ptr NewPrintMenuItem() { return roleItem("Print", "CmdOrCtrl+p"); }
MenuItem::Ptr NewPageLayoutMenuItem() { return roleItem("Page Setup...", "CmdOrCtrl+Shift+p"); }
MenuItem::Ptr NewFindMenuItem() { return roleItem("Find...", "CmdOrCtrl+f"); }
MenuItem::Ptr NewFindAndReplaceMenuItem() { return roleItem("Find and Replace...", "CmdOrCtrl+Shift+f"); }
MenuItem::Ptr NewFindNextMenuItem() { return roleItem("Find Next", "CmdOrCtrl+g"); }
MenuItem::Ptr NewFindPreviousMenuItem() { return roleItem("Find Previous", "CmdOrCtrl+Shift+g"); }
MenuItem::Ptr NewFrontMenuItem() { return roleItem("Bring All to Front"); }
MenuItem::Ptr NewHelpMenuItem() { return roleItem("Help", "CmdOrCtrl+?"); }

MenuItem::Ptr NewRole(Role role) {
  using constructor = MenuItem::Ptr (*)();
  // Slot i builds the item for the role whose numeric value is i, so the order must follow the
  // Role numbering: slot 0 is NoRole, slot 5 ServicesMenu, slot 7 NewHideMenuItem.
  static constexpr constructor kConstructors[] = {
      nullptr,  // NoRole
      NewAppMenu, NewEditMenu, NewViewMenu, NewWindowMenu,
      nullptr,  // ServicesMenu
      NewHelpMenu, NewHideMenuItem, NewHideOthersMenuItem, NewShowAllMenuItem, NewBringAllToFrontMenuItem,
      NewUnhideMenuItem, NewAboutMenuItem, NewUndoMenuItem, NewRedoMenuItem, NewCutMenuItem, NewCopyMenuItem,
      NewPasteMenuItem, NewPasteAndMatchStyleMenuItem, NewSelectAllMenuItem, NewDeleteMenuItem, NewSpeechMenu,
      NewQuitMenuItem, NewFileMenu, NewCloseMenuItem, NewReloadMenuItem, NewForceReloadMenuItem,
      NewOpenDevToolsMenuItem, NewZoomResetMenuItem, NewZoomInMenuItem, NewZoomOutMenuItem,
      NewToggleFullscreenMenuItem, NewMinimiseMenuItem, NewZoomMenuItem, NewFullScreenMenuItem,
      NewNewFileMenuItem, NewOpenMenuItem, NewSaveMenuItem, NewSaveAsMenuItem, NewStartSpeakingMenuItem,
      NewStopSpeakingMenuItem, NewRevertMenuItem, NewPrintMenuItem, NewPageLayoutMenuItem, NewFindMenuItem,
      NewFindAndReplaceMenuItem, NewFindNextMenuItem, NewFindPreviousMenuItem, NewFrontMenuItem, NewHelpMenuItem,
  };
  // Compilation fails if a slot is added or removed without this count changing.
  static_assert(std::size(kConstructors) == 50);

  const auto value = static_cast<uint64_t>(role);
  // NoRole yields null with no report, unlike an out-of-range value.
  if (role == Role::NoRole) return nullptr;
  MenuItem::Ptr item;
  // ServicesMenu has no constructor; it becomes a submenu item labelled Services with nothing
  // added to it here.
  if (role == Role::ServicesMenu) {
    item = NewSubMenuItem("Services");
  } else if (value < std::size(kConstructors)) {
    item = kConstructors[value]();
  } else {
    // The value is reported only when an application exists; either way the result is null.
    if (App* app = globalApplication()) app->error("no support for role: %v", value);
    return nullptr;
  }
  // Applied after construction and overriding any role the constructor set, so a role menu's
  // submenu item carries the requested role.
  item->SetRole(role);
  return item;
}

std::shared_ptr<Menu> DefaultApplicationMenu() {
  // Each call builds a fresh tree with new item IDs and reads the application name at that moment.
  auto menu = NewMenu();
  for (Role role : {Role::AppMenu, Role::FileMenu, Role::EditMenu, Role::ViewMenu, Role::WindowMenu, Role::HelpMenu}) {
    menu->AddRole(role);
  }
  return menu;
}

}  // namespace tolvy::application

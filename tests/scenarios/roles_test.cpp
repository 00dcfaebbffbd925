// Role items and menus in an application named "Demo": labels, accelerators, native actions, the default
// application menu, and what the callbacks do.
#include <gtest/gtest.h>

#include <atomic>

#include "tests/support/product_window.hpp"
#include "tests/support/recording_menu.hpp"
#include "tests/support/recording_window.hpp"
#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/menus/menu.hpp"
#include "tolvy/application/menus/roles.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/toolkit/driver/driver.hpp"
#include "tolvy/toolkit/webview.hpp"
#include "tolvy/toolkit/window.hpp"

namespace tolvy::application {
namespace {

using tests::RecordingMenus;
using tests::RecordingPlatform;
using tests::RunAppWith;
using tests::TextLog;
using toolkit::Driver;

// Flattens a menu to its labels, with "-" for each separator, so a whole menu can be checked
// against one expected vector.
std::vector<std::string> labels(const std::shared_ptr<Menu>& menu) {
  std::vector<std::string> out;
  for (const auto& item : menu->items()) out.push_back(item->IsSeparator() ? "-" : item->Label());
  return out;
}

// The error log doubles as a count of refused roles: only the unknown values 50 and 77 are meant
// to reach it, which the check after the loop over every role relies on.
TEST(RoleScenario, RoleItemsMenusAndTheDefaultApplicationMenu) {
  TextLog* log = TextLog::Make();
  App* app = New({.Name = "Demo", .ErrorHandler = log->ErrorHandler()});

  // NoRole yields no item and reports nothing, while an out-of-range value such as 50 yields no
  // item but reports through the error handler.
  EXPECT_EQ(NewRole(Role::NoRole), nullptr);
  EXPECT_EQ(log->Size(), 0u);
  EXPECT_EQ(NewRole(static_cast<Role>(50)), nullptr);
  EXPECT_TRUE(log->Has("no support for role: 50"));
  auto menu = app->NewMenu();
  // AddRole returns the menu it was called on even for an unknown role, so calls can still chain,
  // but nothing is added.
  EXPECT_EQ(menu->AddRole(static_cast<Role>(77)), menu);
  EXPECT_TRUE(menu->items().empty());

  // The application menu's label and its About, Hide and Quit items all take the name "Demo" given
  // to New above.
  auto appMenu = NewRole(Role::AppMenu);
  EXPECT_EQ(appMenu->Label(), "Demo");
  EXPECT_EQ(appMenu->role(), Role::AppMenu);
  EXPECT_EQ(appMenu->GetSubmenu()->label(), "");
  EXPECT_EQ(labels(appMenu->GetSubmenu()), (std::vector<std::string>{"About Demo", "-", "Services", "-", "Hide Demo",
                                                                      "Hide Others", "Show All", "-", "Quit Demo"}));
  // The submenu item is made after the items inside it.
  for (const auto& item : appMenu->GetSubmenu()->items()) EXPECT_LT(item->id(), appMenu->id());
  // Index 2 counts the separator: About Demo is 0, the separator 1, Services 2.
  auto services = appMenu->GetSubmenu()->ItemAt(2);
  EXPECT_EQ(services->role(), Role::ServicesMenu);
  EXPECT_TRUE(services->GetSubmenu()->items().empty());

  EXPECT_EQ(labels(NewRole(Role::EditMenu)->GetSubmenu()),
            (std::vector<std::string>{"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Paste and Match Style", "Delete",
                                      "Select All", "-", "Speech"}));
  EXPECT_EQ(labels(NewRole(Role::ViewMenu)->GetSubmenu()),
            (std::vector<std::string>{"Reload", "Force Reload", "Open Developer Tools", "-", "Actual Size", "Zoom In",
                                      "Zoom Out", "-", "Toggle Full Screen"}));
  EXPECT_EQ(labels(NewRole(Role::WindowMenu)->GetSubmenu()),
            (std::vector<std::string>{"Minimize", "Zoom", "-", "Bring All to Front"}));

  // The bar is built for the application made above, so its first entry is again labelled "Demo".
  auto bar = DefaultApplicationMenu();
  EXPECT_EQ(bar->label(), "");
  EXPECT_EQ(labels(bar), (std::vector<std::string>{"Demo", "File", "Edit", "View", "Window", "Help"}));
  for (const auto& item : bar->items()) EXPECT_TRUE(item->IsSubmenu());
  auto quit = bar->FindByRole(Role::Quit);
  ASSERT_NE(quit, nullptr);
  EXPECT_EQ(quit->Label(), "Quit Demo");
  // The Quit found by searching the whole bar is the same item as in the first submenu, so
  // FindByRole descends into submenus.
  EXPECT_EQ(bar->ItemAt(0)->GetSubmenu()->FindByRole(Role::Quit), quit);
  // Help is entry 5 of the bar: Demo, File, Edit, View, Window, Help.
  EXPECT_EQ(labels(bar->ItemAt(5)->GetSubmenu()), (std::vector<std::string>{"Learn More"}));
  EXPECT_EQ(bar->ItemAt(5)->GetSubmenu()->ItemAt(0)->role(), Role::NoRole);

  // Only three constructors set their own role; the others take it from NewRole.
  EXPECT_EQ(NewCopyMenuItem()->role(), Role::NoRole);
  EXPECT_EQ(NewHideMenuItem()->role(), Role::Hide);
  EXPECT_EQ(NewHideOthersMenuItem()->role(), Role::HideOthers);
  EXPECT_EQ(NewOpenMenuItem()->role(), Role::Open);
  auto copy = NewRole(Role::Copy);
  EXPECT_EQ(copy->role(), Role::Copy);
  EXPECT_EQ(copy->Label(), "Copy");
  EXPECT_EQ(copy->GetAccelerator(), "Cmd+C");
  // roleToSelector holds the native selector names; Reload has none, and the later tests show it
  // acting through currentWindowAction instead.
  EXPECT_EQ(roleToSelector().at(Role::Copy), "copy:");
  EXPECT_EQ(roleToSelector().size(), 34u);
  EXPECT_EQ(roleToSelector().at(Role::UnHide), "unhideAllApplications:");
  EXPECT_EQ(roleToSelector().at(Role::Front), "arrangeInFront:");
  EXPECT_EQ(roleToSelector().at(Role::PasteAndMatchStyle), "pasteAsPlainText:");
  EXPECT_FALSE(roleToSelector().contains(Role::Reload));

  // Every role from 1 to 49 builds its item, and every accelerator of the table parses.
  for (uint64_t r = 1; r <= 49; ++r) {
    auto item = NewRole(static_cast<Role>(r));
    ASSERT_NE(item, nullptr) << r;
    EXPECT_EQ(item->role(), static_cast<Role>(r));
  }
  EXPECT_EQ(log->Size(), 2u);  // only the roles 50 and 77 above
  // Reload and Revert share one accelerator, so the table allows duplicates.
  EXPECT_EQ(NewRole(Role::Reload)->GetAccelerator(), NewRole(Role::Revert)->GetAccelerator());
  EXPECT_EQ(NewRole(Role::ZoomIn)->GetAccelerator(), "Cmd++");
  EXPECT_EQ(NewRole(Role::OpenDevTools)->GetAccelerator(), "Cmd+Option+I");
  EXPECT_EQ(NewRole(Role::ToggleFullscreen)->GetAccelerator(), "Cmd+Ctrl+F");
  // Delete's accelerator is a bare key name, not a Cmd chord, and still parses.
  EXPECT_EQ(NewRole(Role::Delete)->GetAccelerator(), "BACKSPACE");
  EXPECT_EQ(NewRole(Role::UnHide)->Label(), NewRole(Role::ShowAll)->Label());
  EXPECT_EQ(NewRole(Role::Front)->Label(), "Bring All to Front");
}

// A clicked Quit goes through ShouldQuit rather than ending the application outright.
TEST(RoleScenario, AClickedQuitItemAsksShouldQuit) {
  std::atomic<int> asked{0};
  // Returning false refuses the quit, so the click only records that it was asked and the run goes
  // on.
  App* app = New({.ShouldQuit = [&] {
    ++asked;
    return false;
  }});
  auto menu = app->NewMenu();
  // Adding the AppMenu role builds its whole submenu, so the Quit item is found inside it.
  menu->AddRole(Role::AppMenu);
  auto quit = menu->FindByRole(Role::Quit);
  ASSERT_NE(quit, nullptr);
  RunAppWith(app, [&] {
    // Choose selects the menu item by its id, as a click would.
    RecordingMenus::Choose(quit->id());
    ASSERT_TRUE(Driver::WaitFor([&] { return asked == 1; }));
  });
}

// The role actions by themselves, on a recording window.
TEST(RoleScenario, CurrentWindowActionsCallTheirWindowOperations) {
  App* app = New({});
  // With the recording platform installed, each native window counts the operations asked of it by
  // name.
  auto platform = RecordingPlatform::Install(*app);
  auto window = app->Window.New();
  // In table order: full screen is entered by its role, then left by the toggle (a window already full
  // screen is not made full screen again).
  const std::pair<Role, std::string> table[] = {
      {Role::Reload, "reload"},         {Role::ForceReload, "forceReload"}, {Role::OpenDevTools, "openDevTools"},
      {Role::ResetZoom, "zoomReset"},   {Role::ZoomIn, "zoomIn"},           {Role::ZoomOut, "zoomOut"},
      {Role::FullScreen, "fullscreen"}, {Role::ToggleFullscreen, "unfullscreen"}, {Role::Minimise, "minimise"},
      {Role::Zoom, "zoom"},             {Role::CloseWindow, "close"},
  };
  RunAppWith(app, [&] {
    // The actions are only tried once the native window exists and is created, so there is
    // something to count.
    ASSERT_TRUE(Driver::WaitFor([&] { return platform->For(window->ID()) && platform->For(window->ID())->State().created; }));
    auto native = platform->For(window->ID());
    for (const auto& [role, op] : table) {
      SCOPED_TRACE(op);
      auto action = currentWindowAction(role);
      ASSERT_TRUE(action);
      // Comparing with the count before the action lets an operation already recorded earlier not
      // matter.
      const size_t before = native->Count(op);
      action(*window);
      // The operation may land later, so the count is polled until it grows rather than read once.
      ASSERT_TRUE(Driver::WaitFor([&, op = op] { return native->Count(op) > before; }));
    }
    // Roles outside the table have no window action: the returned callable is empty.
    EXPECT_FALSE(currentWindowAction(Role::Copy));
    EXPECT_FALSE(currentWindowAction(Role::Quit));
  });
}

// Clicks on the window role items act on the current window, the product's own window seen through the
// Driver; with no current window they do nothing, and neither does "Learn More".
TEST(RoleScenario, ClickedWindowRolesActOnTheCurrentWindow) {
  App* app = New({});
  auto window = app->Window.New();
  RunAppWith(app, [&] {
    // NativeOf gives the product's real view and window number, which the Driver reads and drives.
    const tests::ProductWindow n = tests::NativeOf(*window);
    ASSERT_NE(n.view, nullptr);
    auto current = [&] { return app->Window.Current() == window; };
    // The window shows once its page has loaded, which the Driver plays here.
    Driver::FinishNavigation(n.view);
    ASSERT_TRUE(Driver::WaitFor(current));
    auto click = [](Role role) { RecordingMenus::Choose(NewRole(role)->id()); };
    // A missing window makes read false, so a check on a window that has gone fails instead of
    // touching null.
    auto read = [&](auto fn) { return Driver::ReadWindow(n.number, [&](toolkit::Window* w) { return w && fn(*w); }); };
    auto magnification = [&] { return Driver::OnMain([&] { return n.view->Magnification(); }); };
    auto url = [&] { return Driver::OnMain([&] { return n.view->URL(); }); };
    // A window that no longer exists counts as closed as well as one that reports IsClosed.
    auto closed = [&] {
      return Driver::ReadWindow(n.number, [](toolkit::Window* w) { return w == nullptr || w->IsClosed(); });
    };

    // Reload counts are taken just before each click and compared with one more, so the reloads of
    // the page load do not matter.
    const int reloads = Driver::Reloads(*n.view);
    click(Role::Reload);
    EXPECT_TRUE(Driver::WaitFor([&] { return Driver::Reloads(*n.view) == reloads + 1; }));
    const int fromOrigin = Driver::ReloadsFromOrigin(*n.view);
    click(Role::ForceReload);
    EXPECT_TRUE(Driver::WaitFor([&] { return Driver::ReloadsFromOrigin(*n.view) == fromOrigin + 1; }));
    click(Role::OpenDevTools);
    EXPECT_TRUE(Driver::WaitFor([&] { return Driver::InspectorShown(*n.view); }));
    click(Role::ZoomIn);
    EXPECT_TRUE(Driver::WaitFor([&] { return magnification() > 1.0; }));
    click(Role::ZoomIn);
    // Each Zoom In step must raise the magnification: one step gives more than 1.0, two more than
    // 1.09.
    EXPECT_TRUE(Driver::WaitFor([&] { return magnification() > 1.09; }));
    // Zooming out stops at the actual size.
    click(Role::ZoomOut);
    EXPECT_TRUE(Driver::WaitFor([&] { return magnification() > 1.0 && magnification() < 1.09; }));
    click(Role::ResetZoom);
    EXPECT_TRUE(Driver::WaitFor([&] { return magnification() == 1.0; }));
    click(Role::FullScreen);
    EXPECT_TRUE(Driver::WaitFor([&] { return read([](toolkit::Window& w) { return w.IsFullScreen(); }); }));
    click(Role::ToggleFullscreen);
    EXPECT_TRUE(Driver::WaitFor([&] { return read([](toolkit::Window& w) { return !w.IsFullScreen(); }); }));
    click(Role::Zoom);
    EXPECT_TRUE(Driver::WaitFor([&] { return read([](toolkit::Window& w) { return w.IsZoomed(); }); }));
    click(Role::Minimise);
    EXPECT_TRUE(Driver::WaitFor([&] { return read([](toolkit::Window& w) { return w.IsMiniaturized(); }); }));
    // Minimised, the window stops being current; it is restored and made key so the next clicks
    // have a current window.
    window->UnMinimise();
    Driver::MakeKeyWindow(n.number);
    ASSERT_TRUE(Driver::WaitFor(current));

    auto learnMore = NewRole(Role::HelpMenu)->GetSubmenu()->ItemAt(0);
    ASSERT_EQ(learnMore->Label(), "Learn More");
    RecordingMenus::Choose(learnMore->id());
    // Learn More navigates the current window to the documentation address.
    EXPECT_TRUE(Driver::WaitFor([&] { return url() == TOLVY_DOCUMENTATION_URL; }));

    // Hidden, the window is no longer current: the same clicks leave it alone.
    window->SetURL("tolvy://localhost/elsewhere");
    // The page is moved off the documentation address first, so a navigation by Learn More while
    // hidden would show.
    ASSERT_TRUE(Driver::WaitFor([&] { return url() == "tolvy://localhost/elsewhere"; }));
    window->Hide();
    ASSERT_TRUE(Driver::WaitFor([&] { return app->Window.Current() == nullptr; }));
    const int reloadsHidden = Driver::Reloads(*n.view);
    RecordingMenus::Choose(learnMore->id());
    click(Role::Reload);
    click(Role::CloseWindow);
    // None of navigation, reload or close may happen; a pass costs the full 300 ms, so the wait is
    // kept short.
    EXPECT_FALSE(Driver::WaitFor(
        [&] {
          return url() != "tolvy://localhost/elsewhere" || Driver::Reloads(*n.view) != reloadsHidden || closed();
        },
        std::chrono::milliseconds(300)));

    // Shown and key again, the window is current once more and the same Close click now acts, so
    // the earlier silence came from having no current window.
    window->Show();
    Driver::MakeKeyWindow(n.number);
    ASSERT_TRUE(Driver::WaitFor(current));
    click(Role::CloseWindow);
    EXPECT_TRUE(Driver::WaitFor(closed));
  });
}

}  // namespace
}  // namespace tolvy::application

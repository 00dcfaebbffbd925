// Menus realised natively: key equivalents, the target rule, clicks by item ID, role actions through the
// responder chain, rebuilds, the menu bar and context menus, all seen through the Driver.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/main_thread.hpp"
#include "tolvy/application/menus/menu.hpp"
#include "tolvy/application/menus/menu_darwin.hpp"
#include "tolvy/application/menus/roles.hpp"
#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/driver/driver.hpp"
#include "tolvy/toolkit/menu.hpp"

namespace tolvy::application {
namespace {

using tests::RunAppWith;
using toolkit::Driver;

// Expected modifier masks are ORed from these flags, and CmdOrCtrl yields kCommand alone here:
// "CmdOrCtrl+plus" expects just kCommand, while "Ctrl+Command+F" expects kCommand | kControl.
constexpr uint64_t kCommand = toolkit::kModifierCommand;
constexpr uint64_t kShift = toolkit::kModifierShift;
constexpr uint64_t kControl = toolkit::kModifierControl;

// Searches depth first: each item is tested before its own submenu, and that submenu before later
// siblings, so the first match in that order wins. The pointer is into the given vector and is
// nullptr when no title matches.
const Driver::MenuItemState* findItem(const std::vector<Driver::MenuItemState>& items, const std::string& title) {
  for (const auto& item : items) {
    if (item.title == title) return &item;
    if (const auto* found = findItem(item.submenu, title)) return found;
  }
  return nullptr;
}

// Takes a new snapshot of the main menu on every call, so each check sees the native state at that
// moment. With no main menu or no matching title it returns a default-constructed state rather
// than failing, so a check on a missing item compares against those defaults.
Driver::MenuItemState mainMenuItem(const std::string& title) {
  auto menu = Driver::MainMenu();
  if (!menu) return {};
  const auto* item = findItem(menu->items, title);
  return item ? *item : Driver::MenuItemState{};
}

// Counts items at every depth: two top-level items, one with a three-item submenu, give 2 + 3 = 5.
size_t countItems(const std::vector<Driver::MenuItemState>& items) {
  size_t n = items.size();
  for (const auto& item : items) n += countItems(item.submenu);
  return n;
}

TEST(MacosMenusScenario, AcceleratorsBecomeKeyEquivalents) {
  struct Case {
    std::string accelerator;
    std::u32string key;
    uint64_t mask;
  };
  const std::vector<Case> cases = {
      {"CmdOrCtrl+Shift+z", U"z", kCommand | kShift},
      {"Ctrl+Command+F", U"f", kCommand | kControl},
      {"f12", std::u32string(1, char32_t{0xF70F}), 0},
      {"backspace", U"\x08", 0},
      {"numlock", std::u32string(1, char32_t{0xF739}), 0},
      {"CmdOrCtrl+plus", U"+", kCommand},
      {"page down", std::u32string(1, char32_t{0x21DF}), 0},
  };
  App* app = New({});
  auto menu = app->NewMenu();
  auto keys = menu->AddSubmenu("Keys");
  // Each item is titled "k" plus its case index so mainMenuItem can find it by title. The
  // accelerators are set before Menu.Set, so they are present in the first native build.
  for (size_t i = 0; i < cases.size(); ++i) keys->Add("k" + std::to_string(i))->SetAccelerator(cases[i].accelerator);
  // "none" gets no accelerator before the build; it is changed only while the app runs, to check
  // that later changes reach the native item.
  auto none = keys->Add("none");
  app->Menu.Set(menu);
  RunAppWith(app, [&] {
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].accelerator);
      auto item = mainMenuItem("k" + std::to_string(i));
      // Keys are compared as code points; the uppercase "F" of one case is expected as "f".
      EXPECT_EQ(item.keyEquivalent, cases[i].key);
      EXPECT_EQ(item.keyModifiers, cases[i].mask);
    }
    // A later change reaches the native item; removing the accelerator leaves no key and no modifiers.
    none->SetAccelerator("CmdOrCtrl+n");
    EXPECT_EQ(mainMenuItem("none").keyEquivalent, U"n");
    none->RemoveAccelerator();
    EXPECT_EQ(mainMenuItem("none").keyEquivalent, U"");
    EXPECT_EQ(mainMenuItem("none").keyModifiers, 0u);
  });
}

TEST(MacosMenusScenario, TargetRuleHiddenSubmenusAndTheServicesAndWindowMenus) {
  App* app = New({});
  auto menu = app->NewMenu();
  menu->AddRole(Role::AppMenu);
  menu->AddRole(Role::WindowMenu);
  auto tools = menu->AddSubmenu("Tools");
  // Disabled before the build: the native item must then have no target until it is enabled.
  auto plain = tools->Add("Plain")->SetEnabled(false);
  auto copy = NewRole(Role::Copy)->SetEnabled(false);
  // The Copy role item is made with NewRole and appended directly rather than through Add.
  tools->appendItem(copy);
  // Returns the "Tools" submenu item itself; it is hidden before Menu.Set, yet the build shows it.
  auto hiddenSub = menu->FindByLabel("Tools");
  hiddenSub->SetHidden(true);
  app->Menu.Set(menu);
  RunAppWith(app, [&] {
    EXPECT_FALSE(mainMenuItem("Plain").hasTarget);
    EXPECT_FALSE(mainMenuItem("Plain").enabled);
    // A plain item's action is "handleClick" whether or not it is enabled; only the target follows
    // the enabled state.
    EXPECT_EQ(mainMenuItem("Plain").action, "handleClick");
    EXPECT_FALSE(mainMenuItem("Copy").hasTarget);
    EXPECT_EQ(mainMenuItem("Copy").action, "copy:");
    plain->SetEnabled(true);
    copy->SetEnabled(true);
    EXPECT_TRUE(mainMenuItem("Plain").hasTarget);
    EXPECT_FALSE(mainMenuItem("Copy").hasTarget);  // a role selector goes along the responder chain
    plain->SetEnabled(false);
    EXPECT_FALSE(mainMenuItem("Plain").hasTarget);

    // A submenu hidden before the build shows; hiding it afterwards reaches the native item.
    EXPECT_FALSE(mainMenuItem("Tools").hidden);
    hiddenSub->SetHidden(true);
    EXPECT_TRUE(mainMenuItem("Tools").hidden);

    EXPECT_EQ(Driver::ServicesMenuTitle(), "Services");
    EXPECT_EQ(Driver::WindowsMenuTitle(), "Window");
    // The native tag is the model item's ID; a click is mapped back to its item through this tag.
    EXPECT_EQ(mainMenuItem("Plain").tag, static_cast<int64_t>(plain->id()));
  });
}

TEST(MacosMenusScenario, ChoicesReachCallbacksByIDAndRolesGoThroughTheResponderChain) {
  std::atomic<int> asked{0};
  // ShouldQuit counts the asks and answers false, so Command-Q does not end the run and the checks
  // after it still execute.
  App* app = New({.ShouldQuit = [&] {
    ++asked;
    return false;
  }});
  auto menu = app->NewMenu();
  menu->AddRole(Role::AppMenu);
  auto file = menu->AddSubmenu("File");
  std::atomic<uint64_t> clicked{0};
  auto open = file->Add("Open")->SetAccelerator("CmdOrCtrl+o");
  open->OnClick([&](const Context& ctx) { clicked = ctx.ClickedMenuItem()->id(); });
  auto off = file->Add("Off")->SetEnabled(false);
  std::atomic<int> offClicks{0};
  off->OnClick([&](const Context&) { ++offClicks; });
  app->Menu.Set(menu);
  RunAppWith(app, [&] {
    EXPECT_TRUE(Driver::ChooseMenuItem({"File", "Open"}));
    ASSERT_TRUE(Driver::WaitFor([&] { return clicked == open->id(); }));
    // Reset so the wait that follows proves the key press caused a second click.
    clicked = 0;
    EXPECT_TRUE(Driver::PressKey(U"o", kCommand));
    ASSERT_TRUE(Driver::WaitFor([&] { return clicked == open->id(); }));
    // Modifiers must match exactly.
    EXPECT_FALSE(Driver::PressKey(U"o", kCommand | kShift));
    // Choosing a disabled item reports false, and its callback stays at zero clicks, as checked at
    // the end.
    EXPECT_FALSE(Driver::ChooseMenuItem({"File", "Off"}));

    // Command-Q: the quit role's "terminate:" reaches the application, which asks ShouldQuit.
    EXPECT_TRUE(Driver::PressKey(U"q", kCommand));
    ASSERT_TRUE(Driver::WaitFor([&] { return asked == 1; }));
    // Hide goes to the application too.
    EXPECT_TRUE(Driver::PressKey(U"h", kCommand));
    EXPECT_TRUE(Driver::AppState().hidden);
    EXPECT_EQ(offClicks, 0);
  });
}

// Item IDs are 64 bits wide from the model through the native item and its tag back to the click.
TEST(MacosMenusScenario, AnIDBeyond32BitsReachesItsItem) {
  App* app = New({});
  auto menu = app->NewMenu();
  auto sub = menu->AddSubmenu("Wide");
  // 2^40 + 3 = 1099511627779. A tag cut to 32 bits would lose bit 40 and leave 3, so the click
  // would find the wrong item or none.
  constexpr uint64_t kWide = (uint64_t{1} << 40) + 3;
  // Built with a chosen ID and put in the item map before it is appended, because Add does not let
  // the test choose the ID.
  auto wide = std::make_shared<MenuItem>(kWide, menuItemType::text, "Far");
  addToMenuItemMap(wide);
  sub->appendItem(wide);
  std::atomic<uint64_t> clicked{0};
  wide->OnClick([&](const Context& ctx) { clicked = ctx.ClickedMenuItem()->id(); });
  app->Menu.Set(menu);
  RunAppWith(app, [&] {
    EXPECT_EQ(mainMenuItem("Far").tag, static_cast<int64_t>(kWide));
    EXPECT_TRUE(Driver::ChooseMenuItem({"Wide", "Far"}));
    ASSERT_TRUE(Driver::WaitFor([&] { return clicked == kWide; }));
  });
}

TEST(MacosMenusScenario, RebuildsLeaveOneNativeItemPerModelItem) {
  App* app = New({});
  auto menu = app->NewMenu();
  menu->Add("a");
  menu->AddSeparator();
  auto sub = menu->AddSubmenu("sub");
  sub->AddCheckbox("c", true);
  sub->AddRadio("r", false);
  RunAppWith(app, [&] {
    // The baselines are read before the first Update, so the differences count only this menu's
    // native objects.
    const int before = Driver::LiveMenuItems();
    const int menusBefore = Driver::LiveMenus();
    menu->Update();
    const int once = Driver::LiveMenuItems();
    // Five items: a, the separator, sub, c and r.
    EXPECT_EQ(once - before, 5);  // a, the separator, sub, c, r
    menu->Update();
    menu->Update();
    // Two further rebuilds leave the count unchanged, so each rebuild releases the native items it
    // replaces.
    EXPECT_EQ(Driver::LiveMenuItems(), once);
    EXPECT_EQ(Driver::LiveMenus() - menusBefore, 2);  // the menu and its submenu
    // A destroyed item releases its native item, and later setters on it do nothing.
    auto a = menu->ItemAt(0);
    a->Destroy();
    EXPECT_EQ(Driver::LiveMenuItems(), once);  // the menu still holds it until the next rebuild
    // Called after Destroy; the checks below show that the implementation no longer holds a native
    // item.
    a->SetLabel("gone");
    auto native = std::dynamic_pointer_cast<macosMenuItem>(a->impl());
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->nsMenuItem(), nullptr);
  });
}

TEST(MacosMenusScenario, SettingNoMenuWhileRunningInstallsTheDefaultMenu) {
  App* app = New({});
  RunAppWith(app, [&] {
    auto own = app->NewMenu();
    own->AddSubmenu("Mine")->Add("x");
    app->Menu.Set(own);
    ASSERT_TRUE(Driver::MainMenu());
    // The caller's menu replaces the bar completely: one top-level item, "Mine".
    ASSERT_EQ(Driver::MainMenu()->items.size(), 1u);
    EXPECT_EQ(Driver::MainMenu()->items[0].title, "Mine");

    app->Menu.Set(nullptr);
    // Set(nullptr) installs a default bar, yet the app reports no application menu of its own.
    EXPECT_EQ(app->Menu.GetApplicationMenu(), nullptr);
    auto bar = Driver::MainMenu();
    ASSERT_TRUE(bar);
    std::vector<std::string> titles;
    for (const auto& item : bar->items) titles.push_back(item.title);
    // Six top-level items; the first, the application menu, is left out of the title comparison.
    ASSERT_EQ(titles.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(titles.begin() + 1, titles.end()),
              (std::vector<std::string>{"File", "Edit", "View", "Window", "Help"}));
    EXPECT_GT(countItems(bar->items), 20u);

    // Each call makes a new default menu and destroys the one it replaces: its items leave the registry
    // and release their native items.
    const int64_t oldClose = mainMenuItem("Close").tag;
    ASSERT_NE(getMenuItemByID(static_cast<uint64_t>(oldClose)), nullptr);
    app->Menu.Set(nullptr);
    const int liveItems = Driver::LiveMenuItems();
    EXPECT_EQ(getMenuItemByID(static_cast<uint64_t>(oldClose)), nullptr);
    EXPECT_NE(mainMenuItem("Close").tag, oldClose);
    // Twenty more replacements leave the live count where it was, so none of them leaks native
    // items.
    for (int i = 0; i < 20; ++i) app->Menu.Set(nullptr);
    EXPECT_EQ(Driver::LiveMenuItems(), liveItems);
    // A menu of the caller's own replaces the default, which goes too; the caller's menu stays whole.
    const int64_t lastClose = mainMenuItem("Close").tag;
    app->Menu.Set(own);
    EXPECT_EQ(getMenuItemByID(static_cast<uint64_t>(lastClose)), nullptr);
    app->Menu.Set(nullptr);
    // Going back to the default after the caller's menu leaves that menu and its registered items
    // intact.
    EXPECT_NE(own->FindByLabel("x"), nullptr);
    EXPECT_NE(getMenuItemByID(own->FindByLabel("x")->id()), nullptr);
  });
}

TEST(MacosMenusScenario, AContextMenuOpensAtItsPointAndAChoiceComesBackByID) {
  App* app = New({});
  auto menu = app->NewMenu();
  std::atomic<uint64_t> clicked{0};
  auto sub = menu->AddSubmenu("More");
  auto deep = sub->Add("Deep");
  deep->OnClick([&](const Context& ctx) { clicked = ctx.ClickedMenuItem()->id(); });
  menu->Add("Top");
  RunAppWith(app, [&] {
    // A desktop window opened outside the app; its number identifies it in the open-menu snapshot.
    const int number = Driver::OpenForeignWindow({100, 100, 400, 300}, toolkit::Window::Kind::Standard);
    void* window = Driver::OnMain([number] { return toolkit::Application::Shared().WindowWithNumber(number).get(); });
    // Queued with InvokeAsync and then awaited with WaitForOpenMenu, so the test thread stays free
    // to drive the open menu.
    InvokeAsync([&] { showNativeContextMenu(window, *menu, ContextMenuData{"ctx", 12, 34, "data"}); });
    ASSERT_TRUE(Driver::WaitForOpenMenu());
    auto open = Driver::OpenMenus();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].windowNumber, number);
    // The menu opens at the x and y given in ContextMenuData (12, 34), not at the window's origin.
    EXPECT_EQ(open[0].location.X, 12);
    EXPECT_EQ(open[0].location.Y, 34);
    // A path that matches no item returns false and leaves the menu open for the next choice.
    EXPECT_FALSE(Driver::ChooseFromOpenMenu({"More", "Nope"}));
    EXPECT_TRUE(Driver::ChooseFromOpenMenu({"More", "Deep"}));
    ASSERT_TRUE(Driver::WaitFor([&] { return clicked == deep->id(); }));
    // A successful choice closes the menu.
    EXPECT_TRUE(Driver::OpenMenus().empty());

    // Dismissed: nothing is chosen, and the menu opens again on the next request.
    InvokeAsync([&] { showNativeContextMenu(window, *menu, ContextMenuData{"ctx", 1, 2, ""}); });
    ASSERT_TRUE(Driver::WaitForOpenMenu());
    EXPECT_TRUE(Driver::DismissOpenMenu());
    EXPECT_TRUE(Driver::WaitFor([] { return Driver::OpenMenus().empty(); }));
  });
}

}  // namespace
}  // namespace tolvy::application

// Registered context menus: the registry, opening one for a window with the page's data, and the data
// reaching the chosen item's callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

#include "tests/support/recording_menu.hpp"
#include "tests/support/recording_window.hpp"
#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/menus/context_menu.hpp"
#include "tolvy/application/menus/context_menu_manager.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::application {
namespace {

using tests::RecordingMenus;
using tests::RecordingPlatform;
using tests::RunAppWith;
using tests::TextLog;
using toolkit::Driver;

// Exercises the ContextMenuManager registry, the opening of a registered menu from a window with
// OpenContextMenu, and the data of that opening reaching item callbacks. The tests install
// recorders for platform windows and menus, so platform calls can be counted and items chosen by
// id. An opening stores its data on the menu's items even when nothing is shown, and a chosen
// item's callback reads the data the latest opening left there. Names in the registry are unique:
// a second Add under a name replaces the first menu.
TEST(ContextMenuScenario, TheRegistryKeepsOneMenuPerNameAndUpdateAndDestroyActUnderTheMenusName) {
  App* app = New({});
  ContextMenuManager& registry = app->ContextMenu;
  // An unknown name yields null from Get, and removing it is allowed.
  EXPECT_EQ(registry.Get("never"), nullptr);
  registry.Remove("never");  // not an error

  auto first = registry.New();
  auto second = registry.New();
  EXPECT_EQ(first->name(), "");
  EXPECT_TRUE(first->Menu->items().empty());
  EXPECT_TRUE(registry.GetAll().empty());  // New registers nothing
  registry.Add("rows", first);
  registry.Add("rows", second);
  // The second Add under rows replaces first, so GetAll holds only second.
  EXPECT_EQ(registry.Get("rows"), second);
  EXPECT_EQ(registry.GetAll(), (std::vector<std::shared_ptr<ContextMenu>>{second}));

  // A menu made by the manager has the empty name, so Update registers it there, before the run too.
  first->Update();
  EXPECT_EQ(registry.Get(""), first);
  EXPECT_EQ(registry.GetAll().size(), 2u);
  // Destroy unregisters under the menu's own name, empty here, and leaves the menu registered as
  // rows in place.
  first->Destroy();
  EXPECT_EQ(registry.Get(""), nullptr);
  EXPECT_EQ(registry.Get("rows"), second);

  // One made with its name re-registers and unregisters under it; Destroy leaves its items alive.
  auto named = NewContextMenu("files");
  auto open = named->Add("Open");
  named->Update();
  EXPECT_EQ(registry.Get("files"), named);
  named->Destroy();
  EXPECT_EQ(registry.Get("files"), nullptr);
  // Items added before Destroy are still reachable by index afterwards.
  EXPECT_EQ(named->ItemAt(0), open);
  registry.Remove("rows");
  EXPECT_TRUE(registry.GetAll().empty());
}

// An id that is not registered is reported through the app's error handler, prefixed with the
// window's name, and no platform call is made.
TEST(ContextMenuScenario, AnUnknownMenuIsReportedWithTheWindowsNameAndNothingOpens) {
  TextLog* errors = TextLog::Make();
  App* app = New({.ErrorHandler = errors->ErrorHandler()});
  auto platform = RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    auto window = app->Window.NewWithOptions({.Name = "w"});
    // Called during the run, so the window exists on the platform and only the unknown id stops
    // the opening.
    window->OpenContextMenu({.Id = "x", .X = 1, .Y = 2, .Data = "d"});
    EXPECT_EQ(errors->Texts(), (std::vector<std::string>{"in window 'w': no context menu found for id: x"}));
    EXPECT_EQ(platform->For(window->ID())->Count("openContextMenu"), 0u);
  });
}

// Data from an opening reaches whichever item is chosen next, also one nested two submenus deep;
// after a second opening, both items see the second opening's data.
TEST(ContextMenuScenario, AChosenItemSeesTheDataOfTheLatestOpeningAlsoInsideASubmenu) {
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  auto menus = RecordingMenus::Install(*app);
  auto contextMenu = app->ContextMenu.New();
  auto top = contextMenu->Add("Copy");
  auto nested = contextMenu->AddSubmenu("More")->AddSubmenu("Even more")->Add("Deep");
  app->ContextMenu.Add("row", contextMenu);
  std::mutex mu;
  std::vector<std::string> seen;
  for (const auto& item : {top, nested}) {
    // Each callback captures its item's label by value and prefixes the data with it.
    item->OnClick([&, label = item->Label()](const Context& ctx) {
      std::lock_guard lock(mu);
      seen.push_back(label + ":" + ctx.ContextMenuData());
    });
  }
  auto seenNow = [&] {
    std::lock_guard lock(mu);
    return seen;
  };

  RunAppWith(app, [&] {
    auto window = app->Window.New();
    auto recorder = platform->For(window->ID());
    window->OpenContextMenu({.Id = "row", .X = 10, .Y = -20, .Data = "row-7"});
    auto calls = recorder->CallsOf("openContextMenu");
    ASSERT_EQ(calls.size(), 1u);
    // The platform receives id, x, y and data joined by commas, with negative coordinates passed
    // unchanged.
    EXPECT_EQ(calls[0].args, "row,10,-20,row-7");
    // The platform call is made on the main thread.
    EXPECT_TRUE(calls[0].onMainThread);
    // The window's recorded state holds the registered menu's Menu object.
    EXPECT_EQ(recorder->State().contextMenu, contextMenu->Menu);

    // Choices are handled asynchronously, so each one is waited for before the next opening
    // replaces the data.
    RecordingMenus::Choose(nested->id());
    ASSERT_TRUE(Driver::WaitFor([&] { return seenNow().size() == 1; }));
    window->OpenContextMenu({.Id = "row", .X = 0, .Y = 0, .Data = "row-8"});
    RecordingMenus::Choose(nested->id());
    ASSERT_TRUE(Driver::WaitFor([&] { return seenNow().size() == 2; }));
    RecordingMenus::Choose(top->id());
    ASSERT_TRUE(Driver::WaitFor([&] { return seenNow().size() == 3; }));
    EXPECT_EQ(seenNow(), (std::vector<std::string>{"Deep:row-7", "Deep:row-8", "Copy:row-8"}));
    // Only the two openings reach the platform; choosing an item opens nothing.
    EXPECT_EQ(recorder->Count("openContextMenu"), 2u);
  });
}

// Opening before the run, when the window has no platform window, or after it has closed still
// sets the data on every item, nested ones included, but nothing reaches the platform.
TEST(ContextMenuScenario, AWindowThatIsNotLiveGetsTheDataButShowsNothing) {
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  auto contextMenu = app->ContextMenu.New();
  auto inner = contextMenu->AddSubmenu("Sub")->Add("Inner");
  app->ContextMenu.Add("m", contextMenu);

  // Before the run the window has no platform window.
  auto early = app->Window.New();
  early->OpenContextMenu({.Id = "m", .Data = "early"});
  // The data is written even though there is nothing to show the menu in.
  ASSERT_NE(inner->contextMenuData(), nullptr);
  EXPECT_EQ(inner->contextMenuData()->Data, "early");

  RunAppWith(app, [&] {
    auto window = app->Window.New();
    auto recorder = platform->For(window->ID());
    window->Close();
    // Waits until the platform side is closed, so the opening below happens on a window that is no
    // longer live.
    ASSERT_TRUE(Driver::WaitFor([&] { return recorder->State().closed; }));
    window->OpenContextMenu({.Id = "m", .Data = "closed"});
    EXPECT_EQ(inner->contextMenuData()->Data, "closed");
    EXPECT_EQ(recorder->Count("openContextMenu"), 0u);
  });
}

// The menu is registered but Update is never called on it, so choosing B checks B without
// unchecking A.
TEST(ContextMenuScenario, RadioItemsOfANeverUpdatedContextMenuDoNotUncheckEachOther) {
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  auto menus = RecordingMenus::Install(*app);
  auto contextMenu = app->ContextMenu.New();
  auto a = contextMenu->AddRadio("A", true);
  auto b = contextMenu->AddRadio("B", false);
  std::atomic<int> clicks{0};
  b->OnClick([&](const Context&) { ++clicks; });
  app->ContextMenu.Add("radios", contextMenu);
  RunAppWith(app, [&] {
    auto window = app->Window.New();
    window->OpenContextMenu({.Id = "radios"});
    RecordingMenus::Choose(b->id());
    ASSERT_TRUE(Driver::WaitFor([&] { return clicks == 1; }));
    // Checks are read only after the click callback has run.
    EXPECT_TRUE(b->Checked());
    EXPECT_TRUE(a->Checked());
  });
}

}  // namespace
}  // namespace tolvy::application

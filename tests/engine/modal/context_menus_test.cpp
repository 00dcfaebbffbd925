// Context menus on a display: a page element that names the application's menu gets it as a GtkMenu popped
// up at the right click, with its items, separators, submenus, check marks, disabled items and shortcuts;
// choosing runs the item once with the element's data, dismissing ends the session, and a second right click
// while it is open replaces it. The engine's own menu shows only where the page asks for it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "tests/engine/engine_app.hpp"
#include "tests/engine/modal/on_display.hpp"
#include "tests/engine/windows/private_display.hpp"
#include "tests/engine/windows/x_input.hpp"
#include "tolvy/application/menus/context_menu.hpp"

namespace tolvy::application {
namespace {

using tests::EngineApp;
using tests::kStart;
using toolkit::Driver;

constexpr char kPage[] =
    "<!DOCTYPE html><html><body style='margin:0'>"
    "<div id=row style='position:fixed;left:0;top:0;width:400px;height:200px;"
    "--custom-contextmenu:editor;--custom-contextmenu-data:row-7'>row</div>"
    "<div id=plain style='position:fixed;left:0;top:300px;width:400px;height:100px;"
    "--default-contextmenu:show'>plain</div>"
    "<script type=module>import '/tolvy/runtime.js'; window.runtimeReady = true;</script></body></html>";

using seenItem = tests::SeenMenuItem;

// A menu shown at the top level (not a submenu), with the place of its window.
bool isRootMenu(GtkWidget* w) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
  if (child == nullptr || !GTK_IS_MENU(child)) return false;
  GtkWidget* attached = gtk_menu_get_attach_widget(GTK_MENU(child));
  return attached == nullptr || !GTK_IS_MENU_ITEM(attached);
}

std::optional<std::vector<seenItem>> shownMenu() {
  return tests::WhenShown<std::vector<seenItem>>(isRootMenu, [](GtkWidget* w) {
    return tests::ReadMenu(gtk_bin_get_child(GTK_BIN(w)));
  });
}

bool menuGone() {
  return Driver::WaitFor([] { return Driver::OnMain([] { return tests::MappedToplevel(isRootMenu) == nullptr; }); });
}

class EngineContextMenus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tests::StartPrivateDisplay(true); }

  void SetUp() override {
    engine_ = std::make_unique<EngineApp>(std::map<std::string, tests::Asset>{{"/", {"text/html", kPage}}});
    App* app = engine_->App();
    auto menu = app->ContextMenu.New();
    auto record = [this](const std::string& name) {
      return [this, name](const Context& ctx) {
        std::lock_guard lock(mu_);
        clicks_.push_back(name + ":" + ctx.ContextMenuData());
      };
    };
    menu->Add("Cut")->SetAccelerator("CmdOrCtrl+X")->OnClick(record("Cut"));
    menu->AddSeparator();
    menu->AddCheckbox("Show Hidden", true)->OnClick(record("Show Hidden"));
    menu->Add("Unavailable")->SetEnabled(false);
    menu->AddSubmenu("More")->Add("Deeper")->OnClick(record("Deeper"));
    app->ContextMenu.Add("editor", menu);
  }

  std::vector<std::string> clicks() {
    std::lock_guard lock(mu_);
    return clicks_;
  }

  // Where the page's point is on the screen.
  tests::RootPoint onScreen(int x, int y) {
    const tests::RootPoint page = Driver::OnMain([&] { return tests::PageOrigin(engine_->Page().number); });
    return {page.x + x, page.y + y};
  }

  void rightClick(int x, int y) {
    const tests::RootPoint p = onScreen(x, y);
    tests::ClickAt(p.x, p.y, 3);
  }

  std::unique_ptr<EngineApp> engine_;
  std::mutex mu_;
  std::vector<std::string> clicks_;
};

TEST_F(EngineContextMenus, TheApplicationsMenuPopsUpAtTheClickAndRunsTheChosenItemOnce) {
  engine_->Run([&](toolkit::WebView& view) {
    ASSERT_TRUE(Driver::WaitForPage(view, "window.runtimeReady === true", kStart));
    // The window is where the display put it, and has the keyboard.
    ASSERT_TRUE(tests::WaitForDisplayFocus(*engine_));
    const int depth = tests::MainDepth();
    rightClick(40, 50);
    std::optional<std::vector<seenItem>> menu = shownMenu();
    ASSERT_TRUE(menu);
    const std::vector<seenItem> want = {
        {"Cut", true, false, "<Primary>x", {}, {}},
        {"-", false, false, "", {}, {}},
        {"Show Hidden", true, true, "", {}, {}},
        {"Unavailable", false, false, "", {}, {}},
        {"More", true, false, "", {"Deeper"}, {}},
    };
    EXPECT_EQ(*menu, want);
    // The engine's own menu does not show beside it; the session is one loop nested in the main loop.
    EXPECT_EQ(Driver::OnMain([] {
      int menus = 0;
      tests::MappedToplevel([&](GtkWidget* w) { menus += isRootMenu(w); return false; });
      return menus;
    }), 1);
    EXPECT_EQ(tests::MainDepth(), depth + 1);
    // Opens where the click was.
    const tests::RootPoint click = onScreen(40, 50);
    EXPECT_NEAR(menu->front().centre.y, click.y, 40);
    tests::ClickAt(menu->front().centre.x, menu->front().centre.y);
    ASSERT_TRUE(Driver::WaitFor([&] { return !clicks().empty(); }));
    EXPECT_TRUE(menuGone());
    EXPECT_EQ(tests::MainDepth(), depth);
    EXPECT_EQ(clicks(), std::vector<std::string>{"Cut:row-7"});

    // Dismissed with Escape, nothing runs.
    rightClick(60, 60);
    ASSERT_TRUE(shownMenu());
    EXPECT_EQ(tests::MainDepth(), depth + 1);
    tests::PressKeys("Escape");
    EXPECT_TRUE(menuGone());
    ASSERT_TRUE(Driver::WaitFor([&] { return tests::MainDepth() == depth; }));
    EXPECT_EQ(clicks().size(), 1u);
  });
}

TEST_F(EngineContextMenus, ASecondRightClickReplacesTheMenuAndPlainTextKeepsTheEnginesMenu) {
  engine_->Run([&](toolkit::WebView& view) {
    ASSERT_TRUE(Driver::WaitForPage(view, "window.runtimeReady === true", kStart));
    // The window is where the display put it, and has the keyboard.
    ASSERT_TRUE(tests::WaitForDisplayFocus(*engine_));
    const int depth = tests::MainDepth();
    rightClick(40, 50);
    std::optional<std::vector<seenItem>> first = shownMenu();
    ASSERT_TRUE(first);
    rightClick(300, 150);
    // The menu opens again at the second click, in the same one nested loop.
    ASSERT_TRUE(Driver::WaitFor([&] {
      auto menu = shownMenu();
      return menu && menu->front().label == "Cut" && menu->front().centre.x > first->front().centre.x + 100;
    }));
    EXPECT_EQ(tests::MainDepth(), depth + 1);
    std::optional<std::vector<seenItem>> second = shownMenu();
    ASSERT_TRUE(second);
    // Into the submenu and its item, by the keyboard.
    tests::ClickAt(second->back().centre.x, second->back().centre.y);
    ASSERT_TRUE(tests::WhenShown<bool>([](GtkWidget* w) {
      GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
      return child != nullptr && GTK_IS_MENU(child) && !isRootMenu(w);
    }, [](GtkWidget*) { return true; }));
    tests::PressKeys("Right");
    tests::PressKeys("Return");
    ASSERT_TRUE(Driver::WaitFor([&] { return !clicks().empty(); }));
    EXPECT_TRUE(menuGone());
    EXPECT_EQ(tests::MainDepth(), depth);
    EXPECT_EQ(clicks(), std::vector<std::string>{"Deeper:row-7"});

    // Where the page asks for the engine's menu, the engine's shows and the application opens none.
    rightClick(40, 350);
    std::optional<std::vector<seenItem>> engineMenu = shownMenu();
    ASSERT_TRUE(engineMenu);
    EXPECT_NE(engineMenu->front().label, "Cut");
    EXPECT_EQ(tests::MainDepth(), depth);
    tests::PressKeys("Escape");
    EXPECT_TRUE(menuGone());
  });
}

}  // namespace
}  // namespace tolvy::application

// The system tray realised as a native status item: press rules, menus opened natively, labels, icons,
// visibility, destruction and the placement of an attached window, seen and driven through the Driver.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "tests/support/recording_window.hpp"
#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/menus/menu.hpp"
#include "tolvy/application/tray/system_tray.hpp"
#include "tolvy/application/tray/system_tray_darwin_native.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/driver/driver.hpp"
#include "tolvy/toolkit/status_bar.hpp"

namespace tolvy::application {
namespace {

using tests::RecordingPlatform;
using tests::RunAppWith;
using tests::TextLog;
using toolkit::Driver;

const std::vector<uint8_t> kPNG = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0};

// A recording window whose native handle is a window of the desktop.
class NativeHostWindow final : public tests::RecordingWindow {
 public:
  NativeHostWindow(WebviewWindow& parent, void* native) : RecordingWindow(parent), native_(native) {}
  void* nativeWindow() override { return native_; }

 private:
  void* const native_;
};

std::vector<Driver::StatusItemState> items() { return Driver::StatusItems(); }

bool waitForItems(size_t n) {
  return Driver::WaitFor([n] { return items().size() == n; });
}

TEST(MacosSystemTrayScenario, ARightPressWithAMenuAndNoHandlerHidesTheWindowAndOpensTheMenu) {
  App* app = New({});
  RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    auto window = app->Window.New();
    ASSERT_TRUE(Driver::WaitFor([&] { return window->IsVisible(); }));
    auto tray = app->SystemTray.New();  // runs at once: no menu and no window yet, so no default handlers
    tray->AttachWindow(window);
    auto menu = app->NewMenu();
    std::atomic<int> picked{0};
    menu->Add("Pick")->OnClick([&](const Context&) { ++picked; });
    tray->SetMenu(menu);
    ASSERT_TRUE(waitForItems(1));

    Driver::ClickStatusItem(0, true);
    ASSERT_TRUE(Driver::WaitForOpenMenu());
    EXPECT_FALSE(window->IsVisible());
    EXPECT_TRUE(items()[0].hasMenu);
    EXPECT_TRUE(Driver::ChooseFromOpenMenu({"Pick"}));
    ASSERT_TRUE(Driver::WaitFor([&] { return picked == 1; }));
    // The closed menu is detached, so the next press reaches the action: the window toggles back.
    ASSERT_TRUE(Driver::WaitFor([] { return !items()[0].hasMenu; }));
    Driver::ClickStatusItem(0);
    ASSERT_TRUE(Driver::WaitFor([&] { return window->IsVisible(); }));
    EXPECT_TRUE(Driver::OpenMenus().empty());
  });
}

TEST(MacosSystemTrayScenario, HandlersRunWithoutAMenuAndALeftPressWithoutOneOpensTheMenu) {
  App* app = New({});
  auto menu = app->NewMenu();
  menu->Add("Item");
  std::atomic<int> clicks{0};
  RunAppWith(app, [&] {
    // Made one after the other while running, so their items line up in this order.
    auto handled = app->SystemTray.New();
    handled->SetMenu(menu)->OnClick([&] { ++clicks; })->OnRightClick([&] { handled->ShowMenu(); });
    ASSERT_TRUE(waitForItems(1));
    auto bare = app->SystemTray.New();
    bare->SetMenu(menu);
    ASSERT_TRUE(waitForItems(2));
    EXPECT_EQ(items()[0].sendActionOn, toolkit::kLeftMouseDownMask | toolkit::kRightMouseDownMask);
    Driver::ClickStatusItem(0);
    ASSERT_TRUE(Driver::WaitFor([&] { return clicks == 1; }));
    EXPECT_TRUE(Driver::OpenMenus().empty());

    // The right-click handler opens the menu through the tray.
    Driver::ClickStatusItem(0, true);
    ASSERT_TRUE(Driver::WaitForOpenMenu());
    EXPECT_TRUE(Driver::DismissOpenMenu());
    ASSERT_TRUE(Driver::WaitFor([] { return Driver::OpenMenus().empty() && !items()[0].hasMenu; }));

    // Neither a handler nor a window: the left press opens the menu natively.
    Driver::ClickStatusItem(1);
    ASSERT_TRUE(Driver::WaitForOpenMenu());
    EXPECT_TRUE(items()[1].hasMenu);
    EXPECT_TRUE(Driver::DismissOpenMenu());
    EXPECT_EQ(clicks, 1);
  });
}

// A menu taken away no longer opens: the next left press follows the rules of a tray without one.
TEST(MacosSystemTrayScenario, ARemovedMenuNoLongerOpens) {
  App* app = New({});
  auto old = app->NewMenu();
  old->Add("Old item");
  auto next = app->NewMenu();
  next->Add("New item");
  RunAppWith(app, [&] {
    auto tray = app->SystemTray.New();
    tray->SetMenu(old);
    ASSERT_TRUE(waitForItems(1));
    auto openTitle = [] {
      auto open = Driver::OpenMenus();
      return open.empty() || open[0].items.empty() ? std::string() : open[0].items[0].title;
    };
    Driver::ClickStatusItem(0);
    ASSERT_TRUE(Driver::WaitForOpenMenu());
    EXPECT_EQ(openTitle(), "Old item");
    EXPECT_TRUE(Driver::DismissOpenMenu());
    ASSERT_TRUE(Driver::WaitFor([] { return Driver::OpenMenus().empty(); }));

    tray->SetMenu(nullptr);
    Driver::ClickStatusItem(0);  // returns once handled, or while a menu it opened shows
    EXPECT_EQ(openTitle(), "");
    EXPECT_FALSE(items()[0].hasMenu);

    tray->SetMenu(next);
    Driver::ClickStatusItem(0);
    ASSERT_TRUE(Driver::WaitForOpenMenu());
    EXPECT_EQ(openTitle(), "New item");
    EXPECT_TRUE(Driver::DismissOpenMenu());
  });
}

TEST(MacosSystemTrayScenario, LabelsIconsVisibilityAndDestruction) {
  TextLog* log = TextLog::Make();
  App* app = New({.ErrorHandler = log->ErrorHandler()});
  RunAppWith(app, [&] {
    auto tray = app->SystemTray.New();
    tray->SetLabel("\x1b[31mRed\x1b[0m plain");
    ASSERT_TRUE(waitForItems(1));
    auto item = items()[0];
    ASSERT_TRUE(item.attributedTitle);
    ASSERT_EQ(item.attributedTitle->size(), 1u);
    EXPECT_EQ((*item.attributedTitle)[0].Text, "Red plain");
    EXPECT_FALSE((*item.attributedTitle)[0].Foreground);

    tray->SetLabel("plain");
    item = items()[0];
    EXPECT_EQ(item.title, "plain");
    EXPECT_FALSE(item.attributedTitle);

    SetSystemTrayLabelParser([](std::string_view) {
      return std::pair<std::vector<SystemTrayLabelPart>, base::Error>{
          {{"A", "#ff0000", ""}, {"B", "", "#00000080"}, {"C", "nonsense", ""}}, nullptr};
    });
    tray->SetLabel("\x1b[1mX");
    SetSystemTrayLabelParser(nullptr);
    auto runs = *items()[0].attributedTitle;
    ASSERT_EQ(runs.size(), 3u);
    ASSERT_TRUE(runs[0].Foreground);
    EXPECT_EQ(runs[0].Foreground->Red, 1.0);
    EXPECT_EQ(runs[0].Foreground->Alpha, 1.0);  // no alpha given: opaque
    ASSERT_TRUE(runs[1].Background);
    EXPECT_NEAR(runs[1].Background->Alpha, 0.5, 0.01);
    EXPECT_FALSE(runs[2].Foreground);  // a colour that yields no value is ignored

    // Native changes are queued: on the main thread they land after the call, in call order.
    auto seen = Driver::OnMain([&] {
      tray->SetLabel("first");
      tray->SetLabel("second");
      return toolkit::StatusBar::System().Items().at(0)->Button().Title;
    });
    EXPECT_EQ(seen, "plain");
    EXPECT_EQ(items()[0].title, "second");

    tray->SetIcon(kPNG);
    item = items()[0];
    EXPECT_EQ(item.imageFormat, "png");
    EXPECT_EQ(item.imageSize.Width, 22);
    EXPECT_EQ(item.imagePosition, NSImageLeading);
    EXPECT_FALSE(item.imageTemplate);
    tray->SetIconPosition(NSImageLeft);
    EXPECT_EQ(items()[0].imagePosition, NSImageLeading);  // waits for the next icon change
    tray->SetTemplateIcon(kPNG);
    EXPECT_EQ(items()[0].imagePosition, NSImageLeft);
    EXPECT_TRUE(items()[0].imageTemplate);

    tray->Hide();
    EXPECT_FALSE(items()[0].visible);
    tray->Show();
    EXPECT_TRUE(items()[0].visible);
    // The tool tip reaches the item (a tray on this desktop shows it).
    tray->SetTooltip("Busy");
    EXPECT_EQ(items()[0].toolTip, "Busy");

    tray->Destroy();
    EXPECT_TRUE(waitForItems(0));
    // A press that arrives for the destroyed tray finds nothing and says so.
    Driver::OnMain([] { systrayClickCallback(1, leftButtonDown); });
    EXPECT_TRUE(log->Has("system tray not found: 1"));
  });
}

TEST(MacosSystemTrayScenario, AnAttachedWindowIsPlacedUnderTheItemWithinTheScreen) {
  App* app = New({});
  RunAppWith(app, [&] {
    Driver::SetScreens({{.DisplayNumber = 1,
                         .LocalizedName = "Main",
                         .Frame = {0, 0, 1440, 900},
                         .VisibleFrame = {0, 0, 1440, 875},
                         .DeviceSize = {2880, 1800},
                         .BackingScaleFactor = 2}});
    const int number = Driver::OpenForeignWindow({0, 0, 400, 300}, toolkit::Window::Kind::Standard);
    void* native = Driver::OnMain([number] { return toolkit::Application::Shared().WindowWithNumber(number).get(); });
    app->Window.setPlatformWindowFactory(
        [native](WebviewWindow& w) { return std::make_shared<NativeHostWindow>(w, native); });
    auto window = app->Window.New();
    ASSERT_TRUE(Driver::WaitFor([&] { return window->NativeWindow() != nullptr; }));
    auto frame = [number] {
      return Driver::OnMain([number] { return toolkit::Application::Shared().WindowWithNumber(number)->Frame(); });
    };
    auto level = [number] {
      return Driver::OnMain([number] { return toolkit::Application::Shared().WindowWithNumber(number)->Level(); });
    };
    ASSERT_EQ(level(), 0);

    auto tray = app->SystemTray.New();
    tray->SetLabel("T");
    ASSERT_TRUE(waitForItems(1));
    struct Case {
      double itemX;
      double wantX;
    };
    const double itemWidth = items()[0].frame.Width;
    for (const Case& c : {Case{1400, 1040}, Case{10, 0}, Case{600, 600 + (itemWidth - 400) / 2}}) {
      SCOPED_TRACE(c.itemX);
      Driver::MoveStatusItem(0, c.itemX);
      EXPECT_FALSE(tray->PositionWindow(window, 10));
      EXPECT_EQ(frame().X, c.wantX);
      EXPECT_EQ(frame().Y + frame().Height, 875 - 20);  // offset 10 at scale 2
      EXPECT_EQ(frame().Width, 400);
      EXPECT_EQ(level(), 101);  // the status bar's level: above the other windows
    }

    auto nowhere = app->SystemTray.New();
    ASSERT_TRUE(waitForItems(2));
    auto err = nowhere->PositionWindow(nullptr, 0);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message(), "window native implementation unavailable");
  });
}

}  // namespace
}  // namespace tolvy::application

// Status-bar items of a running application on the recording tray: IDs, realisation before and during the
// run, setters after the run, the click rules with an attached window and a menu, and clean-up.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "tests/support/recording_tray.hpp"
#include "tests/support/recording_window.hpp"
#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/menus/menu.hpp"
#include "tolvy/application/tray/system_tray.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/base/mainthread.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::application {
namespace {

using tests::RecordingPlatform;
using tests::RecordingTrays;
using tests::RunAppWith;
using tests::TextLog;
using toolkit::Driver;

TEST(SystemTrayScenario, TraysRealiseAtTheRunOrAtOnceAndTakeIDsFromOne) {
  App* app = New({});
  auto trays = RecordingTrays::Install(*app);
  auto first = app->SystemTray.New();
  first->SetLabel("\x1b[31mRed\x1b[0m");
  first->SetTooltip("not handed over");
  first->SetDarkModeIcon({1, 2});
  first->SetTemplateIcon({7, 7, 7})->SetIconPosition(NSImageLeft);
  EXPECT_EQ(first->ID(), 1u);
  EXPECT_EQ(first->PositionWindow(nullptr, 0).Message(), "system tray not running");
  first->Show();  // nothing to show before the run
  EXPECT_EQ(trays->MadeFor(1), 0);

  RunAppWith(app, [&] {
    ASSERT_TRUE(Driver::WaitFor([&] { return trays->For(1) && trays->For(1)->State().created; }));
    auto platform = trays->For(1);
    tests::RecordedTrayState state = platform->State();
    EXPECT_EQ(state.label, "\x1b[31mRed\x1b[0m");
    EXPECT_EQ(state.shownText, "Red");
    EXPECT_EQ(state.icon, (std::vector<uint8_t>{7, 7, 7}));
    EXPECT_TRUE(state.templateIcon);
    EXPECT_EQ(state.iconPosition, NSImageLeft);
    EXPECT_EQ(state.tooltip, "");
    EXPECT_TRUE(state.darkModeIcon.empty());
    ASSERT_EQ(platform->CallsOf("run").size(), 1u);
    EXPECT_TRUE(platform->CallsOf("run")[0].onMainThread);

    // Made while running: realised before New returns, from a worker and from the main thread.
    auto second = app->SystemTray.New();
    EXPECT_EQ(second->ID(), 2u);
    ASSERT_NE(trays->For(2), nullptr);
    EXPECT_TRUE(trays->For(2)->State().created);

    // Destroy takes it out and destroys its platform object once; the ID is not given again.
    second->Destroy();
    second->Destroy();
    EXPECT_EQ(trays->For(2)->Count("destroy"), 1u);
    second->SetLabel("gone");
    second->Run();
    EXPECT_EQ(trays->For(2)->Count("setLabel"), 0u);
    EXPECT_EQ(trays->MadeFor(2), 1);
    auto third = Driver::OnMain([&] { return app->SystemTray.New(); });
    EXPECT_EQ(third->ID(), 3u);
    ASSERT_NE(trays->For(3), nullptr);
    EXPECT_TRUE(trays->For(3)->State().created);

    // A second run makes no second native item.
    first->Run();
    EXPECT_EQ(trays->MadeFor(1), 1);
  });
}

TEST(SystemTrayScenario, SettersAfterTheRunReachThePlatformOnTheMainThreadFromEitherThread) {
  App* app = New({});
  auto trays = RecordingTrays::Install(*app);
  auto tray = app->SystemTray.New();
  tray->SetLabel("before");
  RunAppWith(app, [&] {
    ASSERT_TRUE(Driver::WaitFor([&] { return trays->For(1) && trays->For(1)->State().created; }));
    auto platform = trays->For(1);
    auto menu = app->NewMenu();
    int k = 0;
    for (bool onMain : {true, false}) {
      ++k;
      auto apply = [&] {
        tray->SetLabel("a\x1b[31");
        tray->SetIcon({uint8_t(k)})->SetDarkModeIcon({1})->SetTemplateIcon({2})->SetMenu(menu)->SetIconPosition(
            NSImageBelow);
        tray->SetTooltip("tip");
        tray->Hide();
        tray->Show();
      };
      if (onMain) {
        Driver::OnMain(apply);
      } else {
        std::thread(apply).join();
      }
    }
    for (const char* op : {"setLabel", "setIcon", "setDarkModeIcon", "setTemplateIcon", "setMenu", "setIconPosition",
                           "setTooltip", "Hide", "Show"}) {
      std::vector<tests::TrayCall> calls = platform->CallsOf(op);
      ASSERT_EQ(calls.size(), 2u) << op;
      EXPECT_TRUE(calls[0].onMainThread && calls[1].onMainThread) << op;
    }
    tests::RecordedTrayState state = platform->State();
    // An escape without a closing "m" stays in the label whole.
    EXPECT_EQ(state.shownText, "a\x1b[31");
    EXPECT_EQ(state.tooltip, "tip");
    EXPECT_EQ(state.menu, menu);
    EXPECT_EQ(state.iconPosition, NSImageBelow);
    EXPECT_TRUE(state.visible);
    // The label given after the run is also the one Label returns.
    EXPECT_EQ(tray->Label(), "a\x1b[31");
  });
}

TEST(SystemTrayScenario, AnAttachedWindowWithoutHandlersTogglesOnLeftPresses) {
  App* app = New({});
  auto windows = RecordingPlatform::Install(*app);
  auto trays = RecordingTrays::Install(*app);
  auto window = app->Window.NewWithOptions({.Hidden = true});
  auto tray = app->SystemTray.New();
  tray->AttachWindow(window)->WindowOffset(12)->WindowDebounce(std::chrono::milliseconds(50));
  EXPECT_EQ(tray->attachedWindow().Debounce, std::chrono::milliseconds(50));
  RunAppWith(app, [&] {
    ASSERT_TRUE(Driver::WaitFor([&] { return trays->For(1) && trays->For(1)->State().created; }));
    ASSERT_TRUE(Driver::WaitFor([&] { return windows->For(window->ID()) && windows->For(window->ID())->Count("run") == 1; }));
    auto platform = trays->For(1);
    auto native = windows->For(window->ID());
    // A failed placement leaves the window to show where it is.
    platform->FailPositionWindow(base::NewError("no screen"));

    platform->Press(TrayButton::Left);
    ASSERT_EQ(platform->CallsOf("positionWindow").size(), 1u);
    EXPECT_EQ(platform->CallsOf("positionWindow")[0].args, std::to_string(window->ID()) + ",12");
    EXPECT_TRUE(platform->CallsOf("positionWindow")[0].onMainThread);
    EXPECT_TRUE(native->State().visible);
    EXPECT_TRUE(native->State().focused);
    EXPECT_TRUE(tray->attachedWindow().hasBeenShown);

    platform->Press(TrayButton::Left);
    EXPECT_FALSE(native->State().visible);
    EXPECT_EQ(platform->Count("positionWindow"), 1u);

    // No menu: the right button falls back to the toggle; other buttons do nothing.
    platform->Press(TrayButton::Right);
    EXPECT_TRUE(native->State().visible);
    platform->Press(TrayButton::Other);
    EXPECT_TRUE(native->State().visible);
    EXPECT_EQ(platform->Count("openMenu"), 0u);

    // From a worker, outside any click.
    tray->HideWindow();
    EXPECT_FALSE(native->State().visible);
    tray->ShowWindow();
    EXPECT_TRUE(native->State().visible);
    EXPECT_EQ(platform->Count("positionWindow"), 3u);
  });
}

TEST(SystemTrayScenario, RightPressesFollowTheMenuGivenBeforeOrAfterTheRun) {
  App* app = New({});
  auto windows = RecordingPlatform::Install(*app);
  auto trays = RecordingTrays::Install(*app);
  auto window = app->Window.NewWithOptions({.Hidden = true});
  auto menu = app->NewMenu();
  menu->Add("Quit");
  // Window and menu before the run: the right button opens the menu and leaves the window.
  auto early = app->SystemTray.New();
  early->AttachWindow(window)->SetMenu(menu);
  // Window before, menu after the run: no right-click handler, so the window hides and the menu opens.
  auto late = app->SystemTray.New();
  late->AttachWindow(window);
  // A handler of the application's own wins over every default; a menu alone opens on the left button.
  std::atomic<int> rightClicks{0};
  std::atomic<bool> handlerOnMain{false};
  auto own = app->SystemTray.New();
  own->SetMenu(menu)->OnRightClick([&] {
    handlerOnMain = base::IsMainThread();
    ++rightClicks;
  });
  RunAppWith(app, [&] {
    ASSERT_TRUE(Driver::WaitFor([&] {
      for (uint64_t id : {1, 2, 3}) {
        if (!trays->For(id) || !trays->For(id)->State().created) return false;
      }
      return windows->For(window->ID()) && windows->For(window->ID())->Count("run") == 1;
    }));
    auto native = windows->For(window->ID());
    window->Show();
    ASSERT_TRUE(native->State().visible);

    trays->For(1)->Press(TrayButton::Right);
    EXPECT_EQ(trays->For(1)->Count("openMenu"), 1u);
    EXPECT_TRUE(native->State().visible);

    late->SetMenu(menu);
    trays->For(2)->Press(TrayButton::Right);
    EXPECT_FALSE(native->State().visible);
    EXPECT_EQ(trays->For(2)->Count("openMenu"), 1u);
    // The late menu is recorded, so the menu operations open it.
    late->OpenMenu();
    late->ShowMenu();
    EXPECT_EQ(trays->For(2)->Count("openMenu"), 3u);

    trays->For(3)->Press(TrayButton::Right);
    EXPECT_EQ(rightClicks, 1);
    EXPECT_TRUE(handlerOnMain);
    EXPECT_EQ(trays->For(3)->Count("openMenu"), 0u);
    trays->For(3)->Press(TrayButton::Left);
    EXPECT_EQ(trays->For(3)->Count("openMenu"), 1u);
  });
}

TEST(SystemTrayScenarioDeathTest, CleanUpDestroysEveryTrayLeftOnce) {
  EXPECT_EXIT(
      {
        static std::shared_ptr<RecordingTrays> trays;
        App* app = New({.PostShutdown = [] {
          std::fprintf(stderr, "destroyed %zu %zu %zu\n", trays->For(1)->Count("destroy"),
                       trays->For(2)->Count("destroy"), trays->For(3)->Count("destroy"));
        }});
        trays = RecordingTrays::Install(*app);
        app->SystemTray.New();
        auto second = app->SystemTray.New();
        std::thread([app, second] {
          Driver::WaitFor([] {
            return trays->For(1) && trays->For(1)->State().created && trays->For(2) && trays->For(2)->State().created;
          });
          second->Destroy();
          app->SystemTray.New();
          Driver::RequestQuit();
        }).detach();
        app->Run();
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "destroyed 1 1 1");
}

}  // namespace
}  // namespace tolvy::application

// Menus of a running application realised on the recording platform menu: item IDs, the click road from
// the native item to the callback, check marks, radio groups, clones, clearing and panics.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "tests/support/recording_menu.hpp"
#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/menus/menu.hpp"
#include "tolvy/base/mainthread.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::application {
namespace {

using tests::RecordingMenus;
using tests::RunAppWith;
using tests::TextLog;
using toolkit::Driver;

// Separators take an ID as well, so IDs run 1, 2, 3 in the order items were added, and the
// separator's ID 2 is read back through ItemAt(1), the second position.
TEST(MenuScenario, ItemsTakeIDsFromOneAndAClickOnASeparatorOrAClearedItemWarns) {
  TextLog* log = TextLog::Make();
  // Warnings and errors go to the text log, so later steps can wait for a specific message with
  // log->Has instead of sleeping.
  App* app = New({.WarningHandler = log->WarningHandler(), .ErrorHandler = log->ErrorHandler()});
  // Installed before the run, so the menus the run realises are recorded and can be looked up with
  // For.
  auto menus = RecordingMenus::Install(*app);
  auto menu = app->NewMenu();
  auto first = menu->Add("First");
  menu->AddSeparator();
  auto third = menu->Add("Third");
  EXPECT_EQ(first->id(), 1u);
  EXPECT_EQ(menu->ItemAt(1)->id(), 2u);
  EXPECT_EQ(third->id(), 3u);
  // Atomics, because the callback runs on a task of its own and not on the test body's thread.
  std::atomic<int> clicks{0};
  // Starts true, so the check after the click passes only if the callback itself recorded that it
  // ran off the main thread.
  std::atomic<bool> clickedOnMain{true};
  first->OnClick([&](const Context& ctx) {
    EXPECT_EQ(ctx.ClickedMenuItem(), first);
    EXPECT_FALSE(ctx.IsChecked());
    EXPECT_EQ(ctx.ContextMenuData(), "");
    // Stored rather than asserted here, so the main-thread check is made by the test body after
    // the wait.
    clickedOnMain = base::IsMainThread();
    ++clicks;
  });

  // Before the run Update makes nothing, and setters only record.
  menu->Update();
  // A label set before the run stays on the model item, and the first build carries it to the
  // platform item.
  first->SetLabel("First!");
  EXPECT_EQ(menus->Made(), 0);
  EXPECT_EQ(menu->impl(), nullptr);
  EXPECT_EQ(first->impl(), nullptr);

  RunAppWith(app, [&] {
    menu->Update();
    auto platform = menus->For(*menu);
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(platform->Builds(), 1);
    // Update is called from the run body, yet the recording menu shows the build itself happened
    // on the main thread.
    EXPECT_TRUE(platform->BuiltOnMainThread());
    ASSERT_EQ(platform->Items().size(), 3u);  // one platform item per model item, separators too
    EXPECT_EQ(platform->Item(1)->Label(), "First!");

    // ID 2 is the separator, which has no callback, so the click only logs a warning. Waiting for
    // that warning before choosing item 1 keeps the two clicks in order.
    RecordingMenus::Choose(2);
    ASSERT_TRUE(Driver::WaitFor([&] { return log->Has("MenuItem #2 not found"); }));
    RecordingMenus::Choose(1);
    ASSERT_TRUE(Driver::WaitFor([&] { return clicks == 1; }));
    EXPECT_FALSE(clickedOnMain);  // the callback runs on a task of its own

    // Once realised, setters reach the platform item.
    first->SetLabel("Renamed")->SetEnabled(false);
    EXPECT_EQ(platform->Item(1)->Label(), "Renamed");
    EXPECT_TRUE(platform->Item(1)->Disabled());
    // An invalid accelerator is reported and leaves the item as it was.
    first->SetAccelerator("CmdOrCtrl+1");
    first->SetAccelerator("Foo+1");
    EXPECT_TRUE(log->Has("invalid accelerator: 'Foo' is not a valid modifier"));
    EXPECT_EQ(first->GetAccelerator(), "Cmd+1");
    EXPECT_EQ(platform->Item(1)->Accelerator(), "Cmd+1");
    EXPECT_EQ(platform->Item(1)->Count("setAccelerator"), 1u);

    // A rebuild makes new platform items and releases the previous build's (the count of platform menus
    // includes the application menu the run realised).
    const int made = menus->Made();
    menu->Update();
    EXPECT_EQ(platform->Builds(), 2);
    EXPECT_EQ(menus->Made(), made);
    EXPECT_EQ(platform->AliveFromEarlierBuilds(), 0u);
    // After the rebuild the model item points at the new build's platform item at the same ID.
    EXPECT_EQ(first->impl(), platform->Item(1));

    // Cleared items are no longer found by their clicks, though their platform items remain.
    menu->Clear();
    RecordingMenus::Choose(3);
    ASSERT_TRUE(Driver::WaitFor([&] { return log->Has("MenuItem #3 not found"); }));
    RecordingMenus::Choose(1);
    ASSERT_TRUE(Driver::WaitFor([&] { return log->Has("MenuItem #1 not found"); }));
    EXPECT_EQ(clicks, 1);
  });
}

// For a checkbox starting checked, the first click moves both model and platform to false before
// the callback reads them, giving (false, false). The second click gives (true, true).
TEST(MenuScenario, ACheckboxClickUpdatesModelAndPlatformBeforeTheCallback) {
  App* app = New({});
  auto menus = RecordingMenus::Install(*app);
  auto menu = app->NewMenu();
  auto box = menu->AddCheckbox("Wrap", true);
  std::mutex mu;
  std::vector<std::pair<bool, bool>> seen;  // IsChecked, the platform item's check mark
  RunAppWith(app, [&] {
    menu->Update();
    auto platform = menus->For(*menu);
    ASSERT_NE(platform, nullptr);
    // The platform item is found by the model item's ID, the same ID a click carries.
    auto native = platform->Item(box->id());
    ASSERT_NE(native, nullptr);
    EXPECT_TRUE(native->Checked());
    // Registered after the menu was realised and still reached by clicks.
    box->OnClick([&](const Context& ctx) {
      std::lock_guard lock(mu);
      seen.emplace_back(ctx.IsChecked(), native->Checked());
    });
    RecordingMenus::Choose(box->id());
    ASSERT_TRUE(Driver::WaitFor([&] {
      std::lock_guard lock(mu);
      return seen.size() == 1;
    }));
    RecordingMenus::Choose(box->id());
    ASSERT_TRUE(Driver::WaitFor([&] {
      std::lock_guard lock(mu);
      return seen.size() == 2;
    }));
    std::lock_guard lock(mu);
    EXPECT_EQ(seen[0], (std::pair<bool, bool>{false, false}));
    EXPECT_EQ(seen[1], (std::pair<bool, bool>{true, true}));
    EXPECT_TRUE(box->Checked());
  });
}

// The separator splits the radios into the groups {A, B} and {C}. Choosing B unchecks A only, and
// C's platform item gets no setChecked call at all.
TEST(MenuScenario, ARadioClickUnchecksItsGroupOnly) {
  App* app = New({});
  auto menus = RecordingMenus::Install(*app);
  auto menu = app->NewMenu();
  auto a = menu->AddRadio("A", true);
  auto b = menu->AddRadio("B", false);
  menu->AddSeparator();
  auto c = menu->AddRadio("C", true);
  std::atomic<int> checkedInCallback{-1};
  // -1 means "not called yet"; otherwise it holds 1 or 0 for what the callback saw as IsChecked.
  b->OnClick([&](const Context& ctx) { checkedInCallback = ctx.IsChecked() ? 1 : 0; });
  RunAppWith(app, [&] {
    menu->Update();
    auto platform = menus->For(*menu);
    ASSERT_NE(platform, nullptr);
    RecordingMenus::Choose(b->id());
    ASSERT_TRUE(Driver::WaitFor([&] { return checkedInCallback != -1; }));
    EXPECT_EQ(checkedInCallback, 1);
    EXPECT_FALSE(a->Checked());
    EXPECT_TRUE(b->Checked());
    EXPECT_TRUE(c->Checked());
    EXPECT_FALSE(platform->Item(a->id())->Checked());
    EXPECT_TRUE(platform->Item(b->id())->Checked());
    EXPECT_EQ(platform->Item(c->id())->Count("setChecked"), 0u);
  });
}

// The clone's platform item carries the original's ID, so choosing it toggles the original
// checkbox while the clone's own check state stays false.
TEST(MenuScenario, AClonesClickTogglesTheOriginal) {
  App* app = New({});
  auto menus = RecordingMenus::Install(*app);
  auto menu = app->NewMenu();
  auto box = menu->AddCheckbox("Box", false);
  auto other = app->NewMenu();
  auto clone = box->Clone();
  other->appendItem(clone);
  RunAppWith(app, [&] {
    other->Update();
    auto platform = menus->For(*other);
    ASSERT_NE(platform, nullptr);
    ASSERT_EQ(platform->Items().size(), 1u);
    // The ID is taken from the platform item, since the clone is reached only through the other
    // menu.
    RecordingMenus::Choose(platform->Items()[0]->ItemID());
    ASSERT_TRUE(Driver::WaitFor([&] { return box->Checked(); }));
    EXPECT_FALSE(clone->Checked());
  });
}

// A clone holds its original's ID beside it: destroying or clearing away either one leaves the clicks of
// the other reaching their callback.
TEST(MenuScenario, DestroyingAClonesOrItsOriginalLeavesTheOtherClickable) {
  TextLog* log = TextLog::Make();
  App* app = New({.WarningHandler = log->WarningHandler()});
  auto menu = app->NewMenu();
  std::mutex mu;
  std::vector<MenuItem::Ptr> clicked;
  auto item = menu->Add("Item")->OnClick([&](const Context& ctx) {
    std::lock_guard lock(mu);
    clicked.push_back(ctx.ClickedMenuItem());
  });
  // Both helpers take the lock because the callback appends from another thread.
  auto clicks = [&] {
    std::lock_guard lock(mu);
    return clicked.size();
  };
  auto lastClicked = [&] {
    std::lock_guard lock(mu);
    return clicked.back();
  };
  RunAppWith(app, [&] {
    // A destroyed clone and a cleared clone each leave the original's click lookup intact, so the
    // next click still reaches the original.
    item->Clone()->Destroy();
    auto holder = app->NewMenu();
    holder->appendItem(item->Clone());
    holder->Clear();
    RecordingMenus::Choose(item->id());
    ASSERT_TRUE(Driver::WaitFor([&] { return clicks() == 1; }));
    EXPECT_EQ(lastClicked(), item);

    // The original goes: the clone's clicks now reach the clone's callback.
    auto clone = item->Clone();
    item->Destroy();
    RecordingMenus::Choose(item->id());
    ASSERT_TRUE(Driver::WaitFor([&] { return clicks() == 2; }));
    EXPECT_EQ(lastClicked(), clone);

    // With both gone the ID only logs a warning, and the count stays at 2.
    clone->Destroy();
    RecordingMenus::Choose(item->id());
    ASSERT_TRUE(Driver::WaitFor([&] { return log->Has("MenuItem #" + std::to_string(item->id()) + " not found"); }));
    EXPECT_EQ(clicks(), 2u);
  });
}

// An exception thrown from a click callback is caught and handed to the PanicHandler, whose
// details carry the exception's message.
TEST(MenuScenario, APanickingCallbackReachesThePanicHandler) {
  std::atomic<int> panics{0};
  std::mutex mu;
  std::string message;
  App* app = New({.PanicHandler = [&](const PanicDetails& d) {
    std::lock_guard lock(mu);
    message = d.Error.Message();
    ++panics;
  }});
  auto menu = app->NewMenu();
  auto item = menu->Add("Boom");
  item->OnClick([](const Context&) { throw std::runtime_error("menu boom"); });
  RunAppWith(app, [&] {
    RecordingMenus::Choose(item->id());
    ASSERT_TRUE(Driver::WaitFor([&] { return panics == 1; }));
    std::lock_guard lock(mu);
    EXPECT_NE(message.find("menu boom"), std::string::npos) << message;
  });
}

TEST(MenuScenario, TheApplicationMenuIsKeptAndHandedOver) {
  App* app = New({});
  // No application menu is kept until one is set.
  EXPECT_EQ(app->Menu.GetApplicationMenu(), nullptr);
  auto menu = app->Menu.New();
  app->Menu.SetApplicationMenu(menu);
  EXPECT_EQ(app->Menu.GetApplicationMenu(), menu);
  RunAppWith(app, [&] {
    auto other = app->NewMenu();
    // Set replaces the application menu while the application runs, and GetApplicationMenu
    // reflects it at once.
    app->Menu.Set(other);
    EXPECT_EQ(app->Menu.GetApplicationMenu(), other);
    // The about box runs modally on the main thread until the user closes it.
    std::thread about([&] { app->Menu.ShowAbout(); });
    EXPECT_TRUE(Driver::WaitForAlert());
    auto alerts = Driver::Alerts();
    EXPECT_EQ(alerts.size(), 1u);
    if (!alerts.empty()) {
      EXPECT_EQ(alerts[0].messageText, app->Config().Name);
      EXPECT_EQ(alerts[0].informativeText, app->Config().Description);
      EXPECT_EQ(alerts[0].buttons, std::vector<std::string>{"OK"});
    }
    EXPECT_TRUE(Driver::PressAlertReturn());
    about.join();
  });
}

// Clicks on the main thread race setters, Update and Clear from workers; every field is guarded.
TEST(MenuScenario, ClicksRaceSettersAndRebuilds) {
  App* app = New({});
  auto menus = RecordingMenus::Install(*app);
  auto menu = app->NewMenu();
  auto box = menu->AddCheckbox("Box", false);
  auto a = menu->AddRadio("A", true);
  auto b = menu->AddRadio("B", false);
  std::atomic<int> calls{0};
  for (const auto& item : {box, a, b}) item->OnClick([&](const Context&) { ++calls; });
  // Each round makes three clicks, so 200 rounds must produce 600 callback calls.
  constexpr int kRounds = 200;
  RunAppWith(app, [&] {
    menu->Update();
    std::thread setter([&] {
      for (int i = 0; i < kRounds; ++i) {
        box->SetLabel("Box " + std::to_string(i))->SetChecked(i % 2 == 0)->SetTooltip("t");
        a->SetAccelerator(i % 2 == 0 ? "cmd+a" : "cmd+shift+a");
        b->SetChecked(true);
        // Rounds 0, 50, 100 and 150 rebuild the menu while clicks are in flight.
        if (i % 50 == 0) menu->Update();
      }
    });
    for (int i = 0; i < kRounds; ++i) {
      for (const auto& item : {box, a, b}) RecordingMenus::Choose(item->id());
    }
    setter.join();
    // Every click reaches its callback despite the concurrent setters and rebuilds.
    ASSERT_TRUE(Driver::WaitFor([&] { return calls == 3 * kRounds; }));
    EXPECT_TRUE(menus->For(*menu)->BuiltOnMainThread());
  });
}

}  // namespace
}  // namespace tolvy::application

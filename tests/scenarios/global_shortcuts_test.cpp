// System-wide shortcuts of a whole application on the toolkit's hot keys: pending registrations handed to
// the system at the run, presses while another application has the keyboard, the failure texts, and the
// removal at shutdown.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/desktop/global_shortcut_manager.hpp"
#include "tolvy/base/mainthread.hpp"
#include "tolvy/base/panic.hpp"
#include "tolvy/toolkit/driver/driver.hpp"
#include "tolvy/toolkit/hot_keys.hpp"

namespace tolvy::application {
namespace {

using tests::RunAppWith;
using tests::TextLog;
using toolkit::Driver;

constexpr uint32_t kSignature = toolkit::FourCharCode("TVgs");
constexpr uint32_t kCmd = 0x100, kShift = 0x200, kOption = 0x800, kControl = 0x1000;

// Counts the presses that reached a callback and whether any ran on the main thread.
struct Presses {
  std::atomic<int> count{0};
  std::atomic<bool> onMain{false};
  std::function<void()> Callback() {
    return [this] {
      if (base::IsMainThread()) onMain = true;
      ++count;
    };
  }
};

TEST(GlobalShortcutScenario, PendingShortcutsReachTheSystemAtTheRunAndPressesRunOffTheMainThread) {
  TextLog* log = TextLog::Make();
  std::mutex panicsLock;
  std::vector<std::string> panics;
  Options options;
  options.ErrorHandler = log->ErrorHandler();
  options.PanicHandler = [&](const PanicDetails& d) {
    std::lock_guard lock(panicsLock);
    panics.push_back(d.Error.Message());
  };
  App* app = New(std::move(options));
  GlobalShortcutManager& shortcuts = app->GlobalShortcut;
  Presses k;
  ASSERT_FALSE(shortcuts.Register("CmdOrCtrl+Shift+k", k.Callback()));
  EXPECT_TRUE(shortcuts.IsRegistered("cmd+shift+K"));
  EXPECT_FALSE(shortcuts.IsRegistered("Cmd+K"));
  EXPECT_FALSE(shortcuts.IsRegistered("Bogus+K"));

  struct Failure {
    const char* text;
    bool withCallback;
    const char* want;
  };
  const Failure failures[] = {
      {"Shift+CmdOrCtrl+K", true, "global shortcut \"Cmd+Shift+K\" is already registered"},
      {"Cmd+L", false, "global shortcut callback must not be nil"},
      {"Foo+K", true, "invalid global shortcut \"Foo+K\": 'Foo' is not a valid modifier"},
  };
  for (const auto& f : failures) {
    base::Error err = shortcuts.Register(f.text, f.withCallback ? k.Callback() : nullptr);
    EXPECT_EQ(err.Message(), f.want) << f.text;
  }
  EXPECT_EQ(shortcuts.Unregister("Cmd+J").Message(), "global shortcut \"Cmd+J\" is not registered");
  EXPECT_EQ(shortcuts.Unregister("Cmd+").Message(), "invalid global shortcut \"Cmd+\": '' is not a valid key");

  ASSERT_FALSE(shortcuts.Register("CmdOrCtrl+F21", k.Callback()));                            // ID 1
  ASSERT_FALSE(shortcuts.Register("Alt+P", k.Callback()));                                     // ID 2
  ASSERT_FALSE(shortcuts.Register("Ctrl+Shift+P", [] { base::Panic("shortcut exploded"); }));  // ID 3
  ASSERT_FALSE(shortcuts.Unregister("alt+p"));
  EXPECT_EQ(shortcuts.GetAll(), (std::vector<std::string>{"Cmd+F21", "Cmd+Shift+K", "Ctrl+Shift+P"}));
  // Nothing reaches the system before the run.
  EXPECT_TRUE(Driver::RegisteredHotKeys().empty());
  EXPECT_TRUE(Driver::ApplicationEventHandlers().empty());

  RunAppWith(app, [&] {
    ASSERT_TRUE(Driver::WaitFor([&] { return log->Size() == 1; }));
    EXPECT_EQ(log->Texts()[0],
              "failed to register global shortcut \"Cmd+F21\": key \"f21\" is not supported as a global shortcut on "
              "macOS");
    EXPECT_EQ(shortcuts.GetAll(), (std::vector<std::string>{"Cmd+Shift+K", "Ctrl+Shift+P"}));
    std::vector<toolkit::RegisteredHotKey> held = Driver::RegisteredHotKeys();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0].keyCode, 40u);
    EXPECT_EQ(held[0].modifiers, 0x300u);
    EXPECT_EQ(held[0].signature, kSignature);
    EXPECT_EQ(held[0].id, 0u);
    EXPECT_TRUE(held[0].onApplicationTarget);
    EXPECT_EQ(held[1].keyCode, 35u);
    EXPECT_EQ(held[1].modifiers, kControl | kShift);
    EXPECT_EQ(held[1].id, 3u);
    // One handler, for hot-key presses only.
    std::vector<std::vector<toolkit::EventTypeSpec>> handlers = Driver::ApplicationEventHandlers();
    ASSERT_EQ(handlers.size(), 1u);
    ASSERT_EQ(handlers[0].size(), 1u);
    EXPECT_EQ(handlers[0][0].eventClass, toolkit::FourCharCode("keyb"));
    EXPECT_EQ(handlers[0][0].eventKind, 5u);

    ASSERT_TRUE(Driver::PressHotKey(40, kCmd | kShift));
    ASSERT_TRUE(Driver::WaitFor([&] { return k.count == 1; }));
    EXPECT_FALSE(k.onMain);
    EXPECT_FALSE(Driver::PressHotKey(35, kOption));  // Alt+P left before the run

    ASSERT_TRUE(Driver::PressHotKey(35, kControl | kShift));
    ASSERT_TRUE(Driver::WaitFor([&] {
      std::lock_guard lock(panicsLock);
      return panics.size() == 1;
    }));
    std::lock_guard lock(panicsLock);
    EXPECT_EQ(panics[0], "shortcut exploded");
  });
}

TEST(GlobalShortcutScenario, RegistrationsWhileRunningFromEitherThreadAndTheirFailures) {
  App* app = New({});
  GlobalShortcutManager& shortcuts = app->GlobalShortcut;
  Presses presses;
  RunAppWith(app, [&] {
    // From the main thread and from a worker, the system registration happens at once.
    ASSERT_FALSE(Driver::OnMain([&] { return shortcuts.Register("Cmd+Alt+Up", presses.Callback()); }));
    ASSERT_FALSE(shortcuts.Register("Shift+F5", presses.Callback()));
    ASSERT_FALSE(shortcuts.Register("Super+Plus", presses.Callback()));
    std::vector<toolkit::RegisteredHotKey> held = Driver::RegisteredHotKeys();
    ASSERT_EQ(held.size(), 3u);
    EXPECT_EQ(held[0].keyCode, 126u);
    EXPECT_EQ(held[0].modifiers, kCmd | kOption);
    EXPECT_EQ(held[1].keyCode, 96u);
    EXPECT_EQ(held[2].keyCode, 24u);
    EXPECT_EQ(held[2].modifiers, kCmd);
    EXPECT_EQ(shortcuts.GetAll(), (std::vector<std::string>{"Cmd++", "Cmd+Option+UP", "Shift+F5"}))
        << ::testing::PrintToString(shortcuts.GetAll());

    // Held by another application, or refused by the system: the tables stay as they were.
    Driver::HoldHotKeyElsewhere(14, kControl);
    EXPECT_EQ(shortcuts.Register("Ctrl+E", presses.Callback()).Message(),
              "failed to register global shortcut \"Ctrl+E\": the shortcut is already registered (possibly by another "
              "application) (OSStatus -9878)");
    Driver::SetNextHotKeyStatus(-50);
    EXPECT_EQ(Driver::OnMain([&] { return shortcuts.Register("Ctrl+R", presses.Callback()); }).Message(),
              "failed to register global shortcut \"Ctrl+R\": RegisterEventHotKey failed (OSStatus -50)");
    EXPECT_FALSE(shortcuts.IsRegistered("Ctrl+E"));
    EXPECT_FALSE(shortcuts.IsRegistered("Ctrl+R"));
    EXPECT_EQ(shortcuts.GetAll().size(), 3u);
    EXPECT_EQ(Driver::RegisteredHotKeys().size(), 3u);

    // A failed system unregistration is returned as it is; the shortcut has left the tables.
    Driver::SetNextHotKeyStatus(-9879);
    EXPECT_EQ(shortcuts.Unregister("Shift+F5").Message(), "UnregisterEventHotKey failed (OSStatus -9879)");
    EXPECT_FALSE(shortcuts.IsRegistered("Shift+F5"));
    ASSERT_FALSE(Driver::OnMain([&] { return shortcuts.Unregister("Cmd+Option+Up"); }));
    EXPECT_FALSE(Driver::PressHotKey(126, kCmd | kOption));

    // A foreign signature or an unknown ID runs nothing; a press that follows them does.
    Driver::PostHotKeyEvent(toolkit::FourCharCode("XXXX"), 2);
    Driver::PostHotKeyEvent(kSignature, 99);
    ASSERT_TRUE(Driver::PressHotKey(24, kCmd));
    ASSERT_TRUE(Driver::WaitFor([&] { return presses.count == 1; }));
    Driver::OnMain([] {});
    EXPECT_EQ(presses.count, 1);

    ASSERT_FALSE(shortcuts.UnregisterAll());
    EXPECT_TRUE(shortcuts.GetAll().empty());
    // With nothing registered no system call is made: the scripted status is still waiting afterwards.
    Driver::SetNextHotKeyStatus(-1);
    ASSERT_FALSE(shortcuts.UnregisterAll());
    EXPECT_EQ(shortcuts.Register("Cmd+1", presses.Callback()).Message(),
              "failed to register global shortcut \"Cmd+1\": RegisterEventHotKey failed (OSStatus -1)");
    // IDs go on after UnregisterAll: 0 to 2 registered, 3 and 4 refused, 5 the refused Cmd+1.
    ASSERT_FALSE(shortcuts.Register("Cmd+1", presses.Callback()));
    held = Driver::RegisteredHotKeys();
    // The system kept Shift+F5 (ID 1) when its unregistration failed; the manager has forgotten it.
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0].id, 1u);
    EXPECT_EQ(held[1].id, 6u);
    EXPECT_EQ(held[1].keyCode, 18u);
  });
}

// Presses race registrations and unregistrations: a press for an ID that has gone is ignored, and the
// system ends up holding exactly what the tables hold.
TEST(GlobalShortcutScenario, PressesRacingUnregistrationsLeaveNoStrayHotKey) {
  App* app = New({});
  GlobalShortcutManager& shortcuts = app->GlobalShortcut;
  Presses presses;
  RunAppWith(app, [&] {
    std::atomic<bool> done{false};
    std::thread presser([&] {
      for (int i = 0; i < 5000 && !done; ++i) Driver::PressHotKey(40, kCmd);
    });
    // UnregisterAll on the other thread may take Cmd+K away between these calls, so their errors vary.
    std::thread toggler([&] {
      for (int i = 0; i < 200; ++i) {
        (void)shortcuts.Register("Cmd+K", presses.Callback());
        (void)shortcuts.Unregister("Cmd+K");
      }
    });
    std::thread other([&] {
      for (int i = 0; i < 200; ++i) {
        if (!shortcuts.Register("Cmd+M", presses.Callback())) (void)shortcuts.UnregisterAll();
      }
    });
    toggler.join();
    other.join();
    done = true;
    presser.join();
    ASSERT_FALSE(shortcuts.UnregisterAll());
    Driver::OnMain([] {});
    EXPECT_TRUE(shortcuts.GetAll().empty());
    EXPECT_TRUE(Driver::RegisteredHotKeys().empty());
  });
}

TEST(GlobalShortcutScenarioDeathTest, AGrantedQuitLeavesNoHotKeyHeld) {
  EXPECT_EXIT(
      {
        App* app = New({.PostShutdown = [] {
          std::fprintf(stderr, "hot keys held %zu\n", Driver::RegisteredHotKeys().size());
        }});
        (void)app->GlobalShortcut.Register("Cmd+Shift+K", [] {});
        std::thread([app] {
          Driver::WaitFor([] { return Driver::RegisteredHotKeys().size() == 1; });
          (void)app->GlobalShortcut.Register("Ctrl+F1", [] {});
          std::fprintf(stderr, "before quit %zu\n", Driver::RegisteredHotKeys().size());
          Driver::RequestQuit();
        }).detach();
        app->Run();
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "before quit 2\n(.|\n)*hot keys held 0");
}

}  // namespace
}  // namespace tolvy::application

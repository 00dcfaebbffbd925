// Key presses from the native window to the bindings: the window's own bindings on a task, the
// application's on the main thread, canonical texts, invalid texts and HideOnEscape.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "tests/support/log_recorder.hpp"
#include "tests/support/recording_window.hpp"
#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/main_thread.hpp"
#include "tolvy/application/windows/key_bindings.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/base/mainthread.hpp"
#include "tolvy/toolkit/driver.hpp"

namespace tolvy::application {
namespace {

using tests::RecordingPlatform;
using tests::RecordingWindow;
using tests::RunAppWith;
using tests::TextLog;
using toolkit::Driver;

// Waits until the platform window exists and has handled n key presses, then until the main thread has
// finished with the last of them.
bool waitForPresses(const std::shared_ptr<RecordingPlatform>& platform, uint32_t windowID, size_t n) {
  bool handled = Driver::WaitFor([&] {
    auto w = platform->For(windowID);
    return w && w->Count("handleKeyEvent") >= n;
  });
  Driver::OnMain([] {});
  return handled;
}

std::shared_ptr<RecordingWindow> waitForPlatformWindow(const std::shared_ptr<RecordingPlatform>& platform,
                                                       uint32_t windowID) {
  EXPECT_TRUE(Driver::WaitFor([&] { return platform->For(windowID) && platform->For(windowID)->State().created; }));
  return platform->For(windowID);
}

TEST(KeyBindingScenario, TheWindowsBindingWinsAndRunsOnATask) {
  std::atomic<int> appCalls{0};
  std::atomic<int> windowCalls{0};
  std::atomic<bool> windowOnMain{true};
  App* app = New({.KeyBindings = {{"cmdorctrl+k", [&](std::shared_ptr<Window>) { ++appCalls; }}}});
  auto platform = RecordingPlatform::Install(*app);
  auto window = app->Window.NewWithOptions({.KeyBindings = {{"CMD+K", [&](std::shared_ptr<Window> w) {
                                                               windowOnMain = base::IsMainThread();
                                                               EXPECT_NE(w, nullptr);
                                                               ++windowCalls;
                                                             }}}});
  RunAppWith(app, [&] {
    auto native = waitForPlatformWindow(platform, window->ID());
    ASSERT_NE(native, nullptr);
    native->PressKey("cmd+k");
    ASSERT_TRUE(Driver::WaitFor([&] { return windowCalls == 1; }));
    EXPECT_FALSE(windowOnMain);
    // The application's binding would have run before the window's task started.
    EXPECT_EQ(appCalls, 0);
  });
}

TEST(KeyBindingScenario, TheApplicationsBindingRunsOnceOnTheMainThreadUnderItsCanonicalText) {
  TextLog* log = TextLog::Make();
  std::atomic<int> calls{0};
  std::atomic<bool> onMain{false};
  std::shared_ptr<Window> seenWindow;
  App* app = New({.WarningHandler = log->WarningHandler(), .ErrorHandler = log->ErrorHandler()});
  auto platform = RecordingPlatform::Install(*app);
  app->KeyBinding.Add("cmdorctrl+k", [&](std::shared_ptr<Window> w) {
    onMain = base::IsMainThread();
    seenWindow = std::move(w);
    ++calls;
  });
  auto all = app->KeyBinding.GetAll();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].Accelerator, "Cmd+K");
  auto window = app->Window.New();
  RunAppWith(app, [&] {
    auto native = waitForPlatformWindow(platform, window->ID());
    ASSERT_NE(native, nullptr);
    native->PressKey("cmd+k");
    ASSERT_TRUE(waitForPresses(platform, window->ID(), 1));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(seenWindow, window);

    app->KeyBinding.Remove("CMD+K");
    app->KeyBinding.Remove("Foo+k");  // matches nothing, reports nothing
    EXPECT_TRUE(app->KeyBinding.GetAll().empty());
    native->PressKey("cmd+k");
    ASSERT_TRUE(waitForPresses(platform, window->ID(), 2));
    EXPECT_EQ(calls, 1);

    // A text the parser rejects is reported and triggers nothing; a press for a window that is gone warns.
    native->PressKey("cmd+forwarddelete");
    ASSERT_TRUE(Driver::WaitFor(
        [&] { return log->Has("unable to parse accelerator: 'forwarddelete' is not a valid key"); }));
    Driver::OnMain([] { processWindowKeyDownEvent(99, "cmd+k"); });
    ASSERT_TRUE(Driver::WaitFor([&] { return log->Has("WebviewWindow #99 not found"); }));
    EXPECT_EQ(log->Size(), 2u);
  });
}

TEST(KeyBindingScenario, InvalidTextsAreReportedAndStoreNothing) {
  TextLog* log = TextLog::Make();
  auto recorder = std::make_shared<logRecorder>();
  std::atomic<int> calls{0};
  auto count = [&](std::shared_ptr<Window>) { ++calls; };
  App* app = New({.Logger = recorder->Logger(),
                  .KeyBindings = {{"Foo+k", count}, {"shift+f5", count}},
                  .ErrorHandler = log->ErrorHandler()});
  auto platform = RecordingPlatform::Install(*app);
  app->KeyBinding.Add("Foo+k", count);
  auto window = app->Window.NewWithOptions({.KeyBindings = {{"Foo+k", count}}});
  EXPECT_EQ(window->RegisterKeyBinding("Foo+k", count), window);

  const std::string want = "invalid keybinding: 'Foo' is not a valid modifier";
  const auto texts = log->Texts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), want), 4) << texts.size();
  auto all = app->KeyBinding.GetAll();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].Accelerator, "Shift+F5");
  EXPECT_TRUE(Driver::WaitFor([&] { return recorder->Saw("Added Keybinding accelerator=Shift+F5"); }))
      << recorder->Lines().size();

  RunAppWith(app, [&] {
    auto native = waitForPlatformWindow(platform, window->ID());
    ASSERT_NE(native, nullptr);
    native->PressKey("shift+F5");
    ASSERT_TRUE(waitForPresses(platform, window->ID(), 1));
    EXPECT_EQ(calls, 1);
  });
}

TEST(KeyBindingScenario, HideOnEscapeReplacesAnOptionsEntryForEscape) {
  std::atomic<int> optionCalls{0};
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  auto window = app->Window.NewWithOptions(
      {.KeyBindings = {{"Escape", [&](std::shared_ptr<Window>) { ++optionCalls; }}}, .HideOnEscape = true});
  RunAppWith(app, [&] {
    auto native = waitForPlatformWindow(platform, window->ID());
    ASSERT_NE(native, nullptr);
    const size_t hidesBefore = native->Count("hide");
    native->PressKey("escape");
    ASSERT_TRUE(Driver::WaitFor([&] { return native->Count("hide") == hidesBefore + 1; }));
    EXPECT_TRUE(window->hidden());
    EXPECT_EQ(optionCalls, 0);
  });
}

TEST(KeyBindingScenario, AnApplicationBindingMayRegisterABindingOnTheSameWindow) {
  std::atomic<int> registered{0};
  std::atomic<int> later{0};
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  auto window = app->Window.NewWithOptions({.KeyBindings = {{"cmd+1", [](std::shared_ptr<Window>) {}}}});
  app->KeyBinding.Add("cmd+j", [&](std::shared_ptr<Window> w) {
    std::dynamic_pointer_cast<WebviewWindow>(w)->RegisterKeyBinding("cmd+l", [&](std::shared_ptr<Window>) {
      ++later;
    });
    ++registered;
  });
  RunAppWith(app, [&] {
    auto native = waitForPlatformWindow(platform, window->ID());
    ASSERT_NE(native, nullptr);
    native->PressKey("cmd+j");
    ASSERT_TRUE(Driver::WaitFor([&] { return registered == 1; }));
    native->PressKey("Command+L");
    ASSERT_TRUE(Driver::WaitFor([&] { return later == 1; }));
  });
}

// Presses on the main thread race registrations and removals from workers.
TEST(KeyBindingScenario, PressesRaceRegistrations) {
  std::atomic<int> calls{0};
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  auto window = app->Window.New();
  constexpr int kRounds = 100;
  RunAppWith(app, [&] {
    auto native = waitForPlatformWindow(platform, window->ID());
    ASSERT_NE(native, nullptr);
    std::thread registrar([&] {
      for (int i = 0; i < kRounds; ++i) {
        window->RegisterKeyBinding("cmd+w", [&](std::shared_ptr<Window>) { ++calls; });
        app->KeyBinding.Add("cmd+a", [&](std::shared_ptr<Window>) { ++calls; });
        app->KeyBinding.Remove("cmd+a");
      }
    });
    for (int i = 0; i < kRounds; ++i) native->PressKey(i % 2 == 0 ? "cmd+w" : "cmd+a");
    registrar.join();
    ASSERT_TRUE(waitForPresses(platform, window->ID(), kRounds));
    // The window's binding is in place once the registrations are done.
    const int before = calls;
    native->PressKey("cmd+w");
    ASSERT_TRUE(Driver::WaitFor([&] { return calls > before; }));
  });
}

}  // namespace
}  // namespace tolvy::application

// Key presses from the native window to the bindings: the window's own bindings on a task, the
// application's on the main thread, canonical texts, invalid texts and HideOnEscape. The keys are pressed
// in the product's own window through the Driver; the race of presses and registrations counts the presses
// handled, which only the recording window reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/log_recorder.hpp"
#include "tests/support/product_window.hpp"
#include "tests/support/recording_window.hpp"
#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/main_thread.hpp"
#include "tolvy/application/windows/key_bindings.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/base/mainthread.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::application {
namespace {

using namespace std::chrono_literals;
using tests::NativeOf;
using tests::ProductWindow;
using tests::RecordingPlatform;
using tests::RecordingWindow;
using tests::RunAppWith;
using tests::TextLog;
using toolkit::Driver;

// How long a press that should run nothing is given to run something.
constexpr auto kQuiet = 300ms;

// Keys as the keyboard reports them: the key code, what the key types and the modifiers held.
struct Key {
  uint16_t code;
  const char* characters;
};
constexpr Key kK{40, "k"}, kJ{38, "j"}, kL{37, "l"}, kF5{96, "\xef\x9c\x88"}, kEscape{53, "\x1b"},
    kForwardDelete{117, "\xef\x9c\xa8"};
constexpr uint64_t kCmd = toolkit::kEventModifierFlagCommand;
constexpr uint64_t kShift = toolkit::kEventModifierFlagShift;

void press(const ProductWindow& w, Key key, uint64_t modifiers = 0) {
  Driver::PressKey(w.number, {.KeyCode = key.code, .Characters = key.characters, .ModifierFlags = modifiers});
}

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
  auto window = app->Window.NewWithOptions({.KeyBindings = {{"CMD+K", [&](std::shared_ptr<Window> w) {
                                                               windowOnMain = base::IsMainThread();
                                                               EXPECT_NE(w, nullptr);
                                                               ++windowCalls;
                                                             }}}});
  RunAppWith(app, [&] {
    ProductWindow native = NativeOf(*window);
    ASSERT_NE(native.view, nullptr);
    press(native, kK, kCmd);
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
    ProductWindow native = NativeOf(*window);
    ASSERT_NE(native.view, nullptr);
    press(native, kK, kCmd);
    ASSERT_TRUE(Driver::WaitFor([&] { return calls == 1; }));
    EXPECT_FALSE(Driver::WaitFor([&] { return calls != 1; }, kQuiet));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(seenWindow, window);

    app->KeyBinding.Remove("CMD+K");
    app->KeyBinding.Remove("Foo+k");  // matches nothing, reports nothing
    EXPECT_TRUE(app->KeyBinding.GetAll().empty());
    press(native, kK, kCmd);
    EXPECT_FALSE(Driver::WaitFor([&] { return calls != 1; }, kQuiet));

    // A key the accelerators do not know is reported and triggers nothing; a press for a window that is
    // gone warns.
    press(native, kForwardDelete, kCmd);
    ASSERT_TRUE(Driver::WaitFor(
        [&] { return log->Has("unable to parse accelerator: 'forward delete' is not a valid key"); }))
        << (log->Size() > 0 ? log->Texts()[0] : "");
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
    ProductWindow native = NativeOf(*window);
    ASSERT_NE(native.view, nullptr);
    press(native, kF5, kShift);
    ASSERT_TRUE(Driver::WaitFor([&] { return calls == 1; }));
    EXPECT_FALSE(Driver::WaitFor([&] { return calls != 1; }, kQuiet));
  });
}

TEST(KeyBindingScenario, HideOnEscapeReplacesAnOptionsEntryForEscape) {
  std::atomic<int> optionCalls{0};
  App* app = New({});
  auto window = app->Window.NewWithOptions(
      {.KeyBindings = {{"Escape", [&](std::shared_ptr<Window>) { ++optionCalls; }}}, .HideOnEscape = true});
  RunAppWith(app, [&] {
    ProductWindow native = NativeOf(*window);
    ASSERT_NE(native.view, nullptr);
    // The window shows once its first page has loaded.
    Driver::FinishNavigation(native.view);
    ASSERT_TRUE(Driver::WaitFor([&] { return window->IsVisible(); }));
    press(native, kEscape);
    ASSERT_TRUE(Driver::WaitFor([&] { return !window->IsVisible(); }));
    EXPECT_TRUE(window->hidden());
    EXPECT_FALSE(Driver::WaitFor([&] { return optionCalls != 0; }, kQuiet));
  });
}

TEST(KeyBindingScenario, AnApplicationBindingMayRegisterABindingOnTheSameWindow) {
  std::atomic<int> registered{0};
  std::atomic<int> later{0};
  App* app = New({});
  auto window = app->Window.NewWithOptions({.KeyBindings = {{"cmd+1", [](std::shared_ptr<Window>) {}}}});
  app->KeyBinding.Add("cmd+j", [&](std::shared_ptr<Window> w) {
    std::dynamic_pointer_cast<WebviewWindow>(w)->RegisterKeyBinding("cmd+l", [&](std::shared_ptr<Window>) {
      ++later;
    });
    ++registered;
  });
  RunAppWith(app, [&] {
    ProductWindow native = NativeOf(*window);
    ASSERT_NE(native.view, nullptr);
    press(native, kJ, kCmd);
    ASSERT_TRUE(Driver::WaitFor([&] { return registered == 1; }));
    press(native, kL, kCmd);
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

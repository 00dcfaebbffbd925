// Global hot keys on a real display: a registered combination is grabbed from the X server, so the user's
// key reaches the handler whoever has the focus; a combination another client grabbed first is refused at
// once; an unregistered one is given back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "tests/engine/engine_app.hpp"
#include "tests/engine/windows/private_display.hpp"
#include "tests/engine/windows/x_input.hpp"
#include "tolvy/application/desktop/global_shortcut_manager.hpp"

// Xlib's macros come after every header of ours.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace tolvy::application {
namespace {

using tests::EngineApp;
using tests::kStart;
using toolkit::Driver;

class EngineHotKeys : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tests::StartPrivateDisplay(true); }
};

TEST_F(EngineHotKeys, AGrabbedKeyReachesTheHandlerAndAKeyHeldByAnotherClientIsRefused) {
  // Another client of the display holds Ctrl+Alt+J (with and without Caps Lock) before the application starts.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  for (unsigned locks : {0u, static_cast<unsigned>(LockMask)}) {
    XGrabKey(other, XKeysymToKeycode(other, XK_j), ControlMask | Mod1Mask | locks, DefaultRootWindow(other), False,
             GrabModeAsync, GrabModeAsync);
  }
  XSync(other, False);

  std::atomic<int> k{0}, l{0}, super{0};
  EngineApp engine({{"/", {"text/html", "<!DOCTYPE html><body><script>window.ready = true;</script></body>"}}});
  engine.Run([&](toolkit::WebView& view) {
    ASSERT_TRUE(Driver::WaitForPage(view, "window.ready === true", kStart));
    GlobalShortcutManager& shortcuts = engine.App()->GlobalShortcut;
    ASSERT_FALSE(shortcuts.Register("CmdOrCtrl+Shift+K", [&] { ++k; }));
    // The platform's Control key is Super here. (Not an F key: the window manager holds Super+F1..F4.)
    base::Error superErr = shortcuts.Register("Ctrl+Y", [&] { ++super; });
    ASSERT_FALSE(superErr) << superErr.Message();

    tests::PressKeys("ctrl+shift+k");
    ASSERT_TRUE(Driver::WaitFor([&] { return k == 1; }));
    tests::PressKeys("super+y");
    ASSERT_TRUE(Driver::WaitFor([&] { return super == 1; }));
    // Caps Lock on does not change the combination.
    tests::PressKeys("Caps_Lock");
    tests::PressKeys("ctrl+shift+k");
    tests::PressKeys("Caps_Lock");
    ASSERT_TRUE(Driver::WaitFor([&] { return k == 2; }));

    base::Error held = shortcuts.Register("CmdOrCtrl+Option+J", [] {});
    ASSERT_TRUE(held);
    EXPECT_THAT(held.Message(), ::testing::HasSubstr("already registered (possibly by another application)"));
    EXPECT_FALSE(shortcuts.IsRegistered("CmdOrCtrl+Option+J"));

    // Unregistered, the key is the focused window's again: a press no longer counts, while a key registered
    // after it and pressed after it does (keys arrive in the order typed).
    ASSERT_FALSE(shortcuts.Unregister("CmdOrCtrl+Shift+K"));
    ASSERT_FALSE(shortcuts.Register("CmdOrCtrl+Shift+L", [&] { ++l; }));
    tests::PressKeys("ctrl+shift+k");
    tests::PressKeys("ctrl+shift+l");
    ASSERT_TRUE(Driver::WaitFor([&] { return l == 1; }));
    EXPECT_EQ(k, 2);
    ASSERT_FALSE(shortcuts.UnregisterAll());
  });
  XCloseDisplay(other);
}

}  // namespace
}  // namespace tolvy::application

// Keys on a real display: the platform's Command key is Ctrl on this desktop and its Control key is Super,
// so a real Ctrl+K reaches a CmdOrCtrl+K binding and Super+K reaches a Ctrl+K one, never the other way.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "tests/engine/engine_app.hpp"
#include "tests/engine/windows/private_display.hpp"
#include "tests/engine/windows/x_input.hpp"

namespace tolvy::application {
namespace {

using tests::EngineApp;
using tests::kStart;
using toolkit::Driver;

class EngineKeys : public ::testing::Test {
 protected:
  // The keyboard is the display's: a display of this test's own, so that no other window takes the keys.
  static void SetUpTestSuite() { tests::StartPrivateDisplay(true); }
};

TEST_F(EngineKeys, CtrlIsTheCommandKeyAndSuperTheControlKey) {
  std::atomic<int> command{0}, control{0};
  EngineApp engine({{"/", {"text/html", "<!DOCTYPE html><body><script>window.ready = true;</script></body>"}}});
  WebviewWindowOptions window;
  window.KeyBindings = {{"CmdOrCtrl+K", [&](std::shared_ptr<Window>) { ++command; }},
                        {"Ctrl+K", [&](std::shared_ptr<Window>) { ++control; }}};
  engine.Run(
      [&](toolkit::WebView& view) {
        ASSERT_TRUE(Driver::WaitForPage(view, "window.ready === true", kStart));
        ASSERT_TRUE(tests::WaitForDisplayFocus(engine.Page().number));
        tests::PressKeys("ctrl+k");
        ASSERT_TRUE(Driver::WaitFor([&] { return command == 1; }));
        EXPECT_EQ(control, 0);
        tests::PressKeys("super+k");
        ASSERT_TRUE(Driver::WaitFor([&] { return control == 1; }));
        // Keys arrive in the order typed: once the next Ctrl+K is in, Super+K had its chance to count twice.
        tests::PressKeys("ctrl+k");
        ASSERT_TRUE(Driver::WaitFor([&] { return command == 2; }));
        EXPECT_EQ(control, 1);
        // A plain K is the page's typing, no binding.
        tests::PressKeys("k");
        tests::PressKeys("ctrl+k");
        ASSERT_TRUE(Driver::WaitFor([&] { return command == 3; }));
        EXPECT_EQ(control, 1);
      },
      std::move(window));
}

}  // namespace
}  // namespace tolvy::application

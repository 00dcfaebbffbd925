// Activation on a real display: the application becomes active when one of its windows gains the display's
// focus and inactive when the last one loses it; focus moving between its own windows changes nothing.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>

#include "tests/engine/engine_app.hpp"
#include "tests/engine/windows/private_display.hpp"
#include "tolvy/events/events.hpp"

namespace tolvy::application {
namespace {

using tests::EngineApp;
using tests::kStart;
using toolkit::Driver;

class EngineActivation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tests::StartPrivateDisplay(true); }
};

// Gives the display's focus to the application's window with this number.
void focus(int number) {
  Driver::OnMain([number] {
    auto w = toolkit::Application::Shared().WindowWithNumber(number);
    if (GtkWindow* native = w ? toolkit::NativeWindow(*w) : nullptr) {
      gtk_window_present_with_time(native, GDK_CURRENT_TIME);
    }
  });
}

TEST_F(EngineActivation, FocusOnAnyOfItsWindowsIsTheApplicationsActivation) {
  std::atomic<int> became{0}, resigned{0};
  EngineApp engine({{"/", {"text/html", "<!DOCTYPE html><body><script>window.ready = true;</script></body>"}}});
  engine.App()->Event.OnApplicationEvent(events::Mac::ApplicationDidBecomeActive, [&](const auto&) { ++became; });
  engine.App()->Event.OnApplicationEvent(events::Mac::ApplicationDidResignActive, [&](const auto&) { ++resigned; });
  engine.Run([&](toolkit::WebView& view) {
    ASSERT_TRUE(Driver::WaitForPage(view, "window.ready === true", kStart));
    const int first = engine.Page().number;
    ASSERT_TRUE(tests::WaitForDisplayFocus(first));
    ASSERT_TRUE(Driver::WaitFor([&] { return became == 1; }));

    // Another window, none of the application's, takes the focus.
    GtkWidget* other = Driver::OnMain([] {
      GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
      gtk_window_set_title(GTK_WINDOW(w), "Another program");
      gtk_widget_show(w);
      gtk_window_present_with_time(GTK_WINDOW(w), GDK_CURRENT_TIME);
      return w;
    });
    ASSERT_TRUE(Driver::WaitFor([&] { return resigned == 1; }));
    EXPECT_EQ(became, 1);

    // Back to the application's window: active again.
    focus(first);
    ASSERT_TRUE(Driver::WaitFor([&] { return became == 2; }));

    // Between its own windows the focus moves without a change of activation.
    auto second = engine.App()->Window.NewWithOptions({.Name = "second"});
    const tests::ProductWindow page = tests::NativeOf(*second);
    ASSERT_NE(page.number, 0);
    focus(page.number);
    ASSERT_TRUE(tests::WaitForDisplayFocus(page.number));
    focus(first);
    ASSERT_TRUE(tests::WaitForDisplayFocus(first));

    // The last of its windows loses the focus: inactive once, and nothing fired in between.
    Driver::OnMain([other] { gtk_window_present_with_time(GTK_WINDOW(other), GDK_CURRENT_TIME); });
    ASSERT_TRUE(Driver::WaitFor([&] { return resigned == 2; }));
    EXPECT_EQ(became, 2);
    Driver::OnMain([other] { gtk_widget_destroy(other); });
  });
}

}  // namespace
}  // namespace tolvy::application

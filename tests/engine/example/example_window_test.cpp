// The window example on a real display: its window appears with its title and size and shows its page.
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstring>
#include <string>

#include "examples/window/example.hpp"
#include "tests/engine/windows/private_display.hpp"
#include "tests/support/product_window.hpp"
#include "tests/support/run_app.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/base/slog/handler.hpp"
#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/driver/driver.hpp"
#include "tolvy/toolkit/gtk/window.hpp"

namespace {

using tolvy::toolkit::Driver;

// Whether the window's picture holds more than one colour.
bool drawn(GtkWindow* native) {
  GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(native));
  if (g == nullptr) return false;
  GdkPixbuf* p = gdk_pixbuf_get_from_window(g, 0, 0, gdk_window_get_width(g), gdk_window_get_height(g));
  if (p == nullptr) return false;
  const int channels = gdk_pixbuf_get_n_channels(p);
  const int stride = gdk_pixbuf_get_rowstride(p);
  const guchar* px = gdk_pixbuf_get_pixels(p);
  bool found = false;
  for (int y = 0; y < gdk_pixbuf_get_height(p) && !found; ++y) {
    for (int x = 0; x < gdk_pixbuf_get_width(p) && !found; ++x) {
      found = std::memcmp(px + y * stride + x * channels, px, 3) != 0;
    }
  }
  g_object_unref(p);
  return found;
}

class ExampleWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tolvy::tests::StartPrivateDisplay(false); }
};

TEST_F(ExampleWindowTest, OpensItsWindowWithItsTitleSizeAndPage) {
  auto* app = tolvy::application::New(example::window::Options(tolvy::base::slog::DiscardLogger()));
  auto window = example::window::Start(app);
  tolvy::tests::RunAppWith(app, [&] {
    const tolvy::tests::ProductWindow product = tolvy::tests::NativeOf(*window);
    ASSERT_NE(product.number, 0);
    auto native = [&] {
      auto w = tolvy::toolkit::Application::Shared().WindowWithNumber(product.number);
      return w ? tolvy::toolkit::NativeWindow(*w) : nullptr;
    };
    // The window shows once its page has loaded: the engine starts its processes first, slower on a loaded
    // machine.
    constexpr std::chrono::seconds kStart{30};
    ASSERT_TRUE(Driver::WaitFor([&] {
      return Driver::OnMain([&] { return native() != nullptr && gtk_widget_get_mapped(GTK_WIDGET(native())); });
    }, kStart));
    Driver::OnMain([&] {
      EXPECT_STREQ(gtk_window_get_title(native()), example::window::kTitle);
      int width = 0;
      int height = 0;
      gtk_window_get_size(native(), &width, &height);
      // The window's content is made one point narrower and lower than asked; its web view, one point
      // larger than that content, is clipped to it.
      EXPECT_EQ(width, example::window::kWidth - 1);
      EXPECT_GT(height, 0);
    });
    EXPECT_TRUE(Driver::WaitFor([&] { return Driver::OnMain([&] { return drawn(native()); }); }, kStart))
        << "the window shows nothing";

    tolvy::toolkit::WebView& page = *product.view;
    ASSERT_TRUE(Driver::WaitForPage(page, "document.getElementById('result') !== null", kStart));
    const std::string text = Driver::PageText(page);
    EXPECT_NE(text.find("Enter a name and click Greet"), std::string::npos) << text;
    // The page is the server example's, in the window example's own words.
    EXPECT_EQ(Driver::RunScript(page, "document.title").Value, example::window::kTitle);
    EXPECT_EQ(Driver::RunScript(page, "document.getElementById('heading').textContent").Value, example::window::kTitle);
    // Greet with no name typed: the bound service answers through the page's runtime.
    ASSERT_TRUE(Driver::ClickElement(page, "#greet"));
    EXPECT_TRUE(Driver::WaitForPage(page, "document.getElementById('result').textContent === 'Hello, World!'"))
        << Driver::PageText(page);
  });
}

}  // namespace

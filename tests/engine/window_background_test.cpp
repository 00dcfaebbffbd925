// The product's window before its page first draws: it shows the colour its options give, else the theme's,
// never black.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "tests/engine/engine_app.hpp"
#include "tests/engine/windows/picture.hpp"
#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/gtk/webview.hpp"
#include "tolvy/toolkit/gtk/window.hpp"

namespace tolvy::application {
namespace {

using tests::EngineApp;
using tests::kStart;
using toolkit::Driver;

// Where the page is in its window: below the window's menu bar.
GdkRectangle pageArea(const tests::ProductWindow& page) {
  GtkAllocation a{0, 0, 0, 0};
  gtk_widget_get_allocation(static_cast<toolkit::GtkWebView&>(*page.view).NativeWidget(), &a);
  return a;
}

// The pictures of the window's content (below its menu bar) from the window's first drawing until its page's
// colour first shows in one, that one left out: each the colours along its edges and through its middle.
std::vector<std::vector<uint32_t>> picturesBeforeThePage(WebviewWindowOptions options) {
  constexpr uint32_t kPage = 0x00c040;
  // The page keeps its first picture back for a while.
  EngineApp engine({{"/",
                     {"text/html", "<html><head><script>const t = Date.now(); while (Date.now() - t < 1500) {}</script>"
                                   "</head><body style='background:#00c040'></body></html>"}}});
  std::vector<std::vector<uint32_t>> before;
  engine.Run([&](toolkit::WebView&) {
    // Pictures count from the window's next drawing on (X shows a window mapped but not yet drawn black), and
    // only while nothing covers it: windows of other programs on the display may, and the X server reads a
    // covered part of a window as black.
    struct shown {
      std::atomic<bool> drawn{false};
      std::atomic<bool> uncovered{false};
    };
    auto seen = std::make_shared<shown>();
    Driver::OnMain([&] {
      auto w = toolkit::Application::Shared().WindowWithNumber(engine.Page().number);
      GtkWindow* native = w ? toolkit::NativeWindow(*w) : nullptr;
      ASSERT_NE(native, nullptr);
      gtk_widget_add_events(GTK_WIDGET(native), GDK_VISIBILITY_NOTIFY_MASK);
      // Already shown, the window reports its visibility only when it next changes: until then it counts as
      // uncovered.
      GdkWindow* shownNow = gtk_widget_get_window(GTK_WIDGET(native));
      if (shownNow != nullptr && gdk_window_is_viewable(shownNow)) seen->uncovered = true;
      const auto release = [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<shown>*>(data); };
      g_signal_connect_data(native, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer data) -> gboolean {
        (*static_cast<std::shared_ptr<shown>*>(data))->drawn = true;
        return FALSE;
      }), new std::shared_ptr<shown>(seen), release, G_CONNECT_AFTER);
      g_signal_connect_data(native, "visibility-notify-event",
                            G_CALLBACK(+[](GtkWidget*, GdkEventVisibility* e, gpointer data) -> gboolean {
        (*static_cast<std::shared_ptr<shown>*>(data))->uncovered = e->state == GDK_VISIBILITY_UNOBSCURED;
        return FALSE;
      }), new std::shared_ptr<shown>(seen), release, GConnectFlags(0));
      gtk_widget_queue_draw(GTK_WIDGET(native));
    });
    ASSERT_TRUE(Driver::WaitFor([&] { return engine.Window()->IsVisible() && seen->drawn.load(); }, kStart));
    ASSERT_TRUE(Driver::WaitFor([&] {
      std::vector<uint32_t> colours = Driver::OnMain([&] {
        // A picture of the window while something covers it tells nothing of what the window shows.
        if (!seen->uncovered) return std::vector<uint32_t>{};
        tests::Picture now(tests::DisplayedWindow(engine.Page().number), pageArea(engine.Page()));
        return now.Taken() ? now.Colours() : std::vector<uint32_t>{};
      });
      if (std::find(colours.begin(), colours.end(), kPage) != colours.end()) return true;
      if (!colours.empty()) before.push_back(std::move(colours));
      return false;
    }, kStart));
  }, std::move(options));
  return before;
}

// Black shows in none of the pictures.
::testing::AssertionResult noBlack(const std::vector<std::vector<uint32_t>>& pictures) {
  const auto black = std::find_if(pictures.begin(), pictures.end(), [](const std::vector<uint32_t>& colours) {
    return std::find(colours.begin(), colours.end(), 0x000000u) != colours.end();
  });
  if (black == pictures.end()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "picture " << (black - pictures.begin()) << " of " << pictures.size()
                                       << " shows black";
}

TEST(EngineWindowBackground, TheOptionsColourShowsUntilThePageDraws) {
  const auto before = picturesBeforeThePage({.BackgroundColour = {0x33, 0x66, 0x99, 0xff}});
  ASSERT_FALSE(before.empty()) << "the page drew before the window showed";
  EXPECT_EQ(before.front(), std::vector<uint32_t>{0x336699}) << ::testing::PrintToString(before.front());
  EXPECT_TRUE(noBlack(before));
}

// The options give no colour (a clear one): the theme's shows.
TEST(EngineWindowBackground, WithoutAColourTheThemesShowsUntilThePageDraws) {
  const auto before = picturesBeforeThePage({});
  ASSERT_FALSE(before.empty()) << "the page drew before the window showed";
  EXPECT_EQ(before.front().size(), 1u) << ::testing::PrintToString(before.front());
  EXPECT_TRUE(noBlack(before));
}

}  // namespace
}  // namespace tolvy::application

// The window example on a Wayland session (weston's headless compositor): through XWayland where the session
// has it, on GDK's Wayland backend where the user asks for it. Either way its window shows its page, a call
// answers, a place asked of the compositor is not reported as taken, and a global hot key, which no Wayland
// session gives an application, is refused.
#include <gdk/gdk.h>
#include <gdk/gdkwayland.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>

#include "examples/window/example.hpp"
#include "tests/engine/windows/private_display.hpp"
#include "tests/support/product_window.hpp"
#include "tests/support/run_app.hpp"
#include "tolvy/application/desktop/global_shortcut_manager.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/base/slog/handler.hpp"
#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/driver/driver.hpp"
#include "tolvy/toolkit/gtk/window.hpp"

// Xlib's macros come after every header of ours.
#include <gdk/gdkx.h>

namespace {

using tolvy::toolkit::Driver;

constexpr std::chrono::seconds kStart{30};

enum class Backend { XWayland, Wayland };

// Whether the display GTK opened is the one the session was to give: XWayland's (GDK names a monitor after
// its output, and XWayland names its outputs XWAYLAND0, ...) or the compositor's own.
bool onBackend(Backend backend) {
  return Driver::OnMain([backend] {
    GdkDisplay* d = gdk_display_get_default();
    if (backend == Backend::Wayland) return GDK_IS_WAYLAND_DISPLAY(d) != FALSE;
    if (!GDK_IS_X11_DISPLAY(d) || gdk_display_get_n_monitors(d) < 1) return false;
    const char* model = gdk_monitor_get_model(gdk_display_get_monitor(d, 0));
    return model != nullptr && std::string(model).starts_with("XWAYLAND");
  });
}

// Runs the example and checks its window, its page's call and the refused hot key.
void runExample(Backend backend) {
  auto* app = tolvy::application::New(example::window::Options(tolvy::base::slog::DiscardLogger()));
  auto window = example::window::Start(app);
  tolvy::tests::RunAppWith(app, [&] {
    EXPECT_TRUE(onBackend(backend));
    // Where the application puts the window (centred) before the display has it.
    const std::pair<int, int> placed = window->Position();
    const tolvy::tests::ProductWindow product = tolvy::tests::NativeOf(*window);
    ASSERT_NE(product.number, 0);
    auto native = [&] {
      auto w = tolvy::toolkit::Application::Shared().WindowWithNumber(product.number);
      return w ? tolvy::toolkit::NativeWindow(*w) : nullptr;
    };
    ASSERT_TRUE(Driver::WaitFor([&] {
      return Driver::OnMain([&] { return native() != nullptr && gtk_widget_get_mapped(GTK_WIDGET(native())); });
    }, kStart));
    Driver::OnMain([&] { EXPECT_STREQ(gtk_window_get_title(native()), example::window::kTitle); });

    tolvy::toolkit::WebView& page = *product.view;
    ASSERT_TRUE(Driver::WaitForPage(page, "document.getElementById('result') !== null", kStart));
    ASSERT_TRUE(Driver::ClickElement(page, "#greet"));
    EXPECT_TRUE(Driver::WaitForPage(page, "document.getElementById('result').textContent === 'Hello, World!'"))
        << Driver::PageText(page);

    // The compositor places windows itself: a place asked is not taken, and not reported as taken either.
    // (The model takes the request at once; the display's answer comes after.) Where no client learns its
    // window's place, the window stays where the application first put it rather than jump to a corner.
    const auto near = [](std::pair<int, int> a, std::pair<int, int> b) {
      return std::abs(a.first - b.first) + std::abs(a.second - b.second) <= 1;
    };
    const auto asked = [&] { return window->Position() == std::pair<int, int>{123, 77}; };
    window->SetPosition(123, 77);
    EXPECT_TRUE(Driver::WaitFor([&] { return !asked(); }, std::chrono::seconds(5)));
    EXPECT_FALSE(Driver::WaitFor(asked, std::chrono::seconds(1)));
    if (backend == Backend::Wayland) {
      const std::pair<int, int> now = window->Position();
      EXPECT_TRUE(near(now, placed)) << now.first << "," << now.second << " was " << placed.first << ","
                                     << placed.second;
    }

    tolvy::base::Error refused = app->GlobalShortcut.Register("CmdOrCtrl+Shift+K", [] {});
    EXPECT_TRUE(refused) << "a hot key was registered on a Wayland session";
  });
}

TEST(WaylandSession, TheExampleRunsThroughXWaylandAndAHotKeyIsRefused) {
  tolvy::tests::StartPrivateWaylandSession(true);
  runExample(Backend::XWayland);
}

TEST(WaylandSession, TheExampleRunsOnGdksWaylandBackendAndAHotKeyIsRefused) {
  tolvy::tests::StartPrivateWaylandSession(false);
  ::setenv("GDK_BACKEND", "wayland", 1);
  runExample(Backend::Wayland);
}

}  // namespace

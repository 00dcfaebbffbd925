// The product's window on a real display with a window manager (Xvfb with openbox): sizes, positions and
// states through the application's API are what X has, whatever order the requests come in.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <utility>

#include "tests/engine/engine_app.hpp"
#include "tests/engine/windows/private_display.hpp"

namespace tolvy::application {
namespace {

using namespace std::chrono_literals;
using tests::EngineApp;
using tests::kStart;
using toolkit::Driver;

class EngineWindowStates : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tests::StartPrivateDisplay(true); }
};

const std::map<std::string, tests::Asset> kPage{{"/", {"text/html", "<html><body>states</body></html>"}}};

// X's state bits of the window of a product window, read on the main thread.
int displayState(const tests::ProductWindow& page) {
  return Driver::OnMain([&] {
    GdkWindow* g = tests::DisplayedWindow(page.number);
    return g != nullptr ? static_cast<int>(gdk_window_get_state(g)) : 0;
  });
}

// Whether cond comes to hold and then keeps holding for a while: the window manager may pass through
// other states on its way to the last one asked.
bool settlesOn(const std::function<bool()>& cond) {
  const auto end = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < end) {
    if (Driver::WaitFor(cond, 1s) && !Driver::WaitFor([&] { return !cond(); }, 1500ms)) return true;
  }
  return false;
}

void waitShown(EngineApp& engine) {
  ASSERT_TRUE(Driver::WaitFor([&] { return engine.Window()->IsVisible(); }, kStart));
  // The window manager may settle the first placement in several steps.
  settlesOn([&] { return engine.Window()->IsVisible(); });
}

TEST_F(EngineWindowStates, OfTwoRequestsInARowTheSecondWins) {
  EngineApp engine(kPage);
  engine.Run([&](toolkit::WebView&) {
    waitShown(engine);
    auto w = engine.Window();
    const auto maximised = [&] {
      return w->IsMaximised() && (displayState(engine.Page()) & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    };
    const auto restored = [&] {
      const int state = displayState(engine.Page());
      return !w->IsMaximised() && !w->IsMinimised() && (state & GDK_WINDOW_STATE_MAXIMIZED) == 0 &&
             (state & GDK_WINDOW_STATE_ICONIFIED) == 0;
    };
    w->Maximise();
    w->UnMaximise();
    EXPECT_TRUE(settlesOn(restored)) << "maximise, unmaximise";
    w->Maximise();
    ASSERT_TRUE(settlesOn(maximised));
    w->UnMaximise();
    w->Maximise();
    EXPECT_TRUE(settlesOn(maximised)) << "unmaximise, maximise";
    w->UnMaximise();
    ASSERT_TRUE(settlesOn(restored));
    w->Minimise();
    w->UnMinimise();
    EXPECT_TRUE(settlesOn(restored)) << "minimise, unminimise";
    EXPECT_TRUE(w->IsVisible());
  });
}

// A maximised frame is what the display shows (the work area, here the whole screen); a full-screen one is
// the screen. Unmaximising a window that has a maximum size gives it back the frame it had.
TEST_F(EngineWindowStates, MaximisedAndFullScreenFramesAreTheScreensAndTheFrameComesBack) {
  EngineApp engine(kPage);
  engine.Run([&](toolkit::WebView&) {
    waitShown(engine);
    auto w = engine.Window();
    const std::pair<int, int> before = w->Size();
    const std::pair<int, int> at = w->Position();
    const std::pair<int, int> screen{1280, 800};
    w->Maximise();
    EXPECT_TRUE(settlesOn([&] { return w->IsMaximised() && w->Size() == screen; }))
        << w->Size().first << "x" << w->Size().second;
    EXPECT_EQ(w->Position(), (std::pair<int, int>{0, 0}));
    w->UnMaximise();
    EXPECT_TRUE(settlesOn([&] { return !w->IsMaximised() && w->Size() == before; }))
        << w->Size().first << "x" << w->Size().second;
    EXPECT_EQ(w->Position(), at);

    w->Fullscreen();
    EXPECT_TRUE(settlesOn([&] { return w->IsFullscreen() && w->Size() == screen; }))
        << w->Size().first << "x" << w->Size().second;
    EXPECT_EQ(w->Position(), (std::pair<int, int>{0, 0}));
    w->UnFullscreen();
    EXPECT_TRUE(settlesOn([&] { return !w->IsFullscreen() && w->Size() == before; }))
        << w->Size().first << "x" << w->Size().second;
  }, {.Width = 600, .Height = 500, .MaxWidth = 1000});
}

}  // namespace
}  // namespace tolvy::application

// The product's screens on a display with several monitors (Xorg's dummy driver, with a window manager): a
// monitor added to either side of the primary, the primary changed, a monitor removed. The screens and
// their layout follow each change, the application hears of it, and a window's position is where the
// display has it, told from the primary's corner.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/engine_app.hpp"
#include "tests/engine/windows/private_display.hpp"
#include "tolvy/events/events.hpp"

namespace tolvy::application {
namespace {

using namespace std::chrono_literals;
using tests::EngineApp;
using tests::kStart;
using tests::Monitor;
using toolkit::Driver;

class EngineScreens : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tests::StartMultiMonitorDisplay(true); }
};

const std::map<std::string, tests::Asset> kPage{{"/", {"text/html", "<html><body>screens</body></html>"}}};

// A screen as the test compares it: its bounds and whether it is the primary.
struct Seen {
  Rect bounds;
  bool primary;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> screensOf(App& app) {
  std::vector<Seen> seen;
  for (const auto& s : app.Screen.GetAll()) seen.push_back({s->Bounds, s->IsPrimary});
  return seen;
}

std::string describe(const std::vector<Seen>& screens) {
  std::string out;
  for (const Seen& s : screens) {
    out += "{" + std::to_string(s.bounds.X) + "," + std::to_string(s.bounds.Y) + " " + std::to_string(s.bounds.Width) +
           "x" + std::to_string(s.bounds.Height) + (s.primary ? " primary" : "") + "} ";
  }
  return out;
}

// The top-left corner of the window's content on the display, in root coordinates.
std::pair<int, int> contentOnDisplay(const tests::ProductWindow& page) {
  return Driver::OnMain([&] {
    GdkWindow* g = tests::DisplayedWindow(page.number);
    std::pair<int, int> at{0, 0};
    if (g != nullptr) gdk_window_get_origin(g, &at.first, &at.second);
    return at;
  });
}

TEST_F(EngineScreens, ScreensLayoutAndWindowsFollowTheMonitors) {
  EngineApp engine(kPage);
  std::atomic<int> changes{0};
  engine.App()->Event.OnApplicationEvent(events::Mac::ApplicationDidChangeScreenParameters,
                                         [&](const auto&) { ++changes; });
  engine.Run([&](toolkit::WebView&) {
    auto w = engine.Window();
    ASSERT_TRUE(Driver::WaitFor([&] { return w->IsVisible(); }, kStart));
    // The window manager may settle the first placement in several steps: it counts once neither the
    // display's place of the content nor the window's position has changed for a while.
    const auto placement = [&] { return std::make_pair(contentOnDisplay(engine.Page()), w->Position()); };
    auto placed = placement();
    while (Driver::WaitFor([&] { return placement() != placed; }, 500ms)) placed = placement();
    App& app = *engine.App();
    ASSERT_EQ(screensOf(app), (std::vector<Seen>{{{0, 0, 1280, 800}, true}})) << describe(screensOf(app));
    // The position counts from the primary's top-left corner (here the display's) to the frame's, above the
    // content by the title bar.
    const auto [start, at] = placed;
    const std::pair<int, int> titleBar{start.first - at.first, start.second - at.second};

    struct Step {
      const char* name;
      std::vector<Monitor> monitors;
      std::vector<Seen> screens;
    };
    const std::vector<Step> steps{
        {"a monitor to the right",
         {{0, 0, 0, 1280, 800}, {1, 1280, 0, 1024, 768}},
         {{{0, 0, 1280, 800}, true}, {{1280, 0, 1024, 768}, false}}},
        {"the monitor moved to the left",
         {{0, 1024, 0, 1280, 800}, {1, 0, 0, 1024, 768}},
         {{{0, 0, 1280, 800}, true}, {{-1024, 0, 1024, 768}, false}}},
        {"the other monitor made primary",
         {{1, 0, 0, 1024, 768}, {0, 1024, 0, 1280, 800}},
         {{{0, 0, 1024, 768}, true}, {{1024, 0, 1280, 800}, false}}},
        {"a monitor below, the first one removed",
         {{1, 0, 0, 1024, 768}, {2, 0, 768, 1280, 800}},
         {{{0, 0, 1024, 768}, true}, {{0, 768, 1280, 800}, false}}},
        {"back to one monitor", {{0, 0, 0, 1280, 800}}, {{{0, 0, 1280, 800}, true}}},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.name);
      changes = 0;
      Driver::OnMain([&] { tests::PlaceMonitors(step.monitors); });
      EXPECT_TRUE(Driver::WaitFor([&] { return screensOf(app) == step.screens; }, 10s)) << describe(screensOf(app));
      EXPECT_TRUE(Driver::WaitFor([&] { return changes > 0; }, 10s)) << "no screen change was told";
      // Where the display has the window now, told from the new primary's corner.
      const auto expected = [&] {
        const std::pair<int, int> at = contentOnDisplay(engine.Page());
        return std::pair<int, int>{at.first - step.monitors.front().x - titleBar.first,
                                   at.second - step.monitors.front().y - titleBar.second};
      };
      EXPECT_TRUE(Driver::WaitFor([&] { return w->Position() == expected(); }, 10s))
          << w->Position().first << "," << w->Position().second << " where the display has "
          << expected().first << "," << expected().second;
    }
  });
}

}  // namespace
}  // namespace tolvy::application

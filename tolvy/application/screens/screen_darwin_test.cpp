/*
 * Checks the conversion from toolkit screens to Screen records against a fake toolkit whose
 * screens, windows and system version each test sets. The cases cover scaling into physical
 * pixels, flipping y against the first screen, truncation of products, names by system version,
 * and a window that lies on one screen or on none.
 */
#include "tolvy/application/screens/screen_darwin.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tolvy/application/screens/screen_layout.hpp"
#include "tolvy/toolkit/driver/driver.hpp"
#include "tolvy/toolkit/screen.hpp"
#include "tolvy/toolkit/system_info.hpp"
#include "tolvy/toolkit/window.hpp"

namespace tolvy::application {
namespace {

// The test body runs on the main thread, which owns the toolkit's screens.

toolkit::Screen::Description retina(uint32_t number, toolkit::NSRect frame, const char* name = "Retina") {
  // The visible frame keeps the frame's origin and is 25 points shorter. The device size is twice
  // the frame, matching the scale factor of 2.
  return {.DisplayNumber = number,
          .LocalizedName = name,
          .Frame = frame,
          .VisibleFrame = {frame.X, frame.Y, frame.Width, frame.Height - 25},
          .DeviceSize = {frame.Width * 2, frame.Height * 2},
          .BackingScaleFactor = 2,
          .Rotation = 90};
}

TEST(NativeScreensTest, ARetinaScreenInPhysicalPixelsThenLaidOut) {
  // A 1440×900 point frame at scale 2 becomes 2880×1800 physical pixels.
  toolkit::Screen::SetScreens({retina(7, {0, 0, 1440, 900})});
  std::vector<std::shared_ptr<Screen>> screens = allScreens();
  ASSERT_EQ(screens.size(), 1u);
  const Screen& s = *screens[0];
  EXPECT_EQ(s.ID, "7");
  EXPECT_EQ(s.Name, "Retina");
  EXPECT_TRUE(s.IsPrimary);
  EXPECT_EQ(s.PhysicalBounds, (Rect{0, 0, 2880, 1800}));
  EXPECT_EQ(s.Bounds, s.PhysicalBounds);
  // The menu bar is at the top: the work area starts 25 points down.
  EXPECT_EQ(s.PhysicalWorkArea, (Rect{0, 50, 2880, 1750}));
  EXPECT_EQ(s.Size, (application::Size{2880, 1800}));
  EXPECT_FLOAT_EQ(s.Rotation, 90);

  std::shared_ptr<Screen> primary;
  // A lone primary screen is only scaled, so its bounds go back to 1440×900 in DIP.
  ASSERT_FALSE(calculateScreensDipCoordinates(screens, primary));
  EXPECT_EQ(screens[0]->Bounds, (Rect{0, 0, 1440, 900}));
}

TEST(NativeScreensTest, PositionsAreFlippedAgainstTheFirstScreen) {
  toolkit::Screen::SetScreens({
      retina(1, {0, 0, 1440, 900}),
      retina(2, {-1920, 0, 1920, 1080}),  // to the left, bottoms aligned
      retina(3, {0, 900, 1440, 900}),     // above
  });
  auto screens = allScreens();
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_TRUE(screens[0]->IsPrimary);
  EXPECT_FALSE(screens[1]->IsPrimary);
  EXPECT_FALSE(screens[2]->IsPrimary);
  // -1920 points × 2.
  EXPECT_EQ(screens[1]->X, -3840);
  EXPECT_EQ(screens[1]->Y, -360);  // (900 - 0 - 1080) * 2
  EXPECT_EQ(screens[2]->X, 0);
  // Flipped against the first screen: 900 - 900 - 900 = -900 points, which is -1800 pixels.
  EXPECT_EQ(screens[2]->Y, -1800);
}

TEST(NativeScreensTest, ProductsAreTruncatedTowardZeroAndSizeStaysUnscaled) {
  native::NativeScreenRecord r{.id = "5", .name = std::nullopt, .p_width = 3, .p_height = 4, .width = 3,
                               .height = 5, .x = -3, .y = 3, .w_width = 1, .w_height = 1, .w_x = -1, .w_y = 1,
                               .scaleFactor = 1.5f, .rotation = 0, .isPrimary = false};
  Screen s = cScreenToScreen(r);
  EXPECT_EQ(s.Name, "");
  EXPECT_EQ(s.X, -4);  // -4.5
  EXPECT_EQ(s.Y, 4);   // 4.5
  // Width 3 × 1.5 = 4.5 gives 4, and height 5 × 1.5 = 7.5 gives 7, both truncated.
  EXPECT_EQ(s.Bounds, (Rect{-4, 4, 4, 7}));
  EXPECT_EQ(s.WorkArea, (Rect{-1, 1, 1, 1}));
  EXPECT_EQ(s.Size, (application::Size{3, 4}));
}

TEST(NativeScreensTest, NamesAreEmptyBefore1015) {
  toolkit::Screen::SetScreens({retina(1, {0, 0, 1440, 900})});
  // Below 10.15 the record carries no name, and the empty optional becomes "".
  toolkit::Driver::SetSystemVersion("10.14.6", "18G103");
  EXPECT_EQ(allScreens()[0]->Name, "");
  toolkit::Driver::SetSystemVersion("10.15", "19A583");
  EXPECT_EQ(allScreens()[0]->Name, "Retina");
  // Restores the default version so that later tests see names again.
  toolkit::Driver::SetSystemVersion(std::string(toolkit::kDefaultProductVersion),
                                    std::string(toolkit::kDefaultBuildVersion));
}

TEST(NativeScreensTest, AWindowsScreenAndAWindowOnNone) {
  toolkit::Screen::SetScreens({retina(1, {0, 0, 1440, 900}), retina(2, {1440, 0, 1440, 900})});
  // The frame spans x 1400 to 1800, mostly over screen 2, and the test expects that screen.
  auto window = toolkit::Window::Make({1400, 100, 400, 300});
  Screen s = getScreenForWindow(window.get());
  EXPECT_EQ(s.ID, "2");
  // 1440 points × 2.
  EXPECT_EQ(s.X, 2880);

  // A frame far from both screens puts the window on none. The record then has ID "0" and zero in
  // every other field.
  window->SetFrame({-9000, -9000, 100, 100});
  Screen none = getScreenForWindow(window.get());
  EXPECT_EQ(none.ID, "0");
  EXPECT_EQ(none.Name, "");
  EXPECT_EQ(none.ScaleFactor, 0);
  EXPECT_EQ(none.Bounds, Rect{});
  EXPECT_EQ(none.WorkArea, Rect{});
  EXPECT_EQ(none.Size, application::Size{});
  window->Close();
}

}  // namespace
}  // namespace tolvy::application

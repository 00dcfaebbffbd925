#include "tolvy/application/screens/screen_manager.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tolvy/application/app/app.hpp"

namespace tolvy::application {
namespace {

std::shared_ptr<Screen> platformScreen(std::string id, Rect physical, float scale, bool primary = false) {
  return std::make_shared<Screen>(Screen{.ID = std::move(id), .ScaleFactor = scale, .X = physical.X,
                                         .Y = physical.Y, .Size = physical.Size(), .Bounds = physical,
                                         .PhysicalBounds = physical, .WorkArea = physical,
                                         .PhysicalWorkArea = physical, .IsPrimary = primary});
}

// A retina primary (DIP 0,0 1440x900) and a scale-1 screen to its right (DIP 1440,0 1920x1080).
std::vector<std::shared_ptr<Screen>> twoScreens() {
  return {platformScreen("1", {0, 0, 2880, 1800}, 2, true), platformScreen("2", {2880, 0, 1920, 1080}, 1)};
}

TEST(ScreenManagerTest, BeforeTheFirstLayoutConversionsAnswerTheirInputAndNothingIsNearest) {
  ScreenManager manager(*New({}));
  EXPECT_TRUE(manager.GetAll().empty());
  EXPECT_EQ(manager.GetPrimary(), nullptr);
  EXPECT_EQ(manager.GetByIndex(0), nullptr);
  EXPECT_EQ(manager.DipToPhysicalPoint({5, 7}), (Point{5, 7}));
  EXPECT_EQ(manager.PhysicalToDipPoint({5, 7}), (Point{5, 7}));
  EXPECT_EQ(manager.DipToPhysicalRect({1, 2, 3, 4}), (Rect{1, 2, 3, 4}));
  EXPECT_EQ(manager.PhysicalToDipRect({1, 2, 3, 4}), (Rect{1, 2, 3, 4}));
  EXPECT_EQ(manager.ScreenNearestDipPoint({0, 0}), nullptr);
  EXPECT_EQ(manager.ScreenNearestPhysicalRect({0, 0, 1, 1}), nullptr);
}

TEST(ScreenManagerTest, GettersAnswerCopiesAndALayoutNeverChangesARecordACallerHolds) {
  ScreenManager manager(*New({}));
  std::vector<std::shared_ptr<Screen>> given = twoScreens();
  ASSERT_FALSE(manager.LayoutScreens(given));
  // The records handed in keep the platform's values.
  EXPECT_EQ(given[0]->Bounds, (Rect{0, 0, 2880, 1800}));

  std::shared_ptr<Screen> primary = manager.GetPrimary();
  ASSERT_NE(primary, nullptr);
  EXPECT_EQ(primary->ID, "1");
  EXPECT_EQ(primary->Bounds, (Rect{0, 0, 1440, 900}));
  EXPECT_EQ(manager.GetByID("2")->Bounds, (Rect{1440, 0, 1920, 1080}));
  EXPECT_EQ(manager.GetByID("3"), nullptr);
  EXPECT_EQ(manager.GetByIndex(1)->ID, "2");
  EXPECT_EQ(manager.GetByIndex(-1), nullptr);
  EXPECT_EQ(manager.GetByIndex(2), nullptr);

  // Changing a record handed out changes nothing in the manager.
  primary->Bounds.Width = 1;
  EXPECT_EQ(manager.GetPrimary()->Bounds.Width, 1440);

  // A new layout replaces the list; the records held before stay as they were.
  std::shared_ptr<Screen> held = manager.GetByID("2");
  ASSERT_FALSE(manager.LayoutScreens({platformScreen("2", {0, 0, 1920, 1080}, 1, true)}));
  EXPECT_EQ(held->Bounds, (Rect{1440, 0, 1920, 1080}));
  EXPECT_EQ(manager.GetAll().size(), 1u);
  EXPECT_TRUE(manager.GetByID("2")->IsPrimary);
}

TEST(ScreenManagerTest, AFailedLayoutKeepsThePreviousList) {
  ScreenManager manager(*New({}));
  ASSERT_FALSE(manager.LayoutScreens(twoScreens()));
  struct Case {
    std::vector<std::shared_ptr<Screen>> screens;
    const char* error;
  } cases[] = {
      {{}, "screens parameter is nil or empty"},
      {{platformScreen("9", {0, 0, 10, 10}, 1)}, "no primary screen found"},
      {{platformScreen("8", {0, 0, 10, 10}, 1, true), platformScreen("9", {10, 0, 10, 10}, 1, true)},
       "invalid primary screen found"},
      {{platformScreen("8", {0, 0, 10, 10}, 1, true), nullptr}, "screens parameter has no screen at index 1"},
  };
  for (const auto& c : cases) {
    base::Error err = manager.LayoutScreens(c.screens);
    ASSERT_TRUE(err) << c.error;
    EXPECT_EQ(err.Message(), c.error);
    EXPECT_EQ(manager.GetAll().size(), 2u) << c.error;
    EXPECT_EQ(manager.GetPrimary()->ID, "1") << c.error;
  }
}

TEST(ScreenManagerTest, NearestScreens) {
  ScreenManager manager(*New({}));
  ASSERT_FALSE(manager.LayoutScreens(twoScreens()));
  // A point on no screen falls back to the primary.
  EXPECT_EQ(manager.ScreenNearestDipPoint({1500, 10})->ID, "2");
  EXPECT_EQ(manager.ScreenNearestDipPoint({-5000, -5000})->ID, "1");
  EXPECT_EQ(manager.ScreenNearestPhysicalPoint({2000, 10})->ID, "1");  // physical: still on the primary
  EXPECT_EQ(manager.ScreenNearestPhysicalPoint({2880, 10})->ID, "2");
  // The largest overlap wins; without overlap the smallest gap.
  EXPECT_EQ(manager.ScreenNearestDipRect({1400, 0, 100, 100})->ID, "2");
  EXPECT_EQ(manager.ScreenNearestDipRect({1380, 0, 100, 100})->ID, "1");
  EXPECT_EQ(manager.ScreenNearestPhysicalRect({2800, 0, 200, 100})->ID, "2");
  EXPECT_EQ(manager.DipToPhysicalRect({1300, 0, 200, 100}), (Rect{2600, 0, 400, 200}));
  // Below both screens the second is nearer in DIP, but converted by it the rectangle is nearer the
  // primary in physical space: the second is excluded and the primary answers and converts.
  EXPECT_EQ(manager.ScreenNearestDipRect({1000, 2000, 10, 10})->ID, "1");
  EXPECT_EQ(manager.DipToPhysicalRect({1000, 2000, 10, 10}), (Rect{2000, 4000, 20, 20}));
  EXPECT_EQ(manager.DipToPhysicalPoint({1439, 899}), (Point{2879, 1799}));
  EXPECT_EQ(manager.DipToPhysicalPoint({1440, 0}), (Point{2880, 0}));
  EXPECT_EQ(manager.PhysicalToDipPoint({2879, 1799}), (Point{1439, 899}));
}

// Layouts replace the list while other threads read, convert and look up screens.
TEST(ScreenManagerConcurrencyTest, LayoutsWhileOtherThreadsReadAndConvert) {
  ScreenManager manager(*New({}));
  ASSERT_FALSE(manager.LayoutScreens(twoScreens()));
  std::atomic<bool> stop{false};
  std::atomic<int> inconsistent{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        // Every list the readers see is one whole layout: the primary is 1440 or 720 DIP wide.
        for (const auto& s : manager.GetAll()) {
          if (s->IsPrimary && s->Bounds.Width != 1440 && s->Bounds.Width != 720) ++inconsistent;
        }
        const Point p = manager.DipToPhysicalPoint({100, 100});
        if (p != Point{200, 200} && p != Point{400, 400}) ++inconsistent;
        manager.PhysicalToDipRect({0, 0, 300, 300});
        manager.DipToPhysicalRect({1300, 0, 200, 100});
        manager.ScreenNearestDipRect({1400, 0, 100, 100});
        if (auto primary = manager.GetPrimary(); primary == nullptr) ++inconsistent;
        manager.GetByIndex(1);
        manager.GetByID("2");
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    std::vector<std::shared_ptr<Screen>> screens = twoScreens();
    if (i % 2 == 1) screens[0]->ScaleFactor = 4;  // the primary becomes 720 DIP wide
    ASSERT_FALSE(manager.LayoutScreens(screens));
  }
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(inconsistent, 0);
}

}  // namespace
}  // namespace tolvy::application

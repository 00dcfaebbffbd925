/*
 * Tests the rectangle operations on ordinary values, at the edges of half-open bounds and at the
 * int64 limits, plus the JSON form of screens and geometry types.
 */
#include "tolvy/application/screens/geometry.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "tolvy/application/screens/screen.hpp"
#include "tolvy/base/json.hpp"

namespace tolvy::application {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

TEST(RectTest, CornersSizeAndEmptiness) {
  const Rect r{10, 20, 30, 40};
  EXPECT_EQ(r.Origin(), (Point{10, 20}));
  EXPECT_EQ(r.Corner(), (Point{40, 60}));
  EXPECT_EQ(r.InsideCorner(), (Point{39, 59}));
  EXPECT_EQ(r.Size(), (Size{30, 40}));
  EXPECT_FALSE(r.IsEmpty());
  // Zero and negative width or height both count as empty.
  EXPECT_TRUE((Rect{0, 0, 0, 5}).IsEmpty());
  EXPECT_TRUE((Rect{0, 0, 5, -1}).IsEmpty());
}

TEST(RectTest, ContainsExcludesTheRightAndBottomEdges) {
  const Rect r{10, 20, 30, 40};
  struct Case {
    Point p;
    bool in;
  } cases[] = {
      {{10, 20}, true},  {{39, 59}, true},  {{40, 20}, false}, {{10, 60}, false},
      {{9, 20}, false},  {{10, 19}, false}, {{25, 35}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(r.Contains(c.p), c.in) << c.p.X << "," << c.p.Y;
  // 0 < 0 + 0 fails, so an empty rectangle contains no point.
  EXPECT_FALSE((Rect{0, 0, 0, 10}).Contains({0, 0}));
}

// In the above-left case b ends at -10 and -20, which is 10 and 20 short of a, giving 100 + 400.
TEST(RectTest, IntersectAndDistance) {
  const Rect a{0, 0, 100, 100};
  struct Case {
    Rect b;
    Rect overlap;
    int64_t distance;
  } cases[] = {
      {{50, 50, 100, 100}, {50, 50, 50, 50}, -2500},  // overlapping: minus the overlap's area
      {{100, 0, 10, 10}, {}, 0},                       // touching edges do not overlap
      {{103, 0, 10, 10}, {}, 9},                       // 3 to the right
      {{103, 104, 10, 10}, {}, 9 + 16},                // diagonal gap
      {{-20, -30, 10, 10}, {}, 100 + 400},             // above left
      {{10, 10, 0, 10}, {}, 0},                        // an empty rectangle overlaps nothing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(a.Intersect(c.b), c.overlap) << c.b.X << "," << c.b.Y;
    EXPECT_EQ(a.distanceFromRectSquared(c.b), c.distance) << c.b.X << "," << c.b.Y;
    // The reverse order is checked too, since the gap test looks both ways along each axis.
    EXPECT_EQ(c.b.distanceFromRectSquared(a), c.distance) << "symmetric " << c.b.X << "," << c.b.Y;
  }
}

TEST(RectTest, HugeValuesSaturateInsteadOfOverflowing) {
  // The corner would be kMax - 5 + kMax, which saturates to kMax on both axes.
  const Rect huge{kMax - 5, kMax - 5, kMax, kMax};
  EXPECT_EQ(huge.Corner(), (Point{kMax, kMax}));
  EXPECT_TRUE(huge.Contains({kMax - 1, kMax - 1}));
  const Rect far{kMin, kMin, 1, 1};
  // Both gaps overflow: satSub(kMin, kMax) saturates low and the opposite difference saturates to
  // kMax, so dx and dy are kMax and their squared sum saturates to kMax too.
  EXPECT_EQ(far.distanceFromRectSquared(Rect{kMax - 1, kMax - 1, 1, 1}), kMax);
  const Rect wide{0, 0, kMax, kMax};
  EXPECT_EQ(wide.distanceFromRectSquared(wide), kMin + 1);  // minus the area, which saturates at the maximum
}

TEST(ScreenJSONTest, KeysAreTheFieldNamesInOrder) {
  Screen s{.ID = "7",
           .Name = "Built-in",
           .ScaleFactor = 1.1f,
           .X = 1,
           .Y = 2,
           .Size = {3, 4},
           .Bounds = {1, 2, 3, 4},
           .PhysicalBounds = {5, 6, 7, 8},
           .WorkArea = {1, 3, 3, 2},
           .PhysicalWorkArea = {5, 7, 7, 6},
           .IsPrimary = true,
           .Rotation = 90};
  // The expected text fixes the keys in insertion order, writes 1.1f as 1.1 and the rotation as
  // 90, and nests Size and the rectangles through their own to_json.
  EXPECT_EQ(base::json::Write(base::JSON(s)),
            R"({"ID":"7","Name":"Built-in","ScaleFactor":1.1,"X":1,"Y":2,"Size":{"Width":3,"Height":4},)"
            R"("Bounds":{"X":1,"Y":2,"Width":3,"Height":4},"PhysicalBounds":{"X":5,"Y":6,"Width":7,"Height":8},)"
            R"("WorkArea":{"X":1,"Y":3,"Width":3,"Height":2},"PhysicalWorkArea":{"X":5,"Y":7,"Width":7,"Height":6},)"
            R"("IsPrimary":true,"Rotation":90})");
  EXPECT_EQ(base::json::Write(base::JSON(LRTB{1, 2, 3, 4})), R"({"Left":1,"Right":2,"Top":3,"Bottom":4})");
  EXPECT_EQ(base::json::Write(base::JSON(Point{-1, 2})), R"({"X":-1,"Y":2})");
}

}  // namespace
}  // namespace tolvy::application

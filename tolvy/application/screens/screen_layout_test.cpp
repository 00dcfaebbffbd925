// The layout against hand-worked layouts, its single steps, and conversions that must round-trip on
// every laid-out screen.
#include "tolvy/application/screens/screen_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/screens/screen_manager.hpp"
#include "tolvy/base/json.hpp"

namespace tolvy::application {
namespace {

// The JSON array holds X, Y, width and height in that order.
Rect rectOf(const base::JSON& j) {
  return {j.at(0).get<int64_t>(), j.at(1).get<int64_t>(), j.at(2).get<int64_t>(), j.at(3).get<int64_t>()};
}

// A screen as the platform hands it over: physical values in the DIP fields too.
std::shared_ptr<Screen> platformScreen(const base::JSON& j) {
  // Name, rotation and the other fields stay at their defaults; only what the layout reads is
  // filled in.
  auto s = std::make_shared<Screen>();
  s->ID = j.at("ID").get<std::string>();
  s->ScaleFactor = j.at("ScaleFactor").get<float>();
  // A screen without IsPrimary in the fixture is not primary.
  s->IsPrimary = j.value("IsPrimary", false);
  s->PhysicalBounds = s->Bounds = rectOf(j.at("PhysicalBounds"));
  s->PhysicalWorkArea = s->WorkArea = rectOf(j.at("PhysicalWorkArea"));
  s->X = s->Bounds.X;
  s->Y = s->Bounds.Y;
  s->Size = {s->Bounds.Width, s->Bounds.Height};
  return s;
}

// One fixture case. A non-empty error means LayoutScreens must fail with exactly that message;
// otherwise expect lists the laid-out screens in the order GetAll returns them.
struct Layout {
  std::string name;
  std::vector<std::shared_ptr<Screen>> screens;
  base::JSON expect;
  std::string error;
};

std::vector<Layout> fixtureLayouts() {
  // Reads the fixture file named by TOLVY_SCREEN_LAYOUTS_FIXTURE and parses it as a whole.
  std::ifstream in(TOLVY_SCREEN_LAYOUTS_FIXTURE);
  base::JSON fixture = base::JSON::parse(in);
  std::vector<Layout> layouts;
  for (const auto& l : fixture.at("layouts")) {
    Layout layout{.name = l.at("name").get<std::string>()};
    for (const auto& s : l.at("screens")) layout.screens.push_back(platformScreen(s));
    // A missing expect becomes an empty array, and a missing error becomes "".
    layout.expect = l.value("expect", base::JSON::array());
    layout.error = l.value("error", "");
    layouts.push_back(std::move(layout));
  }
  return layouts;
}

// Rectangles are compared as JSON text so that a failure prints both values readably.
std::string text(Rect r) { return base::json::Write(base::JSON(r)); }

TEST(ScreenLayoutTest, FixtureLayoutsGiveTheHandWorkedGeometry) {
  const std::vector<Layout> layouts = fixtureLayouts();
  // At least ten cases, so a fixture that loads with too few layouts cannot pass quietly.
  ASSERT_GE(layouts.size(), 10u);
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.name);
    // A fresh manager for each layout, so nothing from one case carries into the next.
    ScreenManager manager(*New({}));
    base::Error err = manager.LayoutScreens(layout.screens);
    if (!layout.error.empty()) {
      ASSERT_TRUE(err);
      EXPECT_EQ(err.Message(), layout.error);
      // A failed layout leaves the manager with no screens.
      EXPECT_TRUE(manager.GetAll().empty());
      continue;
    }
    ASSERT_FALSE(err) << err.Message();
    std::vector<std::shared_ptr<Screen>> all = manager.GetAll();
    // GetAll is compared position by position with expect, and also with layout.screens further
    // down, so it must keep the input order.
    ASSERT_EQ(all.size(), layout.expect.size());
    for (size_t i = 0; i < all.size(); ++i) {
      const base::JSON& want = layout.expect[i];
      const Screen& got = *all[i];
      SCOPED_TRACE(got.ID);
      EXPECT_EQ(got.ID, want.at("ID").get<std::string>());
      EXPECT_EQ(text(got.Bounds), text(rectOf(want.at("Bounds"))));
      EXPECT_EQ(text(got.WorkArea), text(rectOf(want.at("WorkArea"))));
      EXPECT_EQ(got.X, got.Bounds.X);
      EXPECT_EQ(got.Y, got.Bounds.Y);
      // Size is checked only where the fixture gives it.
      if (want.contains("Size")) {
        EXPECT_EQ(got.Size, (Size{want["Size"][0].get<int64_t>(), want["Size"][1].get<int64_t>()}));
      }
      // The physical rectangles are the platform's.
      EXPECT_EQ(got.PhysicalBounds, layout.screens[i]->PhysicalBounds);
      EXPECT_EQ(got.PhysicalWorkArea, layout.screens[i]->PhysicalWorkArea);
    }
  }
}

// The points of a grid over a rectangle, its edges and corners included.
std::vector<Point> grid(Rect r) {
  std::vector<int64_t> xs, ys;
  for (int i = 0; i <= 16; ++i) {
    // Seventeen evenly spaced coordinates from the first pixel to the last, using integer
    // division: width 1440 gives X, X+89, ..., X+1439.
    xs.push_back(r.X + (r.Width - 1) * i / 16);
    ys.push_back(r.Y + (r.Height - 1) * i / 16);
  }
  // Adds the second and second-to-last pixels as well, where rounding near an edge is most likely
  // to go wrong.
  xs.push_back(r.X + 1);
  ys.push_back(r.Y + 1);
  xs.push_back(r.X + r.Width - 2);
  ys.push_back(r.Y + r.Height - 2);
  std::vector<Point> points;
  // Every pairing of the 19 x and 19 y values, 361 points in all.
  for (int64_t x : xs) {
    for (int64_t y : ys) points.push_back({x, y});
  }
  return points;
}

TEST(ScreenLayoutTest, ConversionsRoundTripOverGridsOnEveryPlacedScreen) {
  for (const auto& layout : fixtureLayouts()) {
    if (!layout.error.empty()) continue;
    SCOPED_TRACE(layout.name);
    ScreenManager manager(*New({}));
    ASSERT_FALSE(manager.LayoutScreens(layout.screens));
    std::vector<std::shared_ptr<Screen>> all = manager.GetAll();
    for (size_t i = 0; i < all.size(); ++i) {
      // An unplaced screen keeps physical values in its DIP fields: there is nothing to convert back to.
      if (layout.expect[i].value("unplaced", false)) continue;
      const Screen& s = *all[i];
      SCOPED_TRACE(s.ID);
      // The tolerance for round trips that start in physical pixels. One DIP covers f physical
      // pixels, so a physical point may come back anywhere within that span.
      const double f = s.ScaleFactor;
      for (Point p : grid(s.Bounds)) {
        // A DIP point must land inside the screen's physical bounds and convert back to itself
        // exactly.
        const Point physical = manager.DipToPhysicalPoint(p);
        EXPECT_TRUE(s.PhysicalBounds.Contains(physical)) << p.X << "," << p.Y;
        EXPECT_EQ(manager.PhysicalToDipPoint(physical), p) << p.X << "," << p.Y;
      }
      // Physical to DIP and back loses the position inside one DIP, so only closeness within f is
      // required.
      for (Point p : grid(s.PhysicalBounds)) {
        const Point back = manager.DipToPhysicalPoint(manager.PhysicalToDipPoint(p));
        EXPECT_LE(std::abs(static_cast<double>(back.X - p.X)), f) << p.X << "," << p.Y;
        EXPECT_LE(std::abs(static_cast<double>(back.Y - p.Y)), f) << p.X << "," << p.Y;
      }
      // Rectangles from each grid point to the screen's far corner, and the whole screen.
      for (Point p : grid(s.Bounds)) {
        // A rectangle from p to the screen's far corner in DIP, which must survive the round trip
        // exactly.
        const Rect r{p.X, p.Y, s.Bounds.X + s.Bounds.Width - p.X, s.Bounds.Y + s.Bounds.Height - p.Y};
        EXPECT_EQ(text(manager.PhysicalToDipRect(manager.DipToPhysicalRect(r))), text(r));
      }
      // The whole screen must map exactly in both directions.
      EXPECT_EQ(manager.DipToPhysicalRect(s.Bounds), s.PhysicalBounds);
      EXPECT_EQ(manager.PhysicalToDipRect(s.PhysicalBounds), s.Bounds);
      for (Point p : grid(s.PhysicalBounds)) {
        const Rect r{p.X, p.Y, s.PhysicalBounds.X + s.PhysicalBounds.Width - p.X,
                     s.PhysicalBounds.Y + s.PhysicalBounds.Height - p.Y};
        const Rect back = manager.DipToPhysicalRect(manager.PhysicalToDipRect(r));
        EXPECT_LE(std::abs(static_cast<double>(back.X - r.X)), f) << text(r) << " " << text(back);
        EXPECT_LE(std::abs(static_cast<double>(back.Y - r.Y)), f) << text(r) << " " << text(back);
        // The origin may shift by up to f, but the far corner must come back exact.
        EXPECT_EQ(back.Corner(), r.Corner()) << text(r) << " " << text(back);
      }
    }
  }
}

// A screen as handed over before layout, with every rectangle equal to physical. It is not
// primary.
Screen at(Rect physical, float scale = 1, std::string id = "s") {
  return Screen{.ID = std::move(id), .ScaleFactor = scale, .X = physical.X, .Y = physical.Y,
                .Size = physical.Size(), .Bounds = physical, .PhysicalBounds = physical,
                .WorkArea = physical, .PhysicalWorkArea = physical};
}

// Each case is checked against a 100×100 parent at the origin, for both touching and side.
TEST(ScreenLayoutTest, SideOfTheParentIncludingCornerContacts) {
  const Screen parent = at({0, 0, 100, 100});
  struct Case {
    const char* name;
    Rect screen;
    bool touching;
    Alignment alignment;
  } cases[] = {
      {"right", {100, 20, 50, 50}, true, Alignment::RIGHT},
      {"left", {-50, 20, 50, 50}, true, Alignment::LEFT},
      {"above", {20, -50, 50, 50}, true, Alignment::TOP},
      {"below", {20, 100, 50, 50}, true, Alignment::BOTTOM},
      {"corner below right", {100, 100, 50, 50}, true, Alignment::BOTTOM},
      {"corner below left", {-50, 100, 50, 50}, true, Alignment::BOTTOM},
      {"corner top left", {-50, -50, 50, 50}, true, Alignment::LEFT},
      {"corner top right", {100, -50, 50, 50}, true, Alignment::TOP},
      {"apart", {101, 0, 50, 50}, false, Alignment::kNone},
      {"overlapping", {50, 50, 100, 100}, false, Alignment::kNone},
  };
  for (const auto& c : cases) {
    const Screen s = at(c.screen);
    EXPECT_EQ(areScreensTouching(s, parent), c.touching) << c.name;
    EXPECT_EQ(getScreenAlignment(s, parent), c.alignment) << c.name;
  }
}

// Every case lies to the right of a parent that is 800 high at scale 2. The last case starts at
// -200 and ends at 1400, which is past both ends of the parent, so its offset is measured over its
// own length of 1600 at its own scale of 4: -200 / 4 = -50.
TEST(ScreenLayoutTest, OffsetsAreMeasuredFromTheNearerReferenceInTheParentsScale) {
  auto parent = std::make_shared<Screen>(at({0, 0, 1000, 800}, 2));
  struct Case {
    const char* name;
    Rect screen;
    float scale;
    OffsetReference reference;
    int64_t offset;
  } cases[] = {
      {"ends line up", {1000, 300, 500, 500}, 1, OffsetReference::END, 0},
      {"from the start", {1000, 200, 500, 400}, 1, OffsetReference::BEGIN, 100},
      {"hanging over the start", {1000, -100, 500, 400}, 1, OffsetReference::END, 250},
      {"over both ends, in its own scale", {1000, -200, 500, 1600}, 4, OffsetReference::BEGIN, -50},
  };
  for (const auto& c : cases) {
    auto s = std::make_shared<Screen>(at(c.screen, c.scale));
    ScreenPlacement p = calculateScreenPlacement(s, parent);
    EXPECT_EQ(p.alignment, Alignment::RIGHT) << c.name;
    EXPECT_EQ(p.offsetReference, c.reference) << c.name;
    EXPECT_EQ(p.offset, c.offset) << c.name;
  }
}

TEST(ScreenLayoutTest, DegenerateInputLeavesNothingUndefined) {
  // A parent edge of length 0 gives offset 0.
  auto line = std::make_shared<Screen>(at({0, 0, 0, 100}));
  auto below = std::make_shared<Screen>(at({0, 100, 50, 50}));
  ScreenPlacement p = calculateScreenPlacement(below, line);
  EXPECT_EQ(p.alignment, Alignment::BOTTOM);
  EXPECT_EQ(p.offset, 0);
  // A scale factor of 0 or less, or not a number, leaves a screen unscaled.
  for (float scale : {0.0f, -2.0f, std::nanf("")}) {
    Screen s = at({0, 0, 300, 200}, scale);
    applyDPIScaling(s);
    EXPECT_EQ(s.Bounds, (Rect{0, 0, 300, 200})) << scale;
    EXPECT_EQ(s.dipToPhysicalPoint({10, 10}, false), (Point{10, 10})) << scale;
  }
  // A parent whose scale is 0 places its children as if unscaled.
  auto zero = std::make_shared<Screen>(at({0, 0, 1000, 800}, 0));
  auto child = std::make_shared<Screen>(at({1000, 200, 500, 400}));
  // Scale 0 counts as 1, so the distance of 200 is kept unchanged.
  EXPECT_EQ(calculateScreenPlacement(child, zero).offset, 200);
}

TEST(ScreenLayoutTest, AnOverlapIsRemovedAlongTheShorterAxisHorizontallyWhenEqual) {
  Screen source = at({0, 0, 100, 100}, 1, "a");
  Screen equal = at({50, 50, 100, 100}, 1, "b");
  // The overlap is 50 across and 50 down. The tie goes to x, so b moves right to the source's
  // right edge.
  fixScreenIntersection(equal, source);
  EXPECT_EQ(equal.Bounds, (Rect{100, 50, 100, 100}));
  EXPECT_EQ(equal.X, 100);
  EXPECT_EQ(equal.WorkArea.X, 100);

  Screen lower = at({60, 80, 100, 100}, 1, "c");  // 40 into the source across, 20 down
  fixScreenIntersection(lower, source);
  EXPECT_EQ(lower.Bounds, (Rect{60, 100, 100, 100}));
  EXPECT_EQ(lower.Y, 100);
  EXPECT_EQ(lower.WorkArea.Y, 100);

  // X is -80, so the candidate move is 0 - 20 = -20 across, against 100 - 10 = 90 down. The
  // smaller move takes the screen left.
  Screen leftOf = at({-80, 10, 100, 100}, 1, "d");  // negative X: moved to the left of the source
  fixScreenIntersection(leftOf, source);
  EXPECT_EQ(leftOf.Bounds, (Rect{-100, 10, 100, 100}));
}

// Depths are 0, 1 and 2 for primary, a and b. b has the smaller squared distance (62500 against
// 90000), but depth sorts first, so b is checked after a. b then moves down by 100 rather than
// right by 150.
TEST(ScreenLayoutTest, OverlapsAreRemovedInOrderOfDepthBeforeDistance) {
  // b hangs off a, which hangs off the primary; b is nearer the origin but deeper, so b moves, not a.
  auto primary = std::make_shared<Screen>(at({0, 0, 100, 100}, 1, "1"));
  primary->IsPrimary = true;
  auto a = std::make_shared<Screen>(at({300, 0, 100, 100}, 1, "2"));
  auto b = std::make_shared<Screen>(at({250, 0, 100, 100}, 1, "3"));
  std::vector<ScreenPlacement> placements{{.screen = a, .parent = primary}, {.screen = b, .parent = a}};
  // The list puts b before a, so the sort, not the input order, decides which screen moves.
  deIntersectScreens({primary, b, a}, *primary, placements);
  EXPECT_EQ(a->Bounds, (Rect{300, 0, 100, 100}));
  EXPECT_EQ(b->Bounds, (Rect{250, 100, 100, 100}));
}

}  // namespace
}  // namespace tolvy::application

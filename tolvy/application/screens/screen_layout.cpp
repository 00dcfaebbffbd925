/*
 * Lays screens out in DIP around the primary screen, starting from DIP fields that hold physical
 * pixels. First it walks depth first from the primary, and each screen touching a screen already
 * reached gets a placement: the side of its parent and an offset, computed on physical values.
 * Then every placed screen is scaled and moved next to its already placed parent, in discovery
 * order. Finally, overlaps left by rounding are pushed apart, in order of depth. All sums and
 * products saturate instead of overflowing.
 */
#include "tolvy/application/screens/screen_layout.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "tolvy/application/screens/saturating.hpp"

namespace tolvy::application {

using geometry::clampToInt64;
using geometry::satAbs;
using geometry::satAdd;
using geometry::satMul;
using geometry::satSub;

namespace {

// Left and top are inclusive; right and bottom are the first coordinates past the screen.
struct edges {
  int64_t left, top, right, bottom;
};

edges edgesOf(const Screen& s) {
  return {s.X, s.Y, satAdd(s.Bounds.X, s.Bounds.Width), satAdd(s.Bounds.Y, s.Bounds.Height)};
}

// The common edges of two screens: the larger start and the smaller end on each axis.
edges common(const Screen& a, const Screen& b) {
  // For a (0,0,100,100) and b (100,20,50,50) this gives left 100, top 20, right 100, bottom 70: a
  // zero-width column marks their shared edge.
  const edges ea = edgesOf(a), eb = edgesOf(b);
  return {std::max(ea.left, eb.left), std::max(ea.top, eb.top), std::min(ea.right, eb.right),
          std::min(ea.bottom, eb.bottom)};
}

// floor(distance / length × length / scale), each step in single precision; a length of 0 gives 0.
int64_t singlePrecisionOffset(int64_t distance, int64_t length, float scale) {
  // Avoids dividing by zero.
  if (length == 0) return 0;
  const float l = static_cast<float>(length);
  const float fraction = static_cast<float>(distance) / l;
  // The distance is rebuilt as fraction × length in float, and that rounding is part of the fixed
  // result. For example, distance 200, length 800 and scale 2 give 0.25 × 800 / 2 = 100.
  const float scaled = fraction * l / static_cast<float>(geometry::effectiveScale(scale));
  // floor rounds negative offsets down, so -200 over length 1600 at scale 4 gives exactly -50.
  return clampToInt64(std::floor(static_cast<double>(scaled)));
}

// ceil(v / f) in double precision.
int64_t ceilDiv(int64_t v, double f) { return clampToInt64(std::ceil(static_cast<double>(v) / f)); }

// Splits remaining into the screens that touch parent and the rest. Both groups keep their order,
// and each screen lands in exactly one of them.
std::vector<std::shared_ptr<Screen>> findAndRemoveTouchingScreens(std::vector<std::shared_ptr<Screen>>& remaining,
                                                                  const Screen& parent) {
  std::vector<std::shared_ptr<Screen>> touching;
  std::vector<std::shared_ptr<Screen>> rest;
  for (auto& s : remaining) {
    (areScreensTouching(*s, parent) ? touching : rest).push_back(std::move(s));
  }
  remaining = std::move(rest);
  return touching;
}

}  // namespace

// Screens touch when their common area is a line on one axis with a non-negative extent on the
// other. A shared corner gives zero on both axes and counts as touching. Overlapping screens have
// positive extents and screens apart have a negative one, so neither counts.
bool areScreensTouching(const Screen& a, const Screen& b) {
  const edges c = common(a, b);
  if (c.right == c.left) return c.bottom >= c.top;
  if (c.bottom == c.top) return c.right >= c.left;
  return false;
}

Alignment getScreenAlignment(const Screen& screen, const Screen& parent) {
  const edges c = common(screen, parent);
  const bool vertical = c.right == c.left, horizontal = c.bottom == c.top;
  // Corner contact: the screen's top on the common top means it is below the parent. Otherwise, a
  // common left equal to the parent's left means it sits at the upper left and counts as LEFT; the
  // rest is the upper right and counts as TOP.
  if (vertical && horizontal) {
    if (c.top == screen.Y) return Alignment::BOTTOM;
    if (c.left == parent.X) return Alignment::LEFT;
    return Alignment::TOP;
  }
  // A shared vertical edge at the screen's own left means the screen starts where the parent ends,
  // so it lies to the right.
  if (vertical) return c.left == screen.X ? Alignment::RIGHT : Alignment::LEFT;
  if (horizontal) return c.top == screen.Y ? Alignment::BOTTOM : Alignment::TOP;
  return Alignment::kNone;
}

ScreenPlacement calculateScreenPlacement(const std::shared_ptr<Screen>& screen,
                                         const std::shared_ptr<Screen>& parent) {
  ScreenPlacement p{.screen = screen, .parent = parent, .alignment = getScreenAlignment(*screen, *parent)};
  const edges s = edgesOf(*screen), q = edgesOf(*parent);
  int64_t s0 = 0, s1 = 0, p0 = 0, p1 = 0;
  // TOP and BOTTOM measure along x, LEFT and RIGHT along y. kNone leaves all four values at 0.
  if (p.alignment == Alignment::TOP || p.alignment == Alignment::BOTTOM) {
    s0 = s.left, s1 = s.right, p0 = q.left, p1 = q.right;
  } else if (p.alignment != Alignment::kNone) {
    s0 = s.top, s1 = s.bottom, p0 = q.top, p1 = q.bottom;
  }
  const int64_t lp = satSub(p1, p0);
  // Parent from y 0 to 800, screen from 300 to 800: the ends line up, so the offset is 0 from the
  // end.
  if (satSub(s1, p0) == lp) {
    // The ends line up.
    p.offset = 0;
    p.offsetReference = OffsetReference::END;
  } else if (satSub(s0, p0) >= 0) {
    p.offset = singlePrecisionOffset(satSub(s0, p0), lp, parent->ScaleFactor);
    p.offsetReference = OffsetReference::BEGIN;
  } else if (satSub(s1, p0) > lp) {
    // The screen overhangs both ends of its parent: a negative offset in the screen's own scale.
    p.offset = singlePrecisionOffset(satSub(s0, p0), satSub(s1, s0), screen->ScaleFactor);
    p.offsetReference = OffsetReference::BEGIN;
  } else {
    p.offset = singlePrecisionOffset(satSub(p1, s1), lp, parent->ScaleFactor);
    p.offsetReference = OffsetReference::END;
  }
  return p;
}

// Origin of Bounds is left alone, because apply moves it. The work area's offsets from that origin
// and all sizes are divided by the scale and rounded up: 2880×1800 at 2 becomes 1440×900, and a
// work-area offset of 50 becomes 25. Sizes come from the physical rectangles, but the work-area
// offsets come from the current values, so each screen is scaled once per layout.
void applyDPIScaling(Screen& s) {
  // A factor of 0, a negative factor or NaN has an effective scale of 1, so the screen keeps its
  // physical values.
  if (s.ScaleFactor == 1.0f || geometry::effectiveScale(s.ScaleFactor) == 1.0) return;
  const double f = s.ScaleFactor;
  s.WorkArea.X = satAdd(s.Bounds.X, ceilDiv(satSub(s.WorkArea.X, s.Bounds.X), f));
  s.WorkArea.Y = satAdd(s.Bounds.Y, ceilDiv(satSub(s.WorkArea.Y, s.Bounds.Y), f));
  s.Bounds.Width = ceilDiv(s.PhysicalBounds.Width, f);
  s.Bounds.Height = ceilDiv(s.PhysicalBounds.Height, f);
  s.WorkArea.Width = ceilDiv(s.PhysicalWorkArea.Width, f);
  s.WorkArea.Height = ceilDiv(s.PhysicalWorkArea.Height, f);
  s.Size = {s.Bounds.Width, s.Bounds.Height};
}

// Turns the offset back into a position along the parent's edge. From the end, the screen's far
// edge sits offset before the parent's far edge: parent width 1440, screen width 960 and offset 0
// give 480. The clamp to between -size and the parent's length keeps at least the shared edge or
// corner in contact.
void ScreenPlacement::apply() const {
  const Rect pb = parent->Bounds;
  const int64_t sw = screen->Bounds.Width, sh = screen->Bounds.Height;
  int64_t x = 0, y = 0;
  if (alignment == Alignment::TOP || alignment == Alignment::BOTTOM) {
    int64_t o = offsetReference == OffsetReference::BEGIN ? offset : satSub(pb.Width, satAdd(offset, sw));
    o = std::max(std::min(o, pb.Width), -sw);
    x = satAdd(pb.X, o);
    y = alignment == Alignment::TOP ? satSub(pb.Y, sh) : satAdd(pb.Y, pb.Height);
  } else {
    int64_t o = offsetReference == OffsetReference::BEGIN ? offset : satSub(pb.Height, satAdd(offset, sh));
    o = std::max(std::min(o, pb.Height), -sh);
    y = satAdd(pb.Y, o);
    x = alignment == Alignment::LEFT ? satSub(pb.X, sw) : satAdd(pb.X, pb.Width);
  }
  Screen& s = *screen;
  // The work area moves by the same amount as the origin, which keeps its offset inside the
  // bounds. This uses the old X and Y, so it must come before they are overwritten.
  s.WorkArea.X = satAdd(s.WorkArea.X, satSub(x, s.X));
  s.WorkArea.Y = satAdd(s.WorkArea.Y, satSub(y, s.Y));
  s.X = s.Bounds.X = x;
  s.Y = s.Bounds.Y = y;
}

// A target with X ≥ 0 is pushed right until its left meets the source's right, and a negative X is
// pushed left. Y is handled the same way. Only the shorter of the two moves is made, with ties
// going to x: an overlap of 50 by 50 moves across, and one of 40 across by 20 down moves down.
// Sizes are untouched.
void fixScreenIntersection(Screen& target, const Screen& source) {
  const edges t = edgesOf(target), s = edgesOf(source);
  const int64_t dx = target.X >= 0 ? satSub(s.right, t.left) : satSub(s.left, t.right);
  const int64_t dy = target.Y >= 0 ? satSub(s.bottom, t.top) : satSub(s.top, t.bottom);
  int64_t moveX = 0, moveY = 0;
  if (satAbs(dx) <= satAbs(dy)) {
    moveX = dx;
  } else {
    moveY = dy;
  }
  target.X = satAdd(target.X, moveX);
  target.Bounds.X = satAdd(target.Bounds.X, moveX);
  target.WorkArea.X = satAdd(target.WorkArea.X, moveX);
  target.Y = satAdd(target.Y, moveY);
  target.Bounds.Y = satAdd(target.Bounds.Y, moveY);
  target.WorkArea.Y = satAdd(target.WorkArea.Y, moveY);
}

void deIntersectScreens(const std::vector<std::shared_ptr<Screen>>& screens, const Screen& primary,
                        const std::vector<ScreenPlacement>& placements) {
  // Screens whose parent chain does not reach the primary were never placed, and they sort last
  // with this depth. The value also bounds the walk up the chain.
  constexpr int kUnplacedDepth = 100;
  std::map<std::string, std::string> parents;
  // Maps each placed screen's ID to its parent's ID. With duplicate IDs, the last placement wins.
  for (const auto& p : placements) parents[p.screen->ID] = p.parent->ID;

  struct entry {
    std::shared_ptr<Screen> screen;
    int depth;
    int64_t distance;
  };
  std::vector<entry> ordered;
  ordered.reserve(screens.size());
  for (const auto& s : screens) {
    int depth = 0;
    // The primary is recognised by address and has depth 0. Every other screen has depth 1 or
    // more, so the primary sorts first and is never moved.
    if (s.get() != &primary) {
      std::string id = s->ID;
      while (id != primary.ID && depth < kUnplacedDepth) {
        auto it = parents.find(id);
        if (it == parents.end()) {
          depth = kUnplacedDepth;
          break;
        }
        id = it->second;
        ++depth;
      }
    }
    // The squared distance from the origin, saturating.
    ordered.push_back({s, depth, satAdd(satMul(s->X, s->X), satMul(s->Y, s->Y))});
  }
  std::stable_sort(ordered.begin(), ordered.end(), [](const entry& a, const entry& b) {
    if (a.depth != b.depth) return a.depth < b.depth;
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.screen->ID < b.screen->ID;
  });
  // Each screen is checked against every screen before it, and those have already reached their
  // final positions by then.
  for (size_t i = 1; i < ordered.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (ordered[i].screen->intersects(*ordered[j].screen)) fixScreenIntersection(*ordered[i].screen, *ordered[j].screen);
    }
  }
}

base::Error calculateScreensDipCoordinates(const std::vector<std::shared_ptr<Screen>>& screens,
                                           std::shared_ptr<Screen>& primary) {
  // Cleared first so that a failure without a primary leaves it null.
  primary = nullptr;
  std::vector<std::shared_ptr<Screen>> remaining;
  for (const auto& s : screens) {
    if (s->IsPrimary) {
      primary = s;
    } else {
      remaining.push_back(s);
    }
  }
  if (!primary) return base::NewError("no primary screen found");
  // More than one screen marked primary makes remaining too short. primary then holds the last one
  // found.
  if (remaining.size() != screens.size() - 1) return base::NewError("invalid primary screen found");

  // Depth first from the primary screen; screens that never touch a placed one stay where they are.
  std::vector<ScreenPlacement> placements;
  // Popping the last screen pushed makes the walk depth first. A screen leaves remaining the first
  // time it touches a popped screen, so it gets exactly one parent.
  std::vector<std::shared_ptr<Screen>> stack{primary};
  while (!stack.empty()) {
    std::shared_ptr<Screen> parent = stack.back();
    stack.pop_back();
    for (auto& s : findAndRemoveTouchingScreens(remaining, *parent)) {
      placements.push_back(calculateScreenPlacement(s, parent));
      stack.push_back(std::move(s));
    }
  }

  // A parent is always scaled and placed before its children.
  applyDPIScaling(*primary);
  for (const auto& p : placements) {
    // Scaling comes before apply, because apply places the screen using its DIP width and height.
    applyDPIScaling(*p.screen);
    p.apply();
  }
  // Unplaced screens still take part: they sort last and are pushed out of every placed screen
  // they overlap.
  deIntersectScreens(screens, *primary, placements);
  return nullptr;
}

}  // namespace tolvy::application

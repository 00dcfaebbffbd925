/*
 * Implements the rectangle operations with half-open bounds, sending every edge computation
 * through saturating add, subtract and multiply so values near the int64 limits clamp instead of
 * wrapping. Intersect feeds distanceFromRectSquared.
 */
#include "tolvy/application/screens/geometry.hpp"

#include <algorithm>

#include "tolvy/application/screens/saturating.hpp"

namespace tolvy::application {

using geometry::satAdd;
using geometry::satMul;
using geometry::satSub;

Point Rect::Corner() const { return {satAdd(X, Width), satAdd(Y, Height)}; }

// For {10, 20, 30, 40} this gives {39, 59}; when the corner saturates at the maximum, the result
// is one below it.
Point Rect::InsideCorner() const { return {satSub(satAdd(X, Width), 1), satSub(satAdd(Y, Height), 1)}; }

bool Rect::Contains(Point p) const {
  // The right and bottom edges saturate, so even a rectangle reaching past the range never
  // contains the maximum value itself.
  return X <= p.X && p.X < satAdd(X, Width) && Y <= p.Y && p.Y < satAdd(Y, Height);
}

Rect Rect::Intersect(const Rect& other) const {
  if (IsEmpty() || other.IsEmpty()) return {};
  const int64_t left = std::max(X, other.X);
  const int64_t top = std::max(Y, other.Y);
  const int64_t right = std::min(satAdd(X, Width), satAdd(other.X, other.Width));
  const int64_t bottom = std::min(satAdd(Y, Height), satAdd(other.Y, other.Height));
  // Touching edges make right equal left, so they give the zero rectangle rather than an empty one
  // at the seam.
  if (right <= left || bottom <= top) return {};
  return {left, top, satSub(right, left), satSub(bottom, top)};
}

int64_t Rect::distanceFromRectSquared(const Rect& other) const {
  if (Rect overlap = Intersect(other); !overlap.IsEmpty()) return -satMul(overlap.Width, overlap.Height);
  // Each gap is how far one rectangle starts past the other's far edge, or zero when their spans
  // overlap or touch; b at x 103 against a at 0 with width 100 gives 3.
  const int64_t dx = std::max<int64_t>(
      0, std::max(satSub(X, satAdd(other.X, other.Width)), satSub(other.X, satAdd(X, Width))));
  const int64_t dy = std::max<int64_t>(
      0, std::max(satSub(Y, satAdd(other.Y, other.Height)), satSub(other.Y, satAdd(Y, Height))));
  return satAdd(satMul(dx, dx), satMul(dy, dy));
}

void to_json(base::JSON& j, const Point& p) { j = base::JSON{{"X", p.X}, {"Y", p.Y}}; }
void to_json(base::JSON& j, const Size& s) { j = base::JSON{{"Width", s.Width}, {"Height", s.Height}}; }
void to_json(base::JSON& j, const Rect& r) {
  j = base::JSON{{"X", r.X}, {"Y", r.Y}, {"Width", r.Width}, {"Height", r.Height}};
}
void to_json(base::JSON& j, const LRTB& b) {
  j = base::JSON{{"Left", b.Left}, {"Right", b.Right}, {"Top", b.Top}, {"Bottom", b.Bottom}};
}

}  // namespace tolvy::application

/*
 * Converts points and rectangles between a screen's Bounds and its PhysicalBounds, scaling each
 * axis by the screen's factor and snapping the far edge so a whole screen maps onto a whole
 * screen. A rectangle goes through the point conversion twice, once for its origin and once for
 * its past-the-end corner. Every offset uses saturating arithmetic. Screens are also written as
 * JSON.
 */
#include "tolvy/application/screens/screen.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "tolvy/application/screens/saturating.hpp"

namespace tolvy::application {

using geometry::clampToInt64;
using geometry::satAdd;
using geometry::satSub;

namespace geometry {

double effectiveScale(float factor) {
  // Zero, negative, NaN and infinite factors all become 1.0, so the conversions below never divide
  // by zero.
  return factor > 0 && std::isfinite(factor) ? static_cast<double>(factor) : 1.0;
}

}  // namespace geometry

namespace {

// One axis of a point: r is the offset from the screen's origin, length the screen's length on the
// source side and target the length on the other side.
int64_t dipToPhysical(int64_t r, int64_t dipLength, int64_t physicalLength, double f, int64_t d) {
  // d is 0 for a past-the-end corner and 1 for an inside point, so the far edge or the last point
  // maps exactly. With width 100, physical 150 and f 1.5, inside point 99 gives 149, corner 100
  // gives 150 and 50 gives 75.
  if (r == satSub(dipLength, d)) return satSub(physicalLength, d);
  return clampToInt64(std::floor(f * static_cast<double>(r)));
}

int64_t physicalToDip(int64_t r, int64_t physicalLength, int64_t dipLength, double f, int64_t d) {
  if (r == satSub(physicalLength, d)) return satSub(dipLength, d);
  // Rounds up where the forward mapping rounds down: at f 1.5, 75 gives 50 and 76 gives 51.
  return clampToInt64(std::ceil(static_cast<double>(r) / f));
}

// A 32-bit float as the shortest decimal that reads back as that float, so 1.1f is written 1.1.
double shortestFloat(float v) {
  if (!std::isfinite(v)) return v;
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  if (ec != std::errc()) return v;
  *end = '\0';
  // Reading the shortest text back as a double avoids widening the float directly, which would
  // carry its binary rounding error into the output.
  return std::strtod(buf, nullptr);
}

}  // namespace

bool Screen::intersects(const Screen& other) const {
  const int64_t left = std::max(X, other.X);
  const int64_t top = std::max(Y, other.Y);
  const int64_t right = std::min(satAdd(Bounds.X, Bounds.Width), satAdd(other.Bounds.X, other.Bounds.Width));
  const int64_t bottom = std::min(satAdd(Bounds.Y, Bounds.Height), satAdd(other.Bounds.Y, other.Bounds.Height));
  // Both comparisons are strict, so screens that only share an edge do not intersect.
  return left < right && top < bottom;
}

Point Screen::dipToPhysicalPoint(Point p, bool corner) const {
  const double f = geometry::effectiveScale(ScaleFactor);
  const int64_t d = corner ? 0 : 1;
  return {satAdd(dipToPhysical(satSub(p.X, Bounds.X), Bounds.Width, PhysicalBounds.Width, f, d), PhysicalBounds.X),
          satAdd(dipToPhysical(satSub(p.Y, Bounds.Y), Bounds.Height, PhysicalBounds.Height, f, d),
                 PhysicalBounds.Y)};
}

Point Screen::physicalToDipPoint(Point p, bool corner) const {
  const double f = geometry::effectiveScale(ScaleFactor);
  const int64_t d = corner ? 0 : 1;
  return {satAdd(physicalToDip(satSub(p.X, PhysicalBounds.X), PhysicalBounds.Width, Bounds.Width, f, d), Bounds.X),
          satAdd(physicalToDip(satSub(p.Y, PhysicalBounds.Y), PhysicalBounds.Height, Bounds.Height, f, d),
                 Bounds.Y)};
}

Rect Screen::dipToPhysicalRect(Rect r) const {
  const Point origin = dipToPhysicalPoint(r.Origin(), false);
  const Point corner = dipToPhysicalPoint(r.Corner(), true);
  // The origin is mapped as an inside point and the corner as past-the-end, so {0, 0, 100, 100} on
  // a 100-to-150 screen becomes width 150.
  return {origin.X, origin.Y, satSub(corner.X, origin.X), satSub(corner.Y, origin.Y)};
}

Rect Screen::physicalToDipRect(Rect r) const {
  const Point origin = physicalToDipPoint(r.Origin(), false);
  const Point corner = physicalToDipPoint(r.Corner(), true);
  return {origin.X, origin.Y, satSub(corner.X, origin.X), satSub(corner.Y, origin.Y)};
}

void to_json(base::JSON& j, const Screen& s) {
  j = base::JSON::object();
  j["ID"] = s.ID;
  j["Name"] = s.Name;
  // ScaleFactor and Rotation both go through shortestFloat, so 1.1f is written as 1.1.
  j["ScaleFactor"] = shortestFloat(s.ScaleFactor);
  j["X"] = s.X;
  j["Y"] = s.Y;
  j["Size"] = s.Size;
  j["Bounds"] = s.Bounds;
  j["PhysicalBounds"] = s.PhysicalBounds;
  j["WorkArea"] = s.WorkArea;
  j["PhysicalWorkArea"] = s.PhysicalWorkArea;
  j["IsPrimary"] = s.IsPrimary;
  j["Rotation"] = shortestFloat(s.Rotation);
}

}  // namespace tolvy::application

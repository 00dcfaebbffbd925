// One screen of the system: its physical geometry as the platform reports it and, once laid out, its
// geometry in device-independent pixels (DIP) around the primary screen.
#pragma once

#include <string>

#include "tolvy/application/screens/geometry.hpp"
#include "tolvy/base/json.hpp"

namespace tolvy::application {

struct Screen {
  // The platform's display number in decimal.
  std::string ID;
  std::string Name;
  // Physical pixels per DIP.
  float ScaleFactor = 0;
  // Kept equal to Bounds.X and Bounds.Y.
  int64_t X = 0;
  int64_t Y = 0;
  // After layout the DIP size of Bounds.
  application::Size Size;
  Rect Bounds;
  Rect PhysicalBounds;
  // The usable area, without menu bar and dock.
  Rect WorkArea;
  Rect PhysicalWorkArea;
  bool IsPrimary = false;
  // Degrees.
  float Rotation = 0;

  Point Origin() const { return {X, Y}; }
  // Touching edges do not intersect.
  bool intersects(const Screen& other) const;

  // Conversions within this screen. A corner point is the first point past a rectangle; the last DIP
  // column and row map exactly onto the last physical ones (the screen's far edge for a corner).
  Point dipToPhysicalPoint(Point p, bool corner) const;
  Point physicalToDipPoint(Point p, bool corner) const;
  Rect dipToPhysicalRect(Rect r) const;
  Rect physicalToDipRect(Rect r) const;
};

void to_json(base::JSON& j, const Screen& s);

namespace geometry {

// The scale factor a screen is scaled by: a factor of 0 or less (or not a number) leaves it unscaled.
double effectiveScale(float factor);

}  // namespace geometry

}  // namespace tolvy::application

// Integer geometry with a top-left origin (y grows downwards), shared by windows and screens. Positions
// and sizes may come from an application, so the operations never overflow: they stop at the ends of the
// 64-bit range.
#pragma once

#include <cstdint>

#include "tolvy/base/json.hpp"

namespace tolvy::application {

struct Point {
  int64_t X = 0;
  int64_t Y = 0;

  bool operator==(const Point&) const = default;
};

struct Size {
  int64_t Width = 0;
  int64_t Height = 0;

  bool operator==(const Size&) const = default;
};

struct Rect {
  int64_t X = 0;
  int64_t Y = 0;
  int64_t Width = 0;
  int64_t Height = 0;

  bool operator==(const Rect&) const = default;

  Point Origin() const { return {X, Y}; }
  // The first point past the rectangle on both axes.
  Point Corner() const;
  // The last point inside it.
  Point InsideCorner() const;
  application::Size Size() const { return {Width, Height}; }
  bool IsEmpty() const { return Width <= 0 || Height <= 0; }
  // Right and bottom edges are outside.
  bool Contains(Point p) const;
  // The overlap, or the zero rectangle when there is none.
  Rect Intersect(const Rect& other) const;
  // Minus the overlap's area when the two overlap, otherwise the squared gap between them; smaller is nearer.
  int64_t distanceFromRectSquared(const Rect& other) const;
};

// Border sizes of a window frame.
struct LRTB {
  int64_t Left = 0;
  int64_t Right = 0;
  int64_t Top = 0;
  int64_t Bottom = 0;

  bool operator==(const LRTB&) const = default;
};

// JSON keys are the field names.
void to_json(base::JSON& j, const Point& p);
void to_json(base::JSON& j, const Size& s);
void to_json(base::JSON& j, const Rect& r);
void to_json(base::JSON& j, const LRTB& b);

}  // namespace tolvy::application

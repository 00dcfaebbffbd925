// Integer arithmetic for geometry that may come from an application: sums, products and squares stop at
// the ends of int64_t instead of overflowing, and doubles become integers without leaving the range.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace tolvy::application::geometry {

inline constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
inline constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

inline int64_t satAdd(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kMax : kMin;
  return r;
}

inline int64_t satSub(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kMax : kMin;
  return r;
}

inline int64_t satMul(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) return (a < 0) == (b < 0) ? kMax : kMin;
  return r;
}

inline int64_t satAbs(int64_t a) { return a == kMin ? kMax : (a < 0 ? -a : a); }

// v as an integer, limited to the range of int64_t; NaN gives 0.
inline int64_t clampToInt64(double v) {
  if (std::isnan(v)) return 0;
  // 2^63 is the first double above the range; every double below it converts exactly.
  if (v >= 9223372036854775808.0) return kMax;
  if (v < -9223372036854775808.0) return kMin;
  return static_cast<int64_t>(v);
}

}  // namespace tolvy::application::geometry

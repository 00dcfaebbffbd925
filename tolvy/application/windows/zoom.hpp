// The zoom factors a window holds.
#pragma once

#include <limits>

namespace tolvy::application {

// The largest: the native view keeps its magnification in single precision. SetZoom takes a larger factor
// as this one; a page asking for more is refused.
inline constexpr double kMaxZoom = std::numeric_limits<float>::max();

}  // namespace tolvy::application

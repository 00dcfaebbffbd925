// The layout of screens in DIP around the primary screen. Deterministic: the same list always gives the
// same coordinates, so every step and rounding below is fixed.
#pragma once

#include <memory>
#include <vector>

#include "tolvy/application/screens/screen.hpp"
#include "tolvy/base/error.hpp"

namespace tolvy::application {

// The side of the parent at which a screen lies; kNone when the two do not touch.
enum class Alignment : int { kNone = -1, TOP = 0, RIGHT = 1, BOTTOM = 2, LEFT = 3 };
// Whether an offset is measured from the parent's left/top or from its right/bottom.
enum class OffsetReference : int { BEGIN = 0, END = 1 };

struct ScreenPlacement {
  std::shared_ptr<Screen> screen;
  std::shared_ptr<Screen> parent;
  Alignment alignment = Alignment::kNone;
  int64_t offset = 0;
  OffsetReference offsetReference = OffsetReference::BEGIN;

  // Moves the screen (already scaled) next to its parent (already placed), on DIP values.
  void apply() const;
};

bool areScreensTouching(const Screen& a, const Screen& b);
Alignment getScreenAlignment(const Screen& screen, const Screen& parent);
// On the physical values, before any scaling.
ScreenPlacement calculateScreenPlacement(const std::shared_ptr<Screen>& screen, const std::shared_ptr<Screen>& parent);
// Turns the DIP fields from physical into device-independent values; the physical rectangles stay.
void applyDPIScaling(Screen& screen);
// Pushes each screen out of those before it, ordered by depth below the primary, distance from the origin
// and ID.
void deIntersectScreens(const std::vector<std::shared_ptr<Screen>>& screens, const Screen& primary,
                        const std::vector<ScreenPlacement>& placements);
void fixScreenIntersection(Screen& target, const Screen& source);

// Lays out screens in place; primary receives the primary screen (also on some errors, as found).
base::Error calculateScreensDipCoordinates(const std::vector<std::shared_ptr<Screen>>& screens,
                                           std::shared_ptr<Screen>& primary);

}  // namespace tolvy::application

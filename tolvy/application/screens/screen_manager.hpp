// The screens of the system (App::Screen): the platform hands over a fresh list at start-up and on every
// change of the screen configuration; the manager lays it out in DIP around the primary screen and
// converts coordinates between physical and device-independent space.
//
// The manager keeps its own copies of the records: a layout never changes a record handed in or handed
// out, and every record it hands out is a copy the caller may keep or change.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "tolvy/application/screens/geometry.hpp"
#include "tolvy/application/screens/screen.hpp"
#include "tolvy/base/error.hpp"

namespace tolvy::application {

class App;

class ScreenManager {
 public:
  explicit ScreenManager(App& app) : app_(app) {}
  ScreenManager(const ScreenManager&) = delete;
  ScreenManager& operator=(const ScreenManager&) = delete;

  // The current list in order; empty before the first layout.
  std::vector<std::shared_ptr<Screen>> GetAll() const;
  // The primary screen, or null before the first layout.
  std::shared_ptr<Screen> GetPrimary() const;
  // The first screen with this ID, or null.
  std::shared_ptr<Screen> GetByID(const std::string& id) const;
  // The screen at index, or null outside the list.
  std::shared_ptr<Screen> GetByIndex(int64_t index) const;

  // Replaces the list by a laid-out copy of screens. On error the previous list stays in force.
  base::Error LayoutScreens(const std::vector<std::shared_ptr<Screen>>& screens);

  // Conversions through the screen nearest to the input. Before the first layout they answer their
  // input unchanged.
  Point DipToPhysicalPoint(Point p) const;
  Point PhysicalToDipPoint(Point p) const;
  Rect DipToPhysicalRect(Rect r) const;
  Rect PhysicalToDipRect(Rect r) const;

  // The first screen containing the point, else the primary screen; null before the first layout.
  std::shared_ptr<Screen> ScreenNearestDipPoint(Point p) const;
  std::shared_ptr<Screen> ScreenNearestPhysicalPoint(Point p) const;
  // The screen with the largest overlap or, without one, the smallest gap; null before the first layout.
  std::shared_ptr<Screen> ScreenNearestDipRect(Rect r) const;
  std::shared_ptr<Screen> ScreenNearestPhysicalRect(Rect r) const;

 private:
  using record = std::shared_ptr<const Screen>;

  // These expect mu_ held (shared or exclusive).
  record screenNearestPoint(Point p, bool physical) const;
  record screenNearestRect(Rect r, bool physical, const std::set<std::string>& excluded) const;
  record screenNearestDipRect(Rect r) const;

  [[maybe_unused]] App& app_;
  mutable std::shared_mutex mu_;
  std::vector<record> screens_;
  record primaryScreen_;
};

}  // namespace tolvy::application

/*
 * Keeps the laid-out screen list behind a shared mutex. LayoutScreens checks and copies the
 * platform's records, lays the copies out in DIP, then swaps in both the list and the primary
 * under the exclusive lock. Every getter and conversion takes the shared lock. Getters hand out
 * fresh copies, so callers never reach the stored records. The private nearest-screen helpers
 * expect the lock already held; the public conversions use them to pick a screen and let that
 * screen convert.
 */
#include "tolvy/application/screens/screen_manager.hpp"

#include <mutex>

#include "tolvy/application/screens/screen_layout.hpp"
#include "tolvy/base/sprintf.hpp"

namespace tolvy::application {
namespace {

// A null record stays null, so getters answer null before the first layout instead of copying
// nothing.
std::shared_ptr<Screen> copyOf(const std::shared_ptr<const Screen>& s) {
  return s ? std::make_shared<Screen>(*s) : nullptr;
}

}  // namespace

std::vector<std::shared_ptr<Screen>> ScreenManager::GetAll() const {
  std::shared_lock lock(mu_);
  std::vector<std::shared_ptr<Screen>> all;
  all.reserve(screens_.size());
  for (const auto& s : screens_) all.push_back(copyOf(s));
  return all;
}

std::shared_ptr<Screen> ScreenManager::GetPrimary() const {
  std::shared_lock lock(mu_);
  return copyOf(primaryScreen_);
}

std::shared_ptr<Screen> ScreenManager::GetByID(const std::string& id) const {
  std::shared_lock lock(mu_);
  for (const auto& s : screens_) {
    if (s->ID == id) return copyOf(s);
  }
  return nullptr;
}

std::shared_ptr<Screen> ScreenManager::GetByIndex(int64_t index) const {
  std::shared_lock lock(mu_);
  // Both sides out of range answer null: with two screens, -1 and 2 do.
  if (index < 0 || static_cast<uint64_t>(index) >= screens_.size()) return nullptr;
  return copyOf(screens_[static_cast<size_t>(index)]);
}

base::Error ScreenManager::LayoutScreens(const std::vector<std::shared_ptr<Screen>>& screens) {
  // Every entry is checked and copied before the lock is taken, so a null entry fails without
  // blocking readers and the layout never writes into the caller's records.
  if (screens.empty()) return base::NewError("screens parameter is nil or empty");
  std::vector<std::shared_ptr<Screen>> copies;
  copies.reserve(screens.size());
  for (size_t i = 0; i < screens.size(); ++i) {
    if (!screens[i]) return base::Errorf("screens parameter has no screen at index %d", i);
    copies.push_back(std::make_shared<Screen>(*screens[i]));
  }
  // One layout at a time; readers see the old list or the new one, never one half done.
  std::unique_lock lock(mu_);
  std::shared_ptr<Screen> primary;
  // Returning here, before the assignments, leaves the previous list and primary in force.
  if (base::Error err = calculateScreensDipCoordinates(copies, primary)) return err;
  screens_.assign(copies.begin(), copies.end());
  primaryScreen_ = primary;
  return nullptr;
}

ScreenManager::record ScreenManager::screenNearestPoint(Point p, bool physical) const {
  for (const auto& s : screens_) {
    // The first containing screen in list order wins; with none, the primary answers, which is
    // null before any layout.
    if ((physical ? s->PhysicalBounds : s->Bounds).Contains(p)) return s;
  }
  return primaryScreen_;
}

ScreenManager::record ScreenManager::screenNearestRect(Rect r, bool physical,
                                                       const std::set<std::string>& excluded) const {
  record nearest;
  int64_t best = 0;
  for (const auto& s : screens_) {
    if (excluded.contains(s->ID)) continue;
    const int64_t distance = r.distanceFromRectSquared(physical ? s->PhysicalBounds : s->Bounds);
    // The !nearest test takes the first unexcluded screen whatever best holds; the strict < keeps
    // the earlier screen on ties.
    if (!nearest || distance < best) {
      nearest = s;
      best = distance;
    }
  }
  return nearest;
}

// A DIP rectangle may sit nearest one screen in DIP and another once converted: the result is the first
// candidate that both coordinate systems agree on, or the last candidate.
ScreenManager::record ScreenManager::screenNearestDipRect(Rect r) const {
  std::set<std::string> excluded;
  record candidate = screenNearestRect(r, false, excluded);
  // The loop stops with one unexcluded screen left, which is then returned unchecked. With two
  // screens and DIP rect {1000,2000,10,10}, screen 2 is nearest in DIP, but converted by it the
  // rect is nearer the primary, so screen 2 is excluded and the primary is returned.
  while (candidate && excluded.size() + 1 < screens_.size()) {
    record physical = screenNearestRect(candidate->dipToPhysicalRect(r), true, {});
    if (physical == candidate) return candidate;
    excluded.insert(candidate->ID);
    record next = screenNearestRect(r, false, excluded);
    if (!next) return candidate;
    candidate = next;
  }
  return candidate;
}

Point ScreenManager::DipToPhysicalPoint(Point p) const {
  std::shared_lock lock(mu_);
  record s = screenNearestPoint(p, false);
  // With no layout yet, s is null and the point passes through unchanged.
  return s ? s->dipToPhysicalPoint(p, false) : p;
}

Point ScreenManager::PhysicalToDipPoint(Point p) const {
  std::shared_lock lock(mu_);
  record s = screenNearestPoint(p, true);
  return s ? s->physicalToDipPoint(p, false) : p;
}

Rect ScreenManager::DipToPhysicalRect(Rect r) const {
  std::shared_lock lock(mu_);
  record s = screenNearestDipRect(r);
  return s ? s->dipToPhysicalRect(r) : r;
}

Rect ScreenManager::PhysicalToDipRect(Rect r) const {
  std::shared_lock lock(mu_);
  record s = screenNearestRect(r, true, {});
  return s ? s->physicalToDipRect(r) : r;
}

std::shared_ptr<Screen> ScreenManager::ScreenNearestDipPoint(Point p) const {
  std::shared_lock lock(mu_);
  return copyOf(screenNearestPoint(p, false));
}

std::shared_ptr<Screen> ScreenManager::ScreenNearestPhysicalPoint(Point p) const {
  std::shared_lock lock(mu_);
  return copyOf(screenNearestPoint(p, true));
}

std::shared_ptr<Screen> ScreenManager::ScreenNearestDipRect(Rect r) const {
  std::shared_lock lock(mu_);
  return copyOf(screenNearestDipRect(r));
}

std::shared_ptr<Screen> ScreenManager::ScreenNearestPhysicalRect(Rect r) const {
  std::shared_lock lock(mu_);
  return copyOf(screenNearestRect(r, true, {}));
}

}  // namespace tolvy::application

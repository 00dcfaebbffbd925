/*
 * Keeps the control accent colour as process-wide state guarded by a mutex, starting as system
 * blue; setters and getters copy the colour under the lock.
 */
#include "tolvy/toolkit/color.hpp"

#include <mutex>

namespace tolvy::toolkit {
namespace {

constexpr Color kSystemBlue{0.0, 122.0 / 255.0, 1.0, 1.0, true};

std::mutex& accentLock() {
  // Both the mutex and the colour are allocated once and never freed, so they are never destroyed.
  static auto* mu = new std::mutex;
  return *mu;
}

Color& accent() {
  static auto* c = new Color(kSystemBlue);
  return *c;
}

}  // namespace

std::optional<Color> Color::UsingSRGB() const {
  if (!Convertible) return std::nullopt;
  return *this;
}

Color Color::ControlAccentColor() {
  // The colour is copied out while the lock is held, so a concurrent set cannot tear the copy.
  std::lock_guard lock(accentLock());
  return accent();
}

Color Color::SystemBlueColor() { return kSystemBlue; }

void Color::SetControlAccentColor(Color c) {
  std::lock_guard lock(accentLock());
  accent() = c;
}

}  // namespace tolvy::toolkit

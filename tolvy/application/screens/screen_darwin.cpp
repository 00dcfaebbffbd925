/*
 * Turns native screen records into Screen values whose DIP fields still hold physical pixels, and
 * hands them to a ScreenManager for layout. The native list is read inside a task passed to
 * InvokeSyncWithResult, while the conversion to shared Screen values runs on the caller's thread.
 * layoutCurrentScreens keeps a read counter, a mutex and the number of the newest read laid out as
 * statics, shared by every call.
 */
#include "tolvy/application/screens/screen_darwin.hpp"

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

#include "tolvy/application/app/main_thread.hpp"

namespace tolvy::application {
namespace {

// Multiplies in double precision and truncates toward zero, so -3 × 1.5 = -4.5 gives -4. A NaN
// product, for example from a NaN scale, gives 0. The ±9.2e18 bounds lie just inside the int64_t
// range, so the final cast is always defined.
int64_t scaled(int32_t v, double s) {
  const double product = static_cast<double>(v) * s;
  if (std::isnan(product)) return 0;
  // A 32-bit value times a float scale can pass the 64-bit range only through an absurd scale.
  if (product >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (product <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(product);
}

}  // namespace

Screen cScreenToScreen(native::NativeScreenRecord record) {
  const double s = static_cast<double>(record.scaleFactor);
  Screen screen;
  screen.ID = std::move(record.id);
  screen.Name = record.name.value_or("");
  screen.ScaleFactor = record.scaleFactor;
  // X and Y take the same products as Bounds.X and Bounds.Y, which keeps the rule Screen states
  // for them.
  screen.X = scaled(record.x, s);
  screen.Y = scaled(record.y, s);
  screen.Size = {record.p_width, record.p_height};
  screen.Bounds = {scaled(record.x, s), scaled(record.y, s), scaled(record.width, s), scaled(record.height, s)};
  // The copy happens before any layout. The layout later rewrites Bounds but leaves PhysicalBounds
  // as the platform's value.
  screen.PhysicalBounds = screen.Bounds;
  screen.WorkArea = {scaled(record.w_x, s), scaled(record.w_y, s), scaled(record.w_width, s),
                     scaled(record.w_height, s)};
  screen.PhysicalWorkArea = screen.WorkArea;
  screen.IsPrimary = record.isPrimary;
  screen.Rotation = static_cast<float>(record.rotation);
  return screen;
}

std::vector<std::shared_ptr<Screen>> allScreens() {
  std::vector<native::NativeScreenRecord> records =
      InvokeSyncWithResult([] { return native::getAllScreens(); });
  std::vector<std::shared_ptr<Screen>> screens;
  screens.reserve(records.size());
  for (auto& r : records) screens.push_back(std::make_shared<Screen>(cScreenToScreen(std::move(r))));
  return screens;
}

base::Error layoutCurrentScreens(ScreenManager& manager) {
  static std::atomic<uint64_t> reads{0};
  static std::mutex layoutMu;
  static uint64_t laidOut = 0;  // under layoutMu
  uint64_t read = 0;
  // The number is taken inside the task, next to the read itself, so it follows the order in which
  // the system was actually read rather than the order in which callers arrived.
  std::vector<native::NativeScreenRecord> records = InvokeSyncWithResult([&read] {
    read = ++reads;
    return native::getAllScreens();
  });
  std::vector<std::shared_ptr<Screen>> screens;
  screens.reserve(records.size());
  for (auto& r : records) screens.push_back(std::make_shared<Screen>(cScreenToScreen(std::move(r))));
  // Conversion happens before taking the lock, so the mutex covers only the comparison and the
  // layout.
  std::lock_guard lock(layoutMu);
  // A stale read returns no error and leaves manager untouched. Each read gets its own number, so
  // a read cannot equal one already laid out.
  if (read < laidOut) return nullptr;
  laidOut = read;
  return manager.LayoutScreens(screens);
}

Screen getScreenForWindow(void* nativeWindow) {
  return cScreenToScreen(native::getScreenForWindow(nativeWindow));
}

}  // namespace tolvy::application

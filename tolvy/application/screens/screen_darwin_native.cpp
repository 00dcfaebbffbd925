#include "tolvy/application/screens/screen_darwin_native.hpp"

#include <cmath>
#include <limits>

#include "tolvy/base/sprintf.hpp"
#include "tolvy/toolkit/screen.hpp"
#include "tolvy/toolkit/system_info.hpp"
#include "tolvy/toolkit/window.hpp"

namespace tolvy::application::native {
namespace {

// Truncated toward zero and kept inside the 32-bit range (a value outside it, or not a number, would be
// undefined behaviour to convert).
int32_t truncated(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// The height that flips global coordinates to a top-left origin: the first screen's, or the main one's.
double flipHeight() {
  auto screens = toolkit::Screen::Screens();
  if (!screens.empty()) return screens.front()->Frame().Height;
  auto main = toolkit::Screen::MainScreen();
  return main ? main->Frame().Height : 0;
}

NativeScreenRecord processScreen(const toolkit::Screen& screen, double h0, bool withNames) {
  NativeScreenRecord r;
  r.id = base::Sprintf("%d", screen.DisplayNumber());
  if (withNames) r.name = screen.LocalizedName();
  r.p_width = truncated(screen.DeviceSize().Width);
  r.p_height = truncated(screen.DeviceSize().Height);
  const toolkit::NSRect frame = screen.Frame();
  r.width = truncated(frame.Width);
  r.height = truncated(frame.Height);
  r.x = truncated(frame.X);
  r.y = truncated(h0 - frame.Y - frame.Height);
  const toolkit::NSRect visible = screen.VisibleFrame();
  r.w_width = truncated(visible.Width);
  r.w_height = truncated(visible.Height);
  r.w_x = truncated(visible.X);
  r.w_y = truncated(h0 - visible.Y - visible.Height);
  r.scaleFactor = static_cast<float>(screen.BackingScaleFactor());
  r.rotation = toolkit::DisplayRotation(screen.DisplayNumber());
  return r;
}

bool namesAvailable() { return toolkit::CurrentSystemVersion().AtLeast(10, 15); }

}  // namespace

std::vector<NativeScreenRecord> getAllScreens() {
  const auto screens = toolkit::Screen::Screens();
  const double h0 = flipHeight();
  const bool withNames = namesAvailable();
  std::vector<NativeScreenRecord> records;
  records.reserve(screens.size());
  for (size_t i = 0; i < screens.size(); ++i) {
    records.push_back(processScreen(*screens[i], h0, withNames));
    records.back().isPrimary = i == 0;
  }
  return records;
}

NativeScreenRecord getScreenForWindow(void* nativeWindow) {
  auto* window = static_cast<toolkit::Window*>(nativeWindow);
  std::shared_ptr<toolkit::Screen> screen = window ? window->Screen() : nullptr;
  if (!screen) {
    // The values of an absent screen: display number 0 and nothing else.
    NativeScreenRecord none;
    none.id = "0";
    return none;
  }
  return processScreen(*screen, flipHeight(), namesAvailable());
}

}  // namespace tolvy::application::native

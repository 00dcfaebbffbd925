// The native side of the screens: one record per display, read from the system's screen list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvy::application::native {

// Positions and sizes in points with a top-left origin at the first screen's top-left corner, device
// sizes in pixels.
struct NativeScreenRecord {
  // The display number in decimal.
  std::string id;
  // The localised name; none before 10.15.
  std::optional<std::string> name;
  int32_t p_width = 0;
  int32_t p_height = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t w_width = 0;
  int32_t w_height = 0;
  int32_t w_x = 0;
  int32_t w_y = 0;
  float scaleFactor = 0;
  double rotation = 0;
  bool isPrimary = false;
};

// Every screen in the system's order, the first one primary. Main thread.
std::vector<NativeScreenRecord> getAllScreens();
// The record of the screen the native window lies on; a record of empty values when it lies on none.
// Main thread.
NativeScreenRecord getScreenForWindow(void* nativeWindow);

}  // namespace tolvy::application::native

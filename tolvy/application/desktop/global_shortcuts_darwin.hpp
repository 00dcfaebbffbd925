// The macOS global shortcuts: key names to virtual key codes and accelerator modifiers to the native
// modifier masks.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "tolvy/application/windows/accelerator.hpp"

namespace tolvy::application {

inline constexpr uint32_t carbonCmdKey = 0x100;
inline constexpr uint32_t carbonShiftKey = 0x200;
inline constexpr uint32_t carbonOptionKey = 0x800;
inline constexpr uint32_t carbonControlKey = 0x1000;

// Key name (as the accelerator parser yields it) to virtual key code, in table order.
const std::vector<std::pair<std::string_view, uint16_t>>& macKeyCodes();
// The native mask of the modifiers; a value that is no modifier adds nothing.
uint32_t carbonModifiers(const std::vector<modifier>& modifiers);

}  // namespace tolvy::application

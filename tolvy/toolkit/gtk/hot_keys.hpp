// Global hot keys on the GTK face: key grabs on the root window of an X display; a display that allows no
// grab (Wayland) refuses every registration.
#pragma once

#include <memory>

#include "tolvy/toolkit/hot_keys.hpp"

namespace tolvy::toolkit {

std::unique_ptr<HotKeyGrabs> MakeGtkHotKeyGrabs();

}  // namespace tolvy::toolkit

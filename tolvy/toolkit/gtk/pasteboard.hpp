// The general pasteboard on the GTK face: the display's CLIPBOARD selection, which other programs and the
// page engine's own copy and paste share.
#pragma once

#include <memory>

#include "tolvy/toolkit/pasteboard.hpp"

namespace tolvy::toolkit {

std::unique_ptr<Pasteboard> MakeGtkPasteboard();

}  // namespace tolvy::toolkit

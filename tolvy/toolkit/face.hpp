// Which face of the toolkit this process shows: the headless model alone, or the model mirrored to GTK
// (real windows, the display's monitors). The environment variable TOLVY_TOOLKIT chooses ("headless" or
// "gtk"); unset, GTK is chosen when a display can be opened. Decided once, on first use, on the main thread.
#pragma once

namespace tolvy::toolkit {

enum class Face { Headless, Gtk };

// GTK is initialised by the first call that returns Gtk. A "gtk" choice without a display, or another
// value, is a fault: the user asked for something that cannot be given.
Face ToolkitFace();

}  // namespace tolvy::toolkit

// Which face the toolkit shows: the headless model, played by the Driver, or GTK, where windows and web
// views are real (a page engine runs the pages). The environment variable TOLVY_TOOLKIT=headless|gtk
// chooses; unset, GTK is chosen when a display can be opened.
#pragma once

namespace tolvy::toolkit {

enum class Face { Headless, Gtk };

inline constexpr const char kFaceVariable[] = "TOLVY_TOOLKIT";

// Decided on first use, on the main thread, and kept for the process; choosing GTK initialises it. A value
// other than the two, or "gtk" without a display, ends the process with a message saying so.
Face CurrentFace();
// Whether the face was left to choose (the variable unset) and took the headless one for want of a display:
// no window is shown, and nothing but the application itself ends it.
bool HeadlessForWantOfDisplay();

}  // namespace tolvy::toolkit

// The screens of the GTK face: the display's monitors (GdkMonitor), the primary one first, in global points
// (origin at the primary monitor's bottom-left, y upwards), with their work areas and scales. Main thread.
#pragma once

#include <gdk/gdk.h>

#include "tolvy/toolkit/screen.hpp"

namespace tolvy::toolkit {

// Reads the monitors into the screen list, and again whenever the display's monitors change; each change
// posts the application's screen-parameters notification.
void WatchDisplayScreens();

// A rectangle of the display (top-left origin, logical pixels) in global points, and back.
NSRect FromDisplay(const GdkRectangle& r);
GdkRectangle ToDisplay(const NSRect& r);

}  // namespace tolvy::toolkit

// A display of the test process's own: Xvfb (or Xorg with its dummy driver, for several monitors) on a free
// display number, and a window manager on it when asked,
// so that tests of real windows neither meet other tests' windows nor depend on the machine's desktop.
// Both programs end with the process.
#pragma once

#include <gdk/gdk.h>

#include <chrono>
#include <functional>
#include <vector>

namespace tolvy::tests {

// Starts the display (1280 x 800) and points DISPLAY at it; fails the process when Xvfb cannot start. Call
// before the toolkit first opens the display.
void StartPrivateDisplay(bool withWindowManager);

// Starts a headless Wayland compositor (weston) in a runtime folder of the process's own and points
// WAYLAND_DISPLAY at it; with XWayland, DISPLAY at its X server, else DISPLAY is unset. Fails the process when
// the compositor does not start. Call before the toolkit first opens the display.
void StartPrivateWaylandSession(bool withXWayland);

// Starts Xorg with its dummy video driver instead, whose outputs are monitors GDK sees as a real display's:
// the first (1280 x 800) is on and primary, the others off until PlaceMonitors turns them on. Fails the
// process when Xorg cannot start.
void StartMultiMonitorDisplay(bool withWindowManager);

// A monitor of that display: its output's number and its rectangle in the display's (root) coordinates.
struct Monitor {
  int output;
  int x, y, width, height;
};

// Lays the monitors out as a user does with the display's settings: those listed are on where they say,
// the first of them primary; the others are off.
void PlaceMonitors(const std::vector<Monitor>& monitors);

// Starts a session bus of the process's own and points DBUS_SESSION_BUS_ADDRESS at it, so that desktop
// services a test plays never meet the user's. Call before anything connects to the session bus.
void StartPrivateSessionBus();

// Runs the main context on the calling (main) thread until cond() holds; false when the deadline passed.
bool PumpUntil(const std::function<bool()>& cond, std::chrono::milliseconds deadline = std::chrono::seconds(10));

// What another client does to a window of this process on the display, as the window manager or the user
// would: asks for a size, clicks the close button (the window manager's delete request).
void RequestSize(GdkWindow* window, int width, int height);
void ClickCloseButton(GdkWindow* window);

// Gives the display's one monitor another size, as a user changing the resolution does.
void ResizeScreen(int width, int height);

}  // namespace tolvy::tests

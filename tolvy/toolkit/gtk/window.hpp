// The GTK face of a window: a GtkWindow that mirrors the window's model and feeds what the user and the
// window manager do back into it, on the main thread.
#pragma once

#include <memory>

#include "tolvy/toolkit/window.hpp"

typedef struct _GtkWindow GtkWindow;

namespace tolvy::toolkit {

// A backend for w, made when w is registered on the GTK face.
std::unique_ptr<WindowBackend> MakeGtkWindowBackend(Window& w);

// The GtkWindow showing w; null on the headless face, for a panel, and once w has closed.
GtkWindow* NativeWindow(const Window& w);

// Every window on the display tells its frame again as the display has it now: global points are counted
// from the primary monitor's bottom edge, so a change of the monitors moves every frame in them.
void ReportWindowFrames();

}  // namespace tolvy::toolkit

// A drag from another application over a window, as the system runs it for the window's destinations:
// whichever face saw the drag (the display's drag protocol, or the Driver in tests) reports its steps here.
// The destination under the entering point keeps the drag until it leaves or drops, and a drag its latest
// answer refused (none) does not drop: the destination hears that it exited instead. One drag per window.
// Main thread only; the caller delivers each step as an input event.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tolvy/toolkit/view.hpp"

namespace tolvy::toolkit {

// The drag enters w at a point of the window (bottom-left origin) with its pasteboard's types and files;
// ends a drag still over w first, unannounced. The destination's answer; none when nothing takes it.
uint64_t DragEnter(Window& w, std::vector<std::string> types, std::vector<std::string> files, NSPoint at);
// The drag moves; the destination's answer, or the one it gave last when it gives none.
uint64_t DragUpdate(Window& w, NSPoint at);
// The drag leaves w.
void DragExit(Window& w);
// The drag drops at a point; whether the destination took it.
bool DragDrop(Window& w, NSPoint at);

}  // namespace tolvy::toolkit

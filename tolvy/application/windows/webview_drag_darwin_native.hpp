// Files dragged onto a window: the back-end entries of the drop overlay and of the window delegate, and
// the drag-over throttle. Every entry is called on the main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tolvy/base/timer.hpp"

namespace tolvy::application::native {

// Runs "window._tolvy.handleDragEnter();" / "window._tolvy.handleDragLeave();" in the window's page.
void macosOnDragEnter(uint32_t windowID);
void macosOnDragExit(uint32_t windowID);
// A drag-over point: a move of 5 or more on an axis is sent at once, smaller ones at most once per 50 ms
// with the latest point; the first point of a window waits for the timer.
void macosOnDragOver(uint32_t windowID, int x, int y);
// A drop: hands the names and the point to the window's drop processing.
void processDragItems(uint32_t windowID, const std::vector<std::string>& names, int x, int y);
// Forgets the window's throttle (stopping its timer) and its cached platform window.
void clearWindowDragCache(uint32_t windowID);

// Where the throttle's one-shot timers come from; tests install one they fire by hand. An empty source
// puts back base::AfterFunc. The function to run is small and copyable, so arming a timer costs no
// allocation of its own.
using dragTimerSource =
    std::function<std::shared_ptr<base::Timer>(std::chrono::milliseconds, std::function<void()>)>;
void setDragTimerSource(dragTimerSource source);
// The throttle's delay.
inline constexpr std::chrono::milliseconds kDragOverDelay{50};

}  // namespace tolvy::application::native

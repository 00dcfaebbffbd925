// The record a page's file drop puts on the application's drag-and-drop queue, and the drag feedback's
// throttle.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tolvy/application/windows/window_event.hpp"

namespace tolvy::application {

struct dragAndDropMessage {
  uint64_t windowId = 0;
  std::vector<std::string> filenames;
  // Left 0: the drop point travels in DropTarget.
  int X = 0;
  int Y = 0;
  std::shared_ptr<DropTargetDetails> DropTarget;  // may be null
};

// The last drag-over point feedback was sent for; a point closer than 5 on both axes sends nothing.
struct dragHover {
  int x = 0;
  int y = 0;

  // Whether (nx, ny) is far enough to send; when it is, it becomes the last point.
  bool moveTo(int nx, int ny) {
    if (std::abs(nx - x) < 5 && std::abs(ny - y) < 5) return false;
    x = nx;
    y = ny;
    return true;
  }
};

}  // namespace tolvy::application

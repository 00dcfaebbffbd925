// What every window delegate of this system is to the native application: it knows its window's ID, by
// which the application tells its windows from foreign ones (panels, alerts), and it takes the left mouse
// events that the application's local monitors hand it.
#pragma once

#include <cstdint>

#include "tolvy/toolkit/window.hpp"

namespace tolvy::application::native {

class systemWindowDelegate : public toolkit::WindowDelegate {
 public:
  explicit systemWindowDelegate(uint32_t windowId) : windowId(windowId) {}

  const uint32_t windowId;

  // A left mouse button went down in the window.
  virtual void handleLeftMouseDown(const toolkit::Event& /*event*/) {}
  // It went up again.
  virtual void handleLeftMouseUp(toolkit::Window& /*window*/) {}
};

}  // namespace tolvy::application::native

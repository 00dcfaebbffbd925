// WebviewDrag: the transparent overlay over a window's web view that takes file drags when the window was
// made with file drop.
#pragma once

#include <cstdint>

#include "tolvy/toolkit/view.hpp"

namespace tolvy::application::native {

class WebviewDrag final : public toolkit::View {
 public:
  // Registers for dragged file names.
  explicit WebviewDrag(toolkit::NSRect frame);

  uint32_t windowId = 0;

  uint64_t DraggingEntered(const toolkit::DraggingInfo& info) override;
  uint64_t DraggingUpdated(const toolkit::DraggingInfo& info) override;
  void DraggingExited(const toolkit::DraggingInfo& info) override;
  bool PrepareForDragOperation(const toolkit::DraggingInfo&) override { return true; }
  bool PerformDragOperation(const toolkit::DraggingInfo& info) override;

 private:
  // The drag's point in this view, y counted from the top of the window's content view.
  toolkit::NSPoint flipped(const toolkit::DraggingInfo& info) const;
};

}  // namespace tolvy::application::native

#include "tolvy/toolkit/dragging.hpp"

#include <map>
#include <memory>
#include <utility>

#include "tolvy/toolkit/fault.hpp"
#include "tolvy/toolkit/window.hpp"

namespace tolvy::toolkit {
namespace {

// The drag over each window, by window number, with the destination that took it when it entered.
struct session {
  DraggingInfo info;
  std::weak_ptr<View> view;  // when a view took the drag
  bool toDelegate = false;   // when the window's delegate did
  uint64_t operation = kDragOperationNone;
};

std::map<int, session>& sessions() {
  static auto* table = new std::map<int, session>;
  return *table;
}

DraggingDestination* destinationOf(Window& w, const session& s) {
  if (auto v = s.view.lock()) return v.get();
  return s.toDelegate ? w.Delegate() : nullptr;
}

// Takes the window's drag out of the table; false when there is none.
bool take(Window& w, session& out) {
  auto it = sessions().find(w.WindowNumber());
  if (it == sessions().end()) return false;
  out = std::move(it->second);
  sessions().erase(it);
  return true;
}

}  // namespace

uint64_t DragEnter(Window& w, std::vector<std::string> types, std::vector<std::string> files, NSPoint at) {
  RequireMainThread("DragEnter");
  const DraggingInfo info{std::move(types), std::move(files), at, w.weak_from_this()};
  session& s = sessions()[w.WindowNumber()];
  s = session{info, {}, false};
  DraggingDestination* dest = w.DraggingDestinationAt(at);
  if (auto* view = dynamic_cast<View*>(dest)) {
    s.view = view->weak_from_this();
  } else {
    s.toDelegate = dest != nullptr;
  }
  // The table may change while the destination runs (the session with it): the destination reads its own
  // copy, and the answer is kept in the session found again after.
  const uint64_t op = dest != nullptr ? dest->DraggingEntered(info) : kDragOperationNone;
  if (auto it = sessions().find(w.WindowNumber()); it != sessions().end()) it->second.operation = op;
  return op;
}

uint64_t DragUpdate(Window& w, NSPoint at) {
  RequireMainThread("DragUpdate");
  auto it = sessions().find(w.WindowNumber());
  if (it == sessions().end()) return kDragOperationNone;
  it->second.info.LocationInWindow = at;
  uint64_t op = it->second.operation;
  if (DraggingDestination* d = destinationOf(w, it->second)) {
    const DraggingInfo info = it->second.info;
    const uint64_t answer = d->DraggingUpdated(info);
    if (answer != kDragOperationAsEntered) op = answer;
  }
  if (auto again = sessions().find(w.WindowNumber()); again != sessions().end()) again->second.operation = op;
  return op;
}

void DragExit(Window& w) {
  RequireMainThread("DragExit");
  session s;
  if (!take(w, s)) return;
  if (DraggingDestination* dest = destinationOf(w, s)) dest->DraggingExited(s.info);
}

bool DragDrop(Window& w, NSPoint at) {
  RequireMainThread("DragDrop");
  session s;
  if (!take(w, s)) return false;
  s.info.LocationInWindow = at;
  DraggingDestination* dest = destinationOf(w, s);
  if (dest == nullptr) return false;
  // A refused drag ends as one that left: the destination is told it exited and nothing drops.
  if (s.operation == kDragOperationNone) {
    dest->DraggingExited(s.info);
    return false;
  }
  return dest->PrepareForDragOperation(s.info) && dest->PerformDragOperation(s.info);
}

}  // namespace tolvy::toolkit

/*
 * Implements the view tree: superviews own subviews through shared pointers, kept bottom to top,
 * while each subview points back with a plain pointer cleared on removal. SetFrame pushes size
 * changes down to subviews whose mask follows width or height, and drag hit-testing walks subviews
 * from the top.
 */
#include "tolvy/toolkit/view.hpp"

#include <algorithm>

#include "tolvy/toolkit/fault.hpp"
#include "tolvy/toolkit/system_info.hpp"

namespace tolvy::toolkit {

bool DraggingInfo::HasType(const std::string& type) const {
  return std::find(Types.begin(), Types.end(), type) != Types.end();
}

View::View(NSRect frame) : frame_(frame) {}

void View::SetFrame(NSRect frame) {
  RequireMainThread("View::SetFrame");
  const double dw = frame.Width - frame_.Width;
  const double dh = frame.Height - frame_.Height;
  // Taken before frame_ is overwritten.
  const bool changed = frame.X != frame_.X || frame.Y != frame_.Y || dw != 0 || dh != 0;
  frame_ = frame;
  for (const auto& sub : subviews_) {
    NSRect f = sub->frame_;
    // Only sizes follow: growing this view 40 wider grows a width-sizable subview by 40, its
    // origin unchanged; the subview's own SetFrame recurses.
    if (sub->autoresizingMask_ & kViewWidthSizable) f.Width += dw;
    if (sub->autoresizingMask_ & kViewHeightSizable) f.Height += dh;
    sub->SetFrame(f);
  }
  // Subviews are resized and told before this view is.
  if (changed) FrameDidChange();
}

Layer& View::WantLayer() {
  if (!layer_) layer_.emplace();
  return *layer_;
}

void View::AddSubview(const std::shared_ptr<View>& view) { AddSubview(view, Place::Above, nullptr); }

void View::AddSubview(const std::shared_ptr<View>& view, Place place, const View* relativeTo) {
  RequireMainThread("View::AddSubview");
  if (!view || view.get() == this) return;
  // view may refer to an element of the old superview's list, which the removal destroys, so the
  // copy carries it.
  auto keep = view;
  // Removing first also covers re-adding to this view, so relativeTo is found in the list without
  // it.
  keep->RemoveFromSuperview();
  auto at = subviews_.end();
  if (relativeTo == nullptr) {
    at = place == Place::Below ? subviews_.begin() : subviews_.end();
  } else {
    auto rel = std::find_if(subviews_.begin(), subviews_.end(),
                            [relativeTo](const auto& s) { return s.get() == relativeTo; });
    // A relativeTo that is not a subview leaves at at the end, on top.
    if (rel != subviews_.end()) at = place == Place::Below ? rel : rel + 1;
  }
  subviews_.insert(at, keep);
  keep->superview_ = this;
  keep->SuperviewDidChange();
}

void View::RemoveFromSuperview() {
  RequireMainThread("View::RemoveFromSuperview");
  if (superview_ == nullptr) return;
  View* parent = superview_;
  superview_ = nullptr;
  // Erasing may drop the last reference to this view: nothing of it is touched afterwards.
  auto keep = shared_from_this();
  std::erase_if(parent->subviews_, [this](const auto& s) { return s.get() == this; });
}

toolkit::Window* View::Window() const {
  const View* v = this;
  while (v->superview_ != nullptr) v = v->superview_;
  return v->window_;
}

NSPoint View::ConvertPointFromWindow(NSPoint p) const {
  // The root's frame is not subtracted: its coordinates are the window's. A point at (50, 50) in a
  // view at (10, 10) in the content view becomes (40, 40).
  for (const View* v = this; v != nullptr && v->superview_ != nullptr; v = v->superview_) {
    p.X -= v->frame_.X;
    p.Y -= v->frame_.Y;
  }
  return p;
}

View* View::DraggingDestinationAt(NSPoint p) {
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    View* sub = it->get();
    if (!sub->frame_.Contains(p)) continue;
    if (View* found = sub->DraggingDestinationAt({p.X - sub->frame_.X, p.Y - sub->frame_.Y})) return found;
  }
  // No registered view under p deeper down, so this view answers if it registered.
  return draggedTypes_.empty() ? nullptr : this;
}

GlassEffectView::GlassEffectView(NSRect frame) : View(frame), content_(std::make_shared<View>(Bounds())) {
  content_->SetAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  // The content view is a subview, so frames and drags pass through it.
  AddSubview(content_);
}

bool GlassEffectView::Available() { return CurrentSystemVersion().AtLeast(26, 0); }

}  // namespace tolvy::toolkit

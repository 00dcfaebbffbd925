// Views: rectangles of a window's content, nested in their superviews in drawing order (the last subview
// is the topmost). A view may carry a layer, follow its superview's size, receive file drags when it has
// registered for dragged types, and be a visual-effect or glass view. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tolvy/toolkit/color.hpp"
#include "tolvy/toolkit/screen.hpp"

namespace tolvy::toolkit {

class View;
class Window;

// Autoresizing bits: the view's width and height follow its superview's.
inline constexpr uint64_t kViewWidthSizable = 2;
inline constexpr uint64_t kViewHeightSizable = 16;

// The pasteboard type of dragged file names.
inline constexpr const char kFilenamesPboardType[] = "NSFilenamesPboardType";

// Dragging operations.
inline constexpr uint64_t kDragOperationNone = 0;
inline constexpr uint64_t kDragOperationCopy = 1;
// What a destination without an answer of its own to a move answers: the answer it gave on entry stands.
inline constexpr uint64_t kDragOperationAsEntered = ~uint64_t{0};

// A drag in progress as its destination sees it.
struct DraggingInfo {
  // The pasteboard's types.
  std::vector<std::string> Types;
  // The dragged file names, when the pasteboard holds file names.
  std::vector<std::string> Filenames;
  // In the window's coordinates, bottom-left origin.
  NSPoint LocationInWindow;
  // The window the drag is over.
  std::weak_ptr<Window> DestinationWindow;

  bool HasType(const std::string& type) const;
};

// What takes part in a drag over a window: a registered view, else the window's delegate.
class DraggingDestination {
 public:
  virtual ~DraggingDestination() = default;
  virtual uint64_t DraggingEntered(const DraggingInfo&) { return kDragOperationNone; }
  virtual uint64_t DraggingUpdated(const DraggingInfo&) { return kDragOperationAsEntered; }
  virtual void DraggingExited(const DraggingInfo&) {}
  virtual bool PrepareForDragOperation(const DraggingInfo&) { return false; }
  virtual bool PerformDragOperation(const DraggingInfo&) { return false; }
};

struct Layer {
  double CornerRadius = 0;
  bool MasksToBounds = false;
  double ZPosition = 0;
  bool ShouldRasterize = false;
  double RasterizationScale = 1;
};

class View : public DraggingDestination, public std::enable_shared_from_this<View> {
 public:
  explicit View(NSRect frame = {});
  virtual ~View() = default;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // In the superview's coordinates.
  NSRect Frame() const { return frame_; }
  // Resizes the subviews that follow this view's size; each view whose frame changed is told.
  void SetFrame(NSRect frame);
  NSRect Bounds() const { return {0, 0, frame_.Width, frame_.Height}; }
  uint64_t AutoresizingMask() const { return autoresizingMask_; }
  void SetAutoresizingMask(uint64_t mask) { autoresizingMask_ = mask; }

  // A layer, made on first use.
  Layer& WantLayer();
  const std::optional<toolkit::Layer>& GetLayer() const { return layer_; }

  // Subviews bottom to top.
  const std::vector<std::shared_ptr<View>>& Subviews() const { return subviews_; }
  View* Superview() const { return superview_; }
  // Adds view on top (taking it from its old superview).
  void AddSubview(const std::shared_ptr<View>& view);
  enum class Place { Below, Above };
  // Adds view just below or above relativeTo, or at the very bottom or top when relativeTo is null.
  void AddSubview(const std::shared_ptr<View>& view, Place place, const View* relativeTo);
  void RemoveFromSuperview();
  // The window whose content this view is part of, or null.
  toolkit::Window* Window() const;

  // A point of the window's coordinates in this view's.
  NSPoint ConvertPointFromWindow(NSPoint p) const;

  void RegisterForDraggedTypes(std::vector<std::string> types) { draggedTypes_ = std::move(types); }
  const std::vector<std::string>& RegisteredDraggedTypes() const { return draggedTypes_; }
  // The topmost view at p (in this view's coordinates) that registered for dragged types; null for none.
  View* DraggingDestinationAt(NSPoint p);

 protected:
  // The frame changed (by SetFrame, or by the superview's resizing); Frame() is the new one.
  virtual void FrameDidChange() {}
  // The view was added to a superview (Superview() is the new one).
  virtual void SuperviewDidChange() {}

 private:
  friend class Window;
  NSRect frame_;
  uint64_t autoresizingMask_ = 0;
  std::optional<toolkit::Layer> layer_;
  std::vector<std::shared_ptr<View>> subviews_;
  View* superview_ = nullptr;
  toolkit::Window* window_ = nullptr;  // set on the content view only
  std::vector<std::string> draggedTypes_;
};

// A view blurring what lies behind it.
class VisualEffectView : public View {
 public:
  using View::View;
  int64_t Material = 0;
  // 0 behind the window, 1 within it.
  int64_t BlendingMode = 0;
  // 0 follows the window's active state, 1 active, 2 inactive.
  int64_t State = 0;
  bool Emphasized = false;
};

// The glass effect view (system version 26 and later); what it shows lies in its own content view.
class GlassEffectView : public View {
 public:
  explicit GlassEffectView(NSRect frame = {});
  double CornerRadius = 0;
  std::optional<Color> TintColor;
  int64_t Style = 0;
  std::string GroupName;
  double GroupSpacing = 0;
  const std::shared_ptr<View>& ContentView() const { return content_; }
  // Whether the class exists on this system.
  static bool Available();

 private:
  std::shared_ptr<View> content_;
};

}  // namespace tolvy::toolkit

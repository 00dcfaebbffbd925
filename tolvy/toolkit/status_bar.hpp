// The system status bar and its items. An item has a button (title, attributed runs, image and its
// position, a frame in screen coordinates and a window of its own), visibility, a target and action, the
// presses that send the action, and a menu that a press opens instead. Items line up leftwards from the
// right end of the first screen's menu bar, newest leftmost. A face that shows the items on a display mirrors
// each item through a backend told of every change. Every call is made on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tolvy/toolkit/color.hpp"
#include "tolvy/toolkit/image.hpp"
#include "tolvy/toolkit/screen.hpp"
#include "tolvy/toolkit/window.hpp"

namespace tolvy::toolkit {

struct NativeMenu;
class Responder;

// Presses that send an item's action, by event type.
constexpr uint64_t kLeftMouseDownMask = 1ULL << 1;
constexpr uint64_t kRightMouseDownMask = 1ULL << 3;

// A run of text with its colours.
struct TextRun {
  std::string Text;
  std::optional<Color> Foreground;
  std::optional<Color> Background;
};
using AttributedString = std::vector<TextRun>;

struct StatusBarButton {
  std::string Title;
  std::string ToolTip;
  // Shown instead of the title when set.
  std::optional<AttributedString> AttributedTitle;
  std::optional<Image> ButtonImage;
  NSSize ImageSize;
  bool ImageIsTemplate = false;
  int ImagePosition = 0;
};

// What a status item's model changed, for the backend that shows the item on a display.
enum class StatusItemChange { Title, Image, ToolTip, Visibility, Menu };

// Shows a status item on a display (the GTK face) and hands what the user does to it back to the item
// (Press, and the chosen item of its menu). Owned by its item; gone when the item leaves the bar. Main thread
// only.
class StatusItemBackend {
 public:
  virtual ~StatusItemBackend() = default;
  virtual void Changed(StatusItemChange change) = 0;
};

class StatusItem : public std::enable_shared_from_this<StatusItem> {
 public:
  ~StatusItem();
  StatusItem(const StatusItem&) = delete;
  StatusItem& operator=(const StatusItem&) = delete;

  const StatusBarButton& Button() const { return button_; }
  // Setting the plain title drops an attributed one.
  void SetTitle(std::string title);
  void SetAttributedTitle(AttributedString title);
  // The image (none removes it), the size it is drawn at and whether the system tints it.
  void SetImage(std::optional<Image> image, NSSize size, bool isTemplate);
  void SetImagePosition(int position);
  void SetToolTip(std::string toolTip);
  // The button's frame in screen coordinates (bottom-left origin) and its window.
  NSRect ButtonFrame() const;
  const std::shared_ptr<Window>& ButtonWindow() const { return window_; }

  bool IsVisible() const { return visible_; }
  void SetVisible(bool visible);
  std::shared_ptr<Responder> Target() const { return target_.lock(); }
  void SetTarget(const std::shared_ptr<Responder>& target) { target_ = target; }
  const std::string& Action() const { return action_; }
  void SetAction(std::string action) { action_ = std::move(action); }
  uint64_t SendActionOnMask() const { return sendActionOn_; }
  void SendActionOn(uint64_t mask) { sendActionOn_ = mask; }
  // The attached menu, which a press opens instead of sending the action.
  const std::shared_ptr<NativeMenu>& Menu() const { return menu_; }
  void SetMenu(std::shared_ptr<NativeMenu> menu);
  // The menu the desktop may show for the item by itself, where its tray draws the menus of the items it
  // holds; a press still opens only an attached menu.
  const std::shared_ptr<NativeMenu>& ContextMenu() const { return contextMenu_; }
  void SetContextMenu(std::shared_ptr<NativeMenu> menu);

  // The user presses the button: the press goes through the application's local monitors first (one may
  // swallow it), then to the button. An attached menu opens in a loop nested in the application's.
  void Press(EventType type);
  // The button takes a mouse-down: an attached menu opens (a nested loop until it closes); otherwise the
  // action is sent when the press is one it is sent on.
  void ButtonMouseDown(EventType type);
  // Places the button's left edge at x (the user drags the item).
  void MoveTo(double x);

 private:
  friend class StatusBar;
  StatusItem() = default;
  void place(NSRect frame);
  void changed(StatusItemChange change) {
    if (backend_) backend_->Changed(change);
  }

  StatusBarButton button_;
  std::shared_ptr<Window> window_;
  bool visible_ = true;
  std::weak_ptr<Responder> target_;
  std::string action_;
  uint64_t sendActionOn_ = kLeftMouseDownMask;
  std::shared_ptr<NativeMenu> menu_;
  std::shared_ptr<NativeMenu> contextMenu_;
  std::optional<double> movedTo_;
  std::unique_ptr<StatusItemBackend> backend_;
};

class StatusBar {
 public:
  static StatusBar& System();

  double Thickness() const { return 22; }
  // A new item (length -1: as wide as its content), shown at the left of the others.
  std::shared_ptr<StatusItem> StatusItemWithLength(double length);
  void RemoveStatusItem(const std::shared_ptr<StatusItem>& item);
  // The items in the bar, oldest first.
  const std::vector<std::shared_ptr<StatusItem>>& Items() const { return items_; }
  // Lays the items out again (a title or image changed).
  void Layout();

 private:
  StatusBar() = default;
  std::vector<std::shared_ptr<StatusItem>> items_;
};

}  // namespace tolvy::toolkit

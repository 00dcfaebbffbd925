/*
 * Status items keep a button model, a window placed by StatusBar::Layout, and an optional backend
 * that is told of each change through changed. Setters that can alter the width store the value,
 * lay out the whole bar again and then notify the backend. Layout walks the items oldest first
 * from the right end of the first screen, so each newer item sits to the left. A press goes
 * through the application's monitors before ButtonMouseDown opens the menu or sends the action.
 */
#include "tolvy/toolkit/status_bar.hpp"

#include <algorithm>

#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/fault.hpp"
#include "tolvy/toolkit/integration.hpp"
#include "tolvy/toolkit/menu.hpp"

namespace tolvy::toolkit {
namespace {

constexpr double kCharacterWidth = 7;
constexpr double kPadding = 8;

// Width comes from byte counts, not glyphs: a plain title "Mail" without image gives 8 + 4 * 7 =
// 36 points, and an attributed title replaces the plain title's count with the sum of its runs.
double contentWidth(const StatusBarButton& b) {
  size_t chars = b.Title.size();
  if (b.AttributedTitle) {
    chars = 0;
    for (const auto& run : *b.AttributedTitle) chars += run.Text.size();
  }
  double width = kPadding + static_cast<double>(chars) * kCharacterWidth;
  if (b.ButtonImage) width += b.ImageSize.Width;
  return width;
}

}  // namespace

StatusItem::~StatusItem() {
  if (window_) window_->Close();
}

// Empty until Layout first places the item, and empty again once RemoveStatusItem has dropped the
// window.
NSRect StatusItem::ButtonFrame() const { return window_ ? window_->Frame() : NSRect{}; }

void StatusItem::SetTitle(std::string title) {
  RequireMainThread("StatusItem::SetTitle");
  button_.Title = std::move(title);
  // An attributed title would otherwise still win in contentWidth and hide the new plain title.
  button_.AttributedTitle.reset();
  // The bar is laid out again before the backend hears of the change, so the item's window is
  // already at its new width.
  StatusBar::System().Layout();
  changed(StatusItemChange::Title);
}

void StatusItem::SetAttributedTitle(AttributedString title) {
  RequireMainThread("StatusItem::SetAttributedTitle");
  button_.AttributedTitle = std::move(title);
  StatusBar::System().Layout();
  changed(StatusItemChange::Title);
}

void StatusItem::SetImage(std::optional<Image> image, NSSize size, bool isTemplate) {
  RequireMainThread("StatusItem::SetImage");
  button_.ButtonImage = std::move(image);
  button_.ImageSize = size;
  button_.ImageIsTemplate = isTemplate;
  StatusBar::System().Layout();
  changed(StatusItemChange::Image);
}

void StatusItem::SetImagePosition(int position) {
  RequireMainThread("StatusItem::SetImagePosition");
  // Set with every new image, mostly to the value it has: only a new position is news to the backend.
  if (button_.ImagePosition == position) return;
  // The position plays no part in contentWidth, so no layout is needed.
  button_.ImagePosition = position;
  changed(StatusItemChange::Image);
}

void StatusItem::SetToolTip(std::string toolTip) {
  RequireMainThread("StatusItem::SetToolTip");
  button_.ToolTip = std::move(toolTip);
  changed(StatusItemChange::ToolTip);
}

void StatusItem::SetVisible(bool visible) {
  RequireMainThread("StatusItem::SetVisible");
  visible_ = visible;
  changed(StatusItemChange::Visibility);
  // A removed item has no window; only the flag and the backend change.
  if (!window_) return;
  if (visible) {
    window_->OrderFront();
  } else {
    window_->OrderOut();
  }
}

void StatusItem::SetMenu(std::shared_ptr<NativeMenu> menu) {
  RequireMainThread("StatusItem::SetMenu");
  menu_ = std::move(menu);
  changed(StatusItemChange::Menu);
}

void StatusItem::SetContextMenu(std::shared_ptr<NativeMenu> menu) {
  RequireMainThread("StatusItem::SetContextMenu");
  contextMenu_ = std::move(menu);
  changed(StatusItemChange::Menu);
}

void StatusItem::Press(EventType type) {
  RequireMainThread("StatusItem::Press");
  // The item may leave the bar in a handler of the press.
  auto self = shared_from_this();
  auto window = window_;
  if (!window) return;
  const int before = window->MouseEventsReceived();
  const NSRect f = window->Frame();
  // The press lands at the centre of the button's window, in that window's coordinates.
  Application::Shared().SendEvent(Event{type, {f.Width / 2, f.Height / 2}, window});
  // A monitor that swallowed the press kept it from the button.
  if (window->MouseEventsReceived() == before) return;
  Application::Shared().DeliverInput([&] { ButtonMouseDown(type); });
}

void StatusItem::ButtonMouseDown(EventType type) {
  RequireMainThread("StatusItem::ButtonMouseDown");
  Application& app = Application::Shared();
  if (menu_) {
    auto menu = menu_;
    // An attached menu takes every press, whatever its type or the action mask, and opens at the
    // button frame's origin.
    menu->PopUp({ButtonFrame().X, ButtonFrame().Y}, nullptr);
    return;
  }
  // A right-button press tests bit 3 and any other type tests bit 1, so with the default mask a
  // right press sends nothing.
  const uint64_t bit = type == EventType::RightMouseDown ? kRightMouseDownMask : kLeftMouseDownMask;
  if ((sendActionOn_ & bit) == 0 || action_.empty()) return;
  const auto previous = app.CurrentEventType();
  // The press's type is current only while the action runs, and the previous type is restored
  // afterwards.
  app.SetCurrentEventType(type);
  SendAction(action_, Target(), nullptr);
  app.SetCurrentEventType(previous);
}

void StatusItem::MoveTo(double x) {
  RequireMainThread("StatusItem::MoveTo");
  // The position is kept, so every later layout puts this item's left edge at x, and older items
  // line up to the left of it.
  movedTo_ = x;
  StatusBar::System().Layout();
}

void StatusItem::place(NSRect frame) {
  if (!window_) {
    // The window is made on first placement and is kept out of application hiding; a hidden item's
    // window is made but not ordered front.
    window_ = Window::Make(frame, Window::Kind::Panel);
    window_->SetCanHide(false);
    if (visible_) window_->OrderFront();
  }
  window_->SetFrame(frame);
}

StatusBar& StatusBar::System() {
  static auto* bar = new StatusBar;
  return *bar;
}

// The length is ignored: the width always comes from the content.
std::shared_ptr<StatusItem> StatusBar::StatusItemWithLength(double) {
  RequireMainThread("StatusBar::StatusItemWithLength");
  auto item = std::shared_ptr<StatusItem>(new StatusItem);
  items_.push_back(item);
  // The item is laid out first, so the backend is made for an item that already has a window and
  // frame.
  Layout();
  item->backend_ = CurrentIntegration().MakeStatusItemBackend(*item);
  return item;
}

void StatusBar::RemoveStatusItem(const std::shared_ptr<StatusItem>& item) {
  RequireMainThread("StatusBar::RemoveStatusItem");
  std::erase(items_, item);
  // Dropping the backend first means the face stops showing the item before its window closes.
  if (item) item->backend_.reset();
  if (item && item->window_) {
    item->window_->Close();
    item->window_.reset();
  }
  Layout();
}

void StatusBar::Layout() {
  RequireMainThread("StatusBar::Layout");
  auto screens = Screen::Screens();
  // With no screens, a 1440 x 900 bar is assumed.
  const NSRect bar = screens.empty() ? NSRect{0, 0, 1440, 900} : screens.front()->Frame();
  double right = bar.X + bar.Width;
  // On the default 1920 x 1080 screen, y = 1080 - 22 = 1058 and the first 36-point item starts at
  // x = 1884.
  const double y = bar.Y + bar.Height - Thickness();
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    const double width = contentWidth((*it)->button_);
    double x = right - width;
    if ((*it)->movedTo_) x = *(*it)->movedTo_;
    (*it)->place({x, y, width, Thickness()});
    right = x;
  }
}

}  // namespace tolvy::toolkit

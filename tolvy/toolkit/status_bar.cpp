#include "tolvy/toolkit/status_bar.hpp"

#include <algorithm>

#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/fault.hpp"
#include "tolvy/toolkit/menu.hpp"

namespace tolvy::toolkit {
namespace {

constexpr double kCharacterWidth = 7;
constexpr double kPadding = 8;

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

NSRect StatusItem::ButtonFrame() const { return window_ ? window_->Frame() : NSRect{}; }

void StatusItem::SetVisible(bool visible) {
  RequireMainThread("StatusItem::SetVisible");
  visible_ = visible;
  if (!window_) return;
  if (visible) {
    window_->OrderFront();
  } else {
    window_->OrderOut();
  }
}

void StatusItem::ButtonMouseDown(EventType type) {
  RequireMainThread("StatusItem::ButtonMouseDown");
  Application& app = Application::Shared();
  if (menu_) {
    auto menu = menu_;
    menu->PopUp({ButtonFrame().X, ButtonFrame().Y}, nullptr);
    return;
  }
  const uint64_t bit = type == EventType::RightMouseDown ? kRightMouseDownMask : kLeftMouseDownMask;
  if ((sendActionOn_ & bit) == 0 || action_.empty()) return;
  const auto previous = app.CurrentEventType();
  app.SetCurrentEventType(type);
  SendAction(action_, Target(), nullptr);
  app.SetCurrentEventType(previous);
}

void StatusItem::MoveTo(double x) {
  RequireMainThread("StatusItem::MoveTo");
  movedTo_ = x;
  StatusBar::System().Layout();
}

void StatusItem::place(NSRect frame) {
  if (!window_) {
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

std::shared_ptr<StatusItem> StatusBar::StatusItemWithLength(double) {
  RequireMainThread("StatusBar::StatusItemWithLength");
  auto item = std::shared_ptr<StatusItem>(new StatusItem);
  items_.push_back(item);
  Layout();
  return item;
}

void StatusBar::RemoveStatusItem(const std::shared_ptr<StatusItem>& item) {
  RequireMainThread("StatusBar::RemoveStatusItem");
  std::erase(items_, item);
  if (item && item->window_) {
    item->window_->Close();
    item->window_.reset();
  }
  Layout();
}

void StatusBar::Layout() {
  RequireMainThread("StatusBar::Layout");
  auto screens = Screen::Screens();
  const NSRect bar = screens.empty() ? NSRect{0, 0, 1440, 900} : screens.front()->Frame();
  double right = bar.X + bar.Width;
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

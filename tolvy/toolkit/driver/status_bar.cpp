// The Driver's status items: reading them, pressing and moving them.
#include "tolvy/toolkit/driver/driver.hpp"
#include "tolvy/toolkit/status_bar.hpp"

namespace tolvy::toolkit {

std::vector<Driver::StatusItemState> Driver::StatusItems() {
  return OnMain([] {
    std::vector<StatusItemState> out;
    for (const auto& item : StatusBar::System().Items()) {
      const StatusBarButton& b = item->Button();
      StatusItemState s;
      s.title = b.Title;
      s.toolTip = b.ToolTip;
      s.attributedTitle = b.AttributedTitle;
      if (b.ButtonImage) s.imageFormat = b.ButtonImage->Format();
      s.imageSize = b.ImageSize;
      s.imageTemplate = b.ImageIsTemplate;
      s.imagePosition = b.ImagePosition;
      s.frame = item->ButtonFrame();
      s.visible = item->IsVisible();
      s.hasMenu = item->Menu() != nullptr;
      s.sendActionOn = item->SendActionOnMask();
      if (item->ButtonWindow()) s.windowNumber = item->ButtonWindow()->WindowNumber();
      out.push_back(std::move(s));
    }
    return out;
  });
}

void Driver::ClickStatusItem(size_t index, bool right) {
  // The press runs on its own: a menu it opens runs a nested loop that the test answers.
  PostToMain([index, right] {
    const auto& items = StatusBar::System().Items();
    if (index >= items.size()) return;
    items[index]->Press(right ? EventType::RightMouseDown : EventType::LeftMouseDown);
  });
  // Everything the press queued before a menu opened has run once this returns.
  OnMain([] {});
}

void Driver::MoveStatusItem(size_t index, double x) {
  OnMain([index, x] {
    const auto& items = StatusBar::System().Items();
    if (index < items.size()) items[index]->MoveTo(x);
  });
}

}  // namespace tolvy::toolkit

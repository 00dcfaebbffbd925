#include "tolvy/toolkit/window.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvy::toolkit {
namespace {

class Recorder final : public WindowDelegate {
 public:
  std::vector<std::string> seen;
  bool allowClose = false;
  bool WindowShouldClose(Window&) override {
    seen.push_back("shouldClose?");
    return allowClose;
  }
  void WindowNotification(Window&, std::string_view name) override { seen.emplace_back(name); }
  uint64_t DraggingEntered(const DraggingInfo&) override {
    seen.push_back("delegate drag");
    return kDragOperationCopy;
  }
};

class Target final : public View {
 public:
  using View::View;
  int entered = 0;
  uint64_t DraggingEntered(const DraggingInfo&) override {
    ++entered;
    return kDragOperationCopy;
  }
};

TEST(WindowTest, TitleBarContentResizingAndTheCloseRequest) {
  Screen::SetScreens({{.DisplayNumber = 1, .Frame = {0, 0, 1000, 800}, .VisibleFrame = {0, 0, 1000, 775}}});
  auto w = Window::Make({10, 20, 400, 300});
  auto delegate = std::make_shared<Recorder>();
  w->SetDelegate(delegate);
  EXPECT_EQ(w->ContentView()->Frame().Height, 300 - kTitleBarHeight);
  auto sub = std::make_shared<View>(NSRect{0, 0, 100, 50});
  sub->SetAutoresizingMask(kViewWidthSizable);
  w->ContentView()->AddSubview(sub);

  // Without a title bar the content fills the frame; the sizable subview follows in width only.
  w->SetStyleMask(kWindowStyleMaskResizable);
  EXPECT_EQ(w->ContentView()->Frame().Height, 300);
  EXPECT_EQ(sub->Frame().Height, 50);
  EXPECT_EQ(w->StandardWindowButton(WindowButton::Close), nullptr);
  w->SetFrame({10, 20, 500, 300});
  EXPECT_EQ(sub->Frame().Width, 200);
  EXPECT_EQ(delegate->seen, std::vector<std::string>{"windowDidResize:"});

  // zoom: toggles between the screen's visible frame and the frame before.
  w->Zoom();
  EXPECT_TRUE(w->IsZoomed());
  EXPECT_EQ(w->Frame().Height, 775);
  w->Zoom();
  EXPECT_EQ(w->Frame().Width, 500);

  delegate->seen.clear();
  w->PerformClose();
  EXPECT_FALSE(w->IsClosed());
  delegate->allowClose = true;
  w->PerformClose();
  EXPECT_TRUE(w->IsClosed());
  EXPECT_EQ(delegate->seen, (std::vector<std::string>{"shouldClose?", "shouldClose?", "windowWillClose:"}));
}

TEST(WindowTest, DragsGoToTheTopmostRegisteredViewElseToTheDelegate) {
  auto w = Window::Make({0, 0, 200, 200});
  auto delegate = std::make_shared<Recorder>();
  w->SetDelegate(delegate);
  auto below = std::make_shared<Target>(NSRect{0, 0, 100, 100});
  auto above = std::make_shared<Target>(NSRect{50, 50, 100, 100});
  auto unregistered = std::make_shared<Target>(NSRect{0, 0, 200, 200});
  below->RegisterForDraggedTypes({kFilenamesPboardType});
  above->RegisterForDraggedTypes({kFilenamesPboardType});
  w->ContentView()->AddSubview(below);
  w->ContentView()->AddSubview(above);
  w->ContentView()->AddSubview(unregistered);  // topmost, but takes no drags

  EXPECT_EQ(w->DraggingDestinationAt({60, 60}), above.get());
  EXPECT_EQ(w->DraggingDestinationAt({10, 10}), below.get());
  EXPECT_EQ(above->ConvertPointFromWindow({60, 70}).Y, 20);
  EXPECT_EQ(w->DraggingDestinationAt({190, 10}), nullptr);
  w->RegisterForDraggedTypes({kFilenamesPboardType});
  EXPECT_EQ(w->DraggingDestinationAt({190, 10}), delegate.get());
  // Putting a view below another reorders it.
  w->ContentView()->AddSubview(above, View::Place::Below, below.get());
  EXPECT_EQ(w->DraggingDestinationAt({60, 60}), below.get());
  w->Close();
}

}  // namespace
}  // namespace tolvy::toolkit

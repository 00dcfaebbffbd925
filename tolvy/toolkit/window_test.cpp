/*
 * Exercises Window through the headless face: title-bar layout and autoresizing, zoom, closing
 * through the delegate, drag destination lookup, miniaturising and application hiding, the
 * responder chain's window actions, sheets, refused drags, and the main-thread check. Recorder
 * logs each delegate callback's name in order, so a test can compare the exact sequence of
 * notifications, and it refuses to close unless allowClose is set. Target is a view that takes any
 * drag it enters and counts the entries. Tests that zoom first call Screen::SetScreens with one
 * 1000x800 screen, so the zoomed frame is the known 775-high visible frame.
 */
#include "tolvy/toolkit/window.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tolvy/toolkit/alert.hpp"
#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/driver/driver.hpp"
#include "tolvy/toolkit/menu.hpp"
#include "tolvy/toolkit/panel.hpp"
#include "tolvy/toolkit/runloop.hpp"
#include "tolvy/toolkit/status_bar.hpp"

namespace tolvy::toolkit {
namespace {

// Delegate that records what it hears; WindowShouldClose answers allowClose, so by default every
// close request is refused.
class Recorder final : public WindowDelegate {
 public:
  std::vector<std::string> seen;
  bool allowClose = false;
  bool WindowShouldClose(Window&) override {
    seen.push_back("shouldClose?");
    return allowClose;
  }
  // Records the notification's name as given, such as "windowDidResize:", which the tests match
  // literally.
  void WindowNotification(Window&, std::string_view name) override { seen.emplace_back(name); }
  // Lets the delegate act as the drag destination once the window itself is registered for dragged
  // types.
  uint64_t DraggingEntered(const DraggingInfo&) override {
    seen.push_back("delegate drag");
    return kDragOperationCopy;
  }
};

// A view that accepts any drag with a copy and counts how often one entered; it is found as a
// destination only after RegisterForDraggedTypes.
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
  // The default style has a title bar, so the 300-high frame leaves 300 - kTitleBarHeight for the
  // content.
  EXPECT_EQ(w->ContentView()->Frame().Height, 300 - kTitleBarHeight);
  auto sub = std::make_shared<View>(NSRect{0, 0, 100, 50});
  sub->SetAutoresizingMask(kViewWidthSizable);
  w->ContentView()->AddSubview(sub);

  // Without a title bar the content fills the frame; the sizable subview follows in width only.
  w->SetStyleMask(kWindowStyleMaskResizable);
  // With only the resizable bit the title bar is gone and the content takes the whole 300.
  EXPECT_EQ(w->ContentView()->Frame().Height, 300);
  // Only the width is sizable, so the height stays at its 50.
  EXPECT_EQ(sub->Frame().Height, 50);
  // With no title bar there is no close button to return.
  EXPECT_EQ(w->StandardWindowButton(WindowButton::Close), nullptr);
  w->SetFrame({10, 20, 500, 300});
  // The frame grew from 400 to 500 wide, and the width-sizable subview grew by the same 100, from
  // 100 to 200.
  EXPECT_EQ(sub->Frame().Width, 200);
  // Only the frame change is announced; the style change before it produced no notification.
  EXPECT_EQ(delegate->seen, std::vector<std::string>{"windowDidResize:"});

  // zoom: toggles between the screen's visible frame and the frame before.
  w->Zoom();
  EXPECT_TRUE(w->IsZoomed());
  // Zoomed, the frame takes the height of the screen's visible frame set above, 775.
  EXPECT_EQ(w->Frame().Height, 775);
  w->Zoom();
  // The second zoom restores the 500-wide frame saved when zooming in.
  EXPECT_EQ(w->Frame().Width, 500);

  delegate->seen.clear();
  // allowClose is still false, so the delegate refuses and the window stays open.
  w->PerformClose();
  EXPECT_FALSE(w->IsClosed());
  delegate->allowClose = true;
  w->PerformClose();
  EXPECT_TRUE(w->IsClosed());
  // Each request asks the delegate; only the accepted one goes on to windowWillClose:.
  EXPECT_EQ(delegate->seen, (std::vector<std::string>{"shouldClose?", "shouldClose?", "windowWillClose:"}));
}

// below spans 0..100, above spans 50..150, and unregistered covers the whole window but never
// registered for drags.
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

  // (60,60) lies in both below and above; above was added later, so it is on top and wins.
  EXPECT_EQ(w->DraggingDestinationAt({60, 60}), above.get());
  // (10,10) lies only in below; unregistered, though topmost, is skipped.
  EXPECT_EQ(w->DraggingDestinationAt({10, 10}), below.get());
  // above's origin is at (50,50), so window y 70 becomes 70 - 50 = 20 in its coordinates.
  EXPECT_EQ(above->ConvertPointFromWindow({60, 70}).Y, 20);
  // No registered view covers (190,10) and the window is not registered, so there is no
  // destination.
  EXPECT_EQ(w->DraggingDestinationAt({190, 10}), nullptr);
  w->RegisterForDraggedTypes({kFilenamesPboardType});
  // Once the window is registered, a point no view takes goes to the delegate.
  EXPECT_EQ(w->DraggingDestinationAt({190, 10}), delegate.get());
  // Putting a view below another reorders it.
  w->ContentView()->AddSubview(above, View::Place::Below, below.get());
  // above now sits below below, so at (60,60) below is the topmost registered view.
  EXPECT_EQ(w->DraggingDestinationAt({60, 60}), below.get());
  w->Close();
}


// A window resized or moved by anyone is no longer zoomed: the next zoom zooms again.
TEST(WindowTest, AnyOtherFrameChangeEndsTheZoom) {
  Screen::SetScreens({{.DisplayNumber = 1, .Frame = {0, 0, 1000, 800}, .VisibleFrame = {0, 0, 1000, 775}}});
  // Each case changes the frame a different way while the window is zoomed.
  const std::vector<std::pair<const char*, std::function<void(Window&)>>> changes = {
      {"frame", [](Window& w) { w.SetFrame({10, 10, 500, 400}); }},
      {"content size", [](Window& w) { w.SetContentSize({500, 400}); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    // A fresh window for each case, so one case's zoom state cannot leak into the next.
    auto w = Window::Make({10, 20, 400, 300});
    w->Zoom();
    ASSERT_TRUE(w->IsZoomed());
    change(*w);
    EXPECT_FALSE(w->IsZoomed());
    const NSRect resized = w->Frame();
    // The saved frame to return to is now the resized one, not the original 400x300.
    w->Zoom();  // zooms from the new frame, and back to it
    EXPECT_TRUE(w->IsZoomed());
    EXPECT_EQ(w->Frame().Height, 775);
    w->Zoom();
    // Unzooming returns to the frame set by the change, not to the frame from before the first
    // zoom.
    EXPECT_EQ(w->Frame().Width, resized.Width);
    EXPECT_EQ(w->Frame().Height, resized.Height);
    w->Close();
  }
}

// A minimised window is in the Dock, not on screen: not visible, not key; taken back (or ordered in) it is
// visible and key again. Hiding the application orders its visible windows out until it unhides.
TEST(WindowTest, MinimisedAndHiddenWindowsAreNotVisible) {
  auto& app = Application::Shared();
  auto w = Window::Make({0, 0, 300, 200});
  auto delegate = std::make_shared<Recorder>();
  w->SetDelegate(delegate);
  w->MakeKeyAndOrderFront();
  delegate->seen.clear();
  // The window was key and main, so miniaturising resigns both before it reports being
  // miniaturised.
  w->Miniaturize();
  EXPECT_TRUE(w->IsMiniaturized());
  EXPECT_FALSE(w->IsVisible());
  EXPECT_FALSE(w->IsKeyWindow());
  // w was the only window on screen, so the application has none left visible.
  EXPECT_FALSE(app.HasVisibleWindows());
  EXPECT_EQ(delegate->seen, (std::vector<std::string>{"windowWillMiniaturize:", "windowDidResignKey:",
                                                      "windowDidResignMain:", "windowDidChangeOcclusionState:",
                                                      "windowDidMiniaturize:"}));
  // Ordering a miniaturised window in takes it back out of the Dock.
  w->MakeKeyAndOrderFront();
  EXPECT_FALSE(w->IsMiniaturized());
  EXPECT_TRUE(w->IsVisible());
  EXPECT_TRUE(w->IsKeyWindow());

  // Created but never ordered in, so it is not on screen when the application hides.
  auto other = Window::Make({0, 0, 300, 200});
  // The status bar's windows stay on screen while the application hides.
  auto item = StatusBar::System().StatusItemWithLength(-1);
  item->SetVisible(true);
  ASSERT_NE(item->ButtonWindow(), nullptr);
  // Hiding orders out w, which is visible, but leaves the status item's button window up.
  app.Hide();
  EXPECT_FALSE(w->IsVisible());
  EXPECT_TRUE(item->ButtonWindow()->IsVisible());
  app.Unhide();
  EXPECT_TRUE(w->IsVisible());
  // Unhiding brings back only the windows that were on screen when the application hid.
  EXPECT_FALSE(other->IsVisible());  // it was not on screen before
  StatusBar::System().RemoveStatusItem(item);
  w->Close();
  other->Close();
}

// The key window answers the window actions of the responder chain as its standard buttons would.
TEST(WindowTest, TheKeyWindowAnswersCloseMinimiseZoomAndFullScreen) {
  Screen::SetScreens({{.DisplayNumber = 1, .Frame = {0, 0, 1000, 800}, .VisibleFrame = {0, 0, 1000, 775}}});
  struct Case {
    const char* action;
    std::function<bool(Window&)> done;
  };
  const std::vector<Case> cases = {
      {"performClose:", [](Window& w) { return w.IsClosed(); }},
      {"performMiniaturize:", [](Window& w) { return w.IsMiniaturized(); }},
      {"performZoom:", [](Window& w) { return w.IsZoomed(); }},
      {"toggleFullScreen:", [](Window& w) {
         // The transition runs on the loop: run what is posted, then stop.
         StopMain();
         RunMain();
         return w.IsFullScreen();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    auto w = Window::Make({10, 20, 400, 300});
    auto delegate = std::make_shared<Recorder>();
    // Without this the delegate would refuse performClose: and the close case would fail.
    delegate->allowClose = true;
    w->SetDelegate(delegate);
    w->MakeKeyAndOrderFront();
    // With no target the action goes up the responder chain to the key window, w, which handles
    // it, so SendAction answers true.
    EXPECT_TRUE(SendAction(c.action, nullptr, nullptr));
    EXPECT_TRUE(c.done(*w));
    w->Close();
  }
  // Close goes through the delegate, which may refuse; a disabled button is not pressed.
  auto w = Window::Make({10, 20, 400, 300});
  auto delegate = std::make_shared<Recorder>();
  w->SetDelegate(delegate);
  w->MakeKeyAndOrderFront();
  // The action is handled, hence true, even though the delegate then refuses the close.
  EXPECT_TRUE(SendAction("performClose:", nullptr, nullptr));
  EXPECT_FALSE(w->IsClosed());
  EXPECT_EQ(delegate->seen.back(), "shouldClose?");
  // With its button disabled, performMiniaturize: is still handled but does not miniaturise.
  w->StandardWindowButton(WindowButton::Miniaturize)->Enabled = false;
  EXPECT_TRUE(SendAction("performMiniaturize:", nullptr, nullptr));
  EXPECT_FALSE(w->IsMiniaturized());
  w->Close();
}

// An alert or a panel shown as a sheet is attached to its window: the window hears of the sheet, the sheet
// is key while it is up, and the window is key again after it.
TEST(WindowTest, SheetsAreAttachedToTheirWindowAndKeyWhileUp) {
  auto& app = Application::Shared();
  // Each kind shows its sheet on the parent and returns a callback that ends it.
  const std::vector<std::pair<const char*, std::function<std::function<void()>(const std::shared_ptr<Window>&)>>>
      kinds = {
          {"alert",
           [](const std::shared_ptr<Window>& parent) {
             auto alert = Alert::Make();
             alert->BeginSheetModalForWindow(parent, [](int) {});
             return std::function<void()>([alert] { alert->End(1000); });
           }},
          {"open panel",
           [](const std::shared_ptr<Window>& parent) {
             auto panel = Panel::OpenPanel();
             panel->BeginSheetModalForWindow(parent, [](int) {});
             return std::function<void()>([panel] { panel->Cancel(); });
           }},
      };
  for (const auto& [name, show] : kinds) {
    SCOPED_TRACE(name);
    auto parent = Window::Make({0, 0, 800, 600});
    auto delegate = std::make_shared<Recorder>();
    parent->SetDelegate(delegate);
    parent->MakeKeyAndOrderFront();
    delegate->seen.clear();
    // After this the sheet is up and the parent has resigned key.
    auto end = show(parent);
    ASSERT_NE(parent->AttachedSheet(), nullptr);
    // While the sheet is up it is the application's key window, not the parent.
    EXPECT_EQ(app.KeyWindow(), parent->AttachedSheet());
    EXPECT_FALSE(parent->IsKeyWindow());
    end();
    EXPECT_EQ(parent->AttachedSheet(), nullptr);
    EXPECT_TRUE(parent->IsKeyWindow());
    // The parent hears of the sheet, loses key to it, and gets key back before hearing the sheet
    // ended.
    EXPECT_EQ(delegate->seen, (std::vector<std::string>{"windowWillBeginSheet:", "windowDidResignKey:",
                                                        "windowDidBeginSheet:", "windowDidBecomeKey:",
                                                        "windowDidEndSheet:"}));
    parent->Close();
  }
}

// A drag the destination refused at its latest answer does not drop: the destination hears it exit.
TEST(WindowTest, ARefusedDragDoesNotDrop) {
  // A delegate whose drag answers the test sets; it records whether the drag exited or was
  // performed.
  class Picky final : public WindowDelegate {
   public:
    uint64_t answer = kDragOperationNone;
    std::vector<std::string> seen;
    uint64_t DraggingEntered(const DraggingInfo&) override { return answer; }
    // When answerMoves is false it returns kDragOperationAsEntered, and the expectations below
    // treat the answer given on entry as standing.
    uint64_t DraggingUpdated(const DraggingInfo&) override { return answerMoves ? answer : kDragOperationAsEntered; }
    bool answerMoves = true;
    void DraggingExited(const DraggingInfo&) override { seen.push_back("exited"); }
    bool PrepareForDragOperation(const DraggingInfo&) override { return true; }
    bool PerformDragOperation(const DraggingInfo&) override {
      seen.push_back("performed");
      return true;
    }
  };
  struct Case {
    const char* name;
    uint64_t atEntry, atUpdate;
    bool answersMoves, drops;
  };
  // A drag drops only when the latest answer that counts is not none: the update's if it answers,
  // else the entry's.
  for (const Case& c : std::vector<Case>{{"refused throughout", kDragOperationNone, kDragOperationNone, true, false},
                                         {"refused on the move", kDragOperationCopy, kDragOperationNone, true, false},
                                         {"taken on the move", kDragOperationNone, kDragOperationCopy, true, true},
                                         {"refused on entry, silent on the move", kDragOperationNone,
                                          kDragOperationCopy, false, false},
                                         {"taken on entry, silent on the move", kDragOperationCopy,
                                          kDragOperationNone, false, true}}) {
    SCOPED_TRACE(c.name);
    auto w = Window::Make({0, 0, 200, 200});
    auto delegate = std::make_shared<Picky>();
    w->SetDelegate(delegate);
    w->RegisterForDraggedTypes({kFilenamesPboardType});
    delegate->answer = c.atEntry;
    // The driver's DragEnter returns the delegate's answer on entry.
    EXPECT_EQ(Driver::DragEnter(w->WindowNumber(), {kFilenamesPboardType}, {"/tmp/a"}, {10, 10}), c.atEntry);
    delegate->answer = c.atUpdate;
    delegate->answerMoves = c.answersMoves;
    // A silent update keeps the entry's answer, which is what DragUpdate then returns.
    EXPECT_EQ(Driver::DragUpdate(w->WindowNumber(), {20, 20}), c.answersMoves ? c.atUpdate : c.atEntry);
    // Drop answers whether the drop was performed.
    EXPECT_EQ(Driver::Drop(w->WindowNumber(), {20, 20}), c.drops);
    // Exactly one of the two is heard: "performed" on a drop, else "exited".
    EXPECT_EQ(delegate->seen, std::vector<std::string>{c.drops ? "performed" : "exited"});
    w->Close();
  }
}

// The toolkit's classes are the main thread's: a call from another thread ends the process.
TEST(WindowDeathTest, CallsOffTheMainThreadFault) {
  auto w = Window::Make({0, 0, 200, 200});
  // Each call touches a toolkit object or class and must abort when run on another thread.
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"Window::Make", [] { Window::Make({0, 0, 10, 10}); }},
      {"Window::SetFrame", [&] { w->SetFrame({0, 0, 20, 20}); }},
      {"Window::OrderFront", [&] { w->OrderFront(); }},
      // The plain setters too: on a display each would reach the window's widget from this thread.
      {"Window::SetTitle", [&] { w->SetTitle("t"); }},
      {"Window::SetMaxSize", [&] { w->SetMaxSize({50, 50}); }},
      {"Window::SetLevel", [&] { w->SetLevel(3); }},
      {"Window::SetAlphaValue", [&] { w->SetAlphaValue(0.5); }},
      {"Application::Hide", [] { Application::Shared().Hide(); }},
      {"Application::HasVisibleWindows", [] { Application::Shared().HasVisibleWindows(); }},
      {"View::SetFrame", [&] { w->ContentView()->SetFrame({0, 0, 5, 5}); }},
      {"NativeMenu::AddItem", [] { NativeMenu::Make("m")->AddItem(MenuItem::SeparatorItem()); }},
      {"SendAction", [] { SendAction("copy:", nullptr, nullptr); }},
      {"StatusBar::StatusItemWithLength", [] { StatusBar::System().StatusItemWithLength(-1); }},
      {"Alert::BeginSheetModalForWindow", [&] { Alert::Make()->BeginSheetModalForWindow(w, [](int) {}); }},
      {"Panel::BeginSheetModalForWindow", [&] { Panel::OpenPanel()->BeginSheetModalForWindow(w, [](int) {}); }},
      {"Screen::Screens", [] { Screen::Screens(); }},
  };
  // The threadsafe style re-runs the test binary for each death check, which suits a test that
  // starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    // Running the call on a new thread and joining must end the process with this message.
    EXPECT_DEATH(std::thread(call).join(), "called off the main thread");
  }
  w->Close();
}

}  // namespace
}  // namespace tolvy::toolkit

#include "tolvy/toolkit/menu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/runloop.hpp"
#include "tolvy/toolkit/window.hpp"

namespace tolvy::toolkit {
namespace {

// The test body runs on the process's main thread, which owns the toolkit.

class RecordingResponder final : public Responder {
 public:
  explicit RecordingResponder(std::vector<std::string> takes) : takes_(std::move(takes)) {}
  bool TryToPerform(const std::string& action, const std::shared_ptr<MenuItem>&) override {
    for (const auto& t : takes_) {
      if (t == action) {
        performed.push_back(action);
        return true;
      }
    }
    return false;
  }
  bool KeyDown(const KeyPress& press) override {
    keys.push_back(press.Characters);
    return true;
  }
  std::vector<std::string> performed;
  std::vector<std::u32string> keys;

 private:
  std::vector<std::string> takes_;
};

TEST(MenuTest, TargetlessActionsFollowTheKeyWindowsRespondersThenTheWindowAndTheApplication) {
  auto window = Window::Make({0, 0, 100, 100});
  window->MakeKeyAndOrderFront();
  auto webView = std::make_shared<RecordingResponder>(std::vector<std::string>{"copy:", "pasteAsPlainText:"});
  auto controller = std::make_shared<RecordingResponder>(std::vector<std::string>{"performZoom:"});
  SetWindowResponders(window->WindowNumber(), {webView, controller});

  EXPECT_TRUE(SendAction("copy:", nullptr, nullptr));
  EXPECT_TRUE(SendAction("performZoom:", nullptr, nullptr));
  EXPECT_FALSE(SendAction("nobodyTakesThis:", nullptr, nullptr));
  EXPECT_EQ(webView->performed, std::vector<std::string>{"copy:"});
  EXPECT_EQ(controller->performed, std::vector<std::string>{"performZoom:"});

  // An explicit target takes the action alone.
  auto target = std::make_shared<RecordingResponder>(std::vector<std::string>{"copy:"});
  EXPECT_TRUE(SendAction("copy:", target, nullptr));
  EXPECT_EQ(webView->performed.size(), 1u);

  const int before = ApplicationActions().aboutPanels;
  EXPECT_TRUE(SendAction("orderFrontStandardAboutPanel:", nullptr, nullptr));
  EXPECT_EQ(ApplicationActions().aboutPanels, before + 1);

  // The window closes itself; its responders are forgotten with it.
  EXPECT_TRUE(SendAction("performClose:", nullptr, nullptr));
  EXPECT_TRUE(window->IsClosed());
  SetWindowResponders(window->WindowNumber(), {});
}

TEST(MenuTest, KeyPressesMeetEnabledMainMenuKeyEquivalentsWithExactModifiersFirst) {
  auto window = Window::Make({0, 0, 100, 100});
  window->MakeKeyAndOrderFront();
  auto keys = std::make_shared<RecordingResponder>(std::vector<std::string>{"find:"});
  SetWindowResponders(window->WindowNumber(), {keys});

  auto main = NativeMenu::Make();
  auto edit = MenuItem::Make();
  edit->SetTitle("Edit");
  auto sub = NativeMenu::Make("Edit");
  auto find = MenuItem::Make();
  find->SetAction("find:");
  find->SetKeyEquivalent(U"f");
  find->SetKeyEquivalentModifierMask(kModifierCommand);
  auto off = MenuItem::Make();
  off->SetAction("find:");
  off->SetKeyEquivalent(U"g");
  off->SetKeyEquivalentModifierMask(kModifierCommand);
  off->SetEnabled(false);
  sub->AddItem(find);
  sub->AddItem(off);
  edit->SetSubmenu(sub);
  main->AddItem(edit);
  auto previous = Application::Shared().MainMenu();
  Application::Shared().SetMainMenu(main);

  EXPECT_TRUE(PressKey({U"f", kModifierCommand}));
  EXPECT_EQ(keys->performed.size(), 1u);
  EXPECT_FALSE(PressKey({U"f", kModifierCommand | kModifierShift}));
  EXPECT_FALSE(PressKey({U"g", kModifierCommand}));  // disabled
  EXPECT_EQ(keys->keys, (std::vector<std::u32string>{U"f", U"g"}));

  Application::Shared().SetMainMenu(previous);
  SetWindowResponders(window->WindowNumber(), {});
  window->Close();
}

TEST(MenuTest, LiveCountsFollowTheObjects) {
  const int menus = NativeMenu::LiveCount();
  const int items = MenuItem::LiveCount();
  {
    auto menu = NativeMenu::Make("m");
    menu->AddItem(MenuItem::Make());
    menu->AddItem(MenuItem::SeparatorItem());
    EXPECT_EQ(NativeMenu::LiveCount(), menus + 1);
    EXPECT_EQ(MenuItem::LiveCount(), items + 2);
    menu->RemoveAllItems();
    EXPECT_EQ(MenuItem::LiveCount(), items);
  }
  EXPECT_EQ(NativeMenu::LiveCount(), menus);
}

class ClosingDelegate final : public MenuDelegate {
 public:
  void MenuDidClose(NativeMenu& menu) override { closed.push_back(menu.Title()); }
  std::vector<std::string> closed;
};

// A menu popped up while another is open takes its place in the one loop already running: the second call
// returns at once, the first menu's delegate hears that it closed, and the choice made in the second runs
// once when the loop ends.
TEST(MenuTest, AMenuPoppedUpWhileAnotherIsOpenReplacesItInTheSameLoop) {
  auto delegate = std::make_shared<ClosingDelegate>();
  auto first = NativeMenu::Make("first");
  auto second = NativeMenu::Make("second");
  first->SetDelegate(delegate);
  second->SetDelegate(delegate);
  auto chosen = MenuItem::Make();
  chosen->SetTitle("Go");
  chosen->SetAction("go:");
  auto target = std::make_shared<RecordingResponder>(std::vector<std::string>{"go:"});
  chosen->SetTarget(target);
  second->AddItem(chosen);
  const int depth = MainRunDepth();
  bool secondReturned = true;
  PostToMain([&] {
    EXPECT_EQ(MainRunDepth(), depth + 1);
    secondReturned = second->PopUp({5, 6}, nullptr);
    EXPECT_EQ(delegate->closed, std::vector<std::string>{"first"});
    ASSERT_EQ(OpenMenus().size(), 1u);
    EXPECT_EQ(OpenMenus()[0].Menu, second);
    EXPECT_EQ(OpenMenus()[0].Location.X, 5);
    EndOpenMenu(chosen);
  });
  EXPECT_TRUE(first->PopUp({1, 2}, nullptr));
  EXPECT_FALSE(secondReturned);
  EXPECT_EQ(MainRunDepth(), depth);
  EXPECT_TRUE(OpenMenus().empty());
  EXPECT_EQ(delegate->closed, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(target->performed, std::vector<std::string>{"go:"});
}

}  // namespace
}  // namespace tolvy::toolkit

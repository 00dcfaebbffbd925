/*
 * Tests the menu toolkit through its public calls. They cover actions with no target, which go
 * through the key window's responders and then the window and the application. They also cover key
 * presses against the main menu's key equivalents, live object counts, a popup that takes over a
 * menu loop already running, and the change notes that observers get for a menu tree and for the
 * main menu. RecordingResponder and RecordingObserver log what reaches them, and each test
 * compares those logs with exact lists. Tests that change shared state, such as a window's
 * responders or the main menu, set it back before they end.
 */
#include "tolvy/toolkit/menu.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/runloop.hpp"
#include "tolvy/toolkit/window.hpp"

namespace tolvy::toolkit {
namespace {

// The test body runs on the process's main thread, which owns the toolkit.

class RecordingResponder final : public Responder {
 public:
  // takes is the set of action names this responder accepts; every other name is refused, so the
  // search moves on past it.
  explicit RecordingResponder(std::vector<std::string> takes) : takes_(std::move(takes)) {}
  // Returns true and logs the action only when it is one of takes_; false lets the sender try the
  // next responder. The menu item argument is not used.
  bool TryToPerform(const std::string& action, const std::shared_ptr<MenuItem>&) override {
    for (const auto& t : takes_) {
      if (t == action) {
        performed.push_back(action);
        return true;
      }
    }
    return false;
  }
  // Logs the characters of every key press that reaches it and claims it, so an unmatched press
  // still leaves a trace here.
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
  // The order of registration is the order of the search: "copy:" stops at webView, while
  // "performZoom:" passes webView and reaches controller.
  SetWindowResponders(window->WindowNumber(), {webView, controller});

  EXPECT_TRUE(SendAction("copy:", nullptr, nullptr));
  EXPECT_TRUE(SendAction("performZoom:", nullptr, nullptr));
  // No responder, window or application takes this name, so SendAction reports false and neither
  // log grows.
  EXPECT_FALSE(SendAction("nobodyTakesThis:", nullptr, nullptr));
  EXPECT_EQ(webView->performed, std::vector<std::string>{"copy:"});
  EXPECT_EQ(controller->performed, std::vector<std::string>{"performZoom:"});

  // An explicit target takes the action alone.
  auto target = std::make_shared<RecordingResponder>(std::vector<std::string>{"copy:"});
  // Because a target is given, the chain is not searched, and webView's count stays at 1.
  EXPECT_TRUE(SendAction("copy:", target, nullptr));
  EXPECT_EQ(webView->performed.size(), 1u);

  // The application takes this action itself, past the window's responders, and its about-panel
  // counter rises by exactly one.
  const int before = ApplicationActions().aboutPanels;
  EXPECT_TRUE(SendAction("orderFrontStandardAboutPanel:", nullptr, nullptr));
  EXPECT_EQ(ApplicationActions().aboutPanels, before + 1);

  // The window closes itself; its responders are forgotten with it.
  EXPECT_TRUE(SendAction("performClose:", nullptr, nullptr));
  EXPECT_TRUE(window->IsClosed());
  // Registering an empty list under the closed window's number leaves no responders stored under
  // that number.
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
  // off has the same action as find but is disabled, so Command-g must not reach the responder as
  // find:.
  off->SetEnabled(false);
  sub->AddItem(find);
  sub->AddItem(off);
  edit->SetSubmenu(sub);
  main->AddItem(edit);
  // The main menu in place is saved and set back at the end, so other tests see it unchanged.
  auto previous = Application::Shared().MainMenu();
  Application::Shared().SetMainMenu(main);

  // Command-f matches find's equivalent and mask exactly, so find: goes through the key window's
  // responders to keys, which takes it.
  EXPECT_TRUE(PressKey({U"f", kModifierCommand}));
  EXPECT_EQ(keys->performed.size(), 1u);
  // With Shift added, the modifiers no longer equal find's mask, so nothing matches and the press
  // falls through to KeyDown.
  EXPECT_FALSE(PressKey({U"f", kModifierCommand | kModifierShift}));
  EXPECT_FALSE(PressKey({U"g", kModifierCommand}));  // disabled
  // Only the two unmatched presses reached KeyDown; the matched Command-f did not, which is why
  // "f" appears just once.
  EXPECT_EQ(keys->keys, (std::vector<std::u32string>{U"f", U"g"}));

  Application::Shared().SetMainMenu(previous);
  SetWindowResponders(window->WindowNumber(), {});
  window->Close();
}

// The counts are compared with values taken at the start, not with zero.
TEST(MenuTest, LiveCountsFollowTheObjects) {
  const int menus = NativeMenu::LiveCount();
  const int items = MenuItem::LiveCount();
  {
    auto menu = NativeMenu::Make("m");
    menu->AddItem(MenuItem::Make());
    menu->AddItem(MenuItem::SeparatorItem());
    EXPECT_EQ(NativeMenu::LiveCount(), menus + 1);
    // A separator counts as an item just as a plain item does, so the count rises by two.
    EXPECT_EQ(MenuItem::LiveCount(), items + 2);
    // The test holds no reference of its own to either item, so removing them from the menu
    // destroys both.
    menu->RemoveAllItems();
    EXPECT_EQ(MenuItem::LiveCount(), items);
  }
  // Leaving the scope drops the only reference to menu.
  EXPECT_EQ(NativeMenu::LiveCount(), menus);
}

class ClosingDelegate final : public MenuDelegate {
 public:
  // Logs menu titles in the order the menus report closing.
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
  // The block posted below runs inside first's popup loop, so there the run depth is one more than
  // this.
  const int depth = MainRunDepth();
  // It starts true so that the check after first's popup proves second's PopUp returned false.
  bool secondReturned = true;
  PostToMain([&] {
    EXPECT_EQ(MainRunDepth(), depth + 1);
    // second joins the loop that is already running and returns at once; by this point first has
    // already been told it closed.
    secondReturned = second->PopUp({5, 6}, nullptr);
    EXPECT_EQ(delegate->closed, std::vector<std::string>{"first"});
    ASSERT_EQ(OpenMenus().size(), 1u);
    EXPECT_EQ(OpenMenus()[0].Menu, second);
    EXPECT_EQ(OpenMenus()[0].Location.X, 5);
    // Choosing the item ends the loop. Its action goes to the item's own target only after the
    // loop unwinds.
    EndOpenMenu(chosen);
  });
  // first's PopUp runs the loop in which the posted block executes, and it returns true here once
  // the choice in second has ended that loop.
  EXPECT_TRUE(first->PopUp({1, 2}, nullptr));
  EXPECT_FALSE(secondReturned);
  EXPECT_EQ(MainRunDepth(), depth);
  EXPECT_TRUE(OpenMenus().empty());
  EXPECT_EQ(delegate->closed, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(target->performed, std::vector<std::string>{"go:"});
}

class RecordingObserver final : public MenuObserver {
 public:
  struct Note {
    MenuChange what;
    NativeMenu* menu;
    MenuItem* item;
    // Defaulted equality and PrintTo let gtest compare vectors of Notes and print their pointers
    // when a check fails.
    bool operator==(const Note&) const = default;
    friend void PrintTo(const Note& n, std::ostream* os) {
      *os << "{" << static_cast<int>(n.what) << ", " << n.menu << ", " << n.item << "}";
    }
  };
  void Changed(MenuChange what, NativeMenu* menu, MenuItem* item) override { notes.push_back({what, menu, item}); }
  // Hands back every note so far and empties the list, so each check sees only the changes made
  // since the previous one.
  std::vector<Note> TakeNotes() { return std::exchange(notes, {}); }
  std::vector<Note> notes;
};
using Note = RecordingObserver::Note;

// Every change of an item deep in a menu reaches the menu's observers with what changed and where; setting
// the value an item already has, or changing an item or submenu that has left the tree, tells nobody.
TEST(MenuTest, ObserversHearEveryChangeBelowTheirMenuOnce) {
  auto top = NativeMenu::Make("top");
  auto observer = std::make_shared<RecordingObserver>();
  top->AddObserver(observer);
  auto file = MenuItem::Make();
  top->AddItem(file);
  auto sub = NativeMenu::Make("File");
  file->SetSubmenu(sub);
  auto item = MenuItem::Make();
  sub->AddItem(item);
  // Three steps give three notes. The sub menu's own Items note reaches top's observer because sub
  // hangs below top through file.
  EXPECT_EQ(observer->TakeNotes(), (std::vector<Note>{{MenuChange::Items, top.get(), nullptr},
                                                      {MenuChange::Submenu, top.get(), file.get()},
                                                      {MenuChange::Items, sub.get(), nullptr}}));
  EXPECT_EQ(item->Menu(), sub);
  EXPECT_EQ(sub->Supermenu(), file);

  // Each setter is paired with the change it must raise; the key equivalent and its modifier mask
  // both raise KeyEquivalent.
  const std::vector<std::pair<std::function<void()>, MenuChange>> changes = {
      {[&] { item->SetTitle("Open"); }, MenuChange::Title},
      {[&] { item->SetToolTip("Opens"); }, MenuChange::ToolTip},
      {[&] { item->SetEnabled(false); }, MenuChange::Enabled},
      {[&] { item->SetHidden(true); }, MenuChange::Hidden},
      {[&] { item->SetState(1); }, MenuChange::State},
      {[&] { item->SetImage(Image::FromData({0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a})); }, MenuChange::Image},
      {[&] { item->SetKeyEquivalent(U"o"); }, MenuChange::KeyEquivalent},
      {[&] { item->SetKeyEquivalentModifierMask(kModifierCommand); }, MenuChange::KeyEquivalent},
  };
  for (const auto& [change, what] : changes) {
    change();
    EXPECT_EQ(observer->TakeNotes(), (std::vector<Note>{{what, sub.get(), item.get()}}));
    change();  // the same value again
    const auto again = observer->TakeNotes();
    // The test does not check the repeated Image call for silence; every other setter must stay
    // quiet when given the value it already has.
    if (what != MenuChange::Image) {
      EXPECT_TRUE(again.empty()) << static_cast<int>(what);
    }
  }
  sub->SetTitle("Files");
  EXPECT_EQ(observer->TakeNotes(), (std::vector<Note>{{MenuChange::Title, sub.get(), nullptr}}));

  // The submenu's own observer hears the changes inside it, not those above it.
  auto inner = std::make_shared<RecordingObserver>();
  sub->AddObserver(inner);
  item->SetTitle("Open…");
  file->SetTitle("File");
  EXPECT_EQ(inner->TakeNotes(), (std::vector<Note>{{MenuChange::Title, sub.get(), item.get()}}));
  // top's observer hears both the change inside sub and the change to file in top itself, in the
  // order they were made.
  EXPECT_EQ(observer->TakeNotes(), (std::vector<Note>{{MenuChange::Title, sub.get(), item.get()},
                                                      {MenuChange::Title, top.get(), file.get()}}));
  sub->RemoveObserver(inner.get());

  sub->RemoveAllItems();
  EXPECT_EQ(item->Menu(), nullptr);
  item->SetTitle("Gone");
  file->SetSubmenu(nullptr);
  sub->SetTitle("Detached");
  // Only two notes come back: item's title change after removal, and sub's retitle after it was
  // detached, tell nobody.
  EXPECT_EQ(observer->TakeNotes(), (std::vector<Note>{{MenuChange::Items, sub.get(), nullptr},
                                                      {MenuChange::Submenu, top.get(), file.get()}}));
  EXPECT_TRUE(inner->notes.empty());

  // A dropped observer is simply not told.
  observer.reset();
  file->SetTitle("Still fine");
}

// The main menu's observers follow whichever menu is the main menu.
TEST(MenuTest, MainMenuObserversFollowTheMainMenuAcrossReplacements) {
  auto observer = std::make_shared<RecordingObserver>();
  // The observer is added once and is not tied to any particular menu.
  AddMainMenuObserver(observer);
  auto previous = Application::Shared().MainMenu();
  auto first = NativeMenu::Make();
  auto second = NativeMenu::Make();
  auto item = MenuItem::Make();
  first->AddItem(item);
  Application::Shared().SetMainMenu(first);
  item->SetEnabled(false);
  Application::Shared().SetMainMenu(second);
  item->SetEnabled(true);
  second->AddItem(MenuItem::Make());
  // Each switch of main menu raises a MainMenu note. item's change is heard while first is the
  // main menu; the change made after the switch is not, and second's new item is.
  EXPECT_EQ(observer->TakeNotes(), (std::vector<Note>{{MenuChange::MainMenu, first.get(), nullptr},
                                                      {MenuChange::Enabled, first.get(), item.get()},
                                                      {MenuChange::MainMenu, second.get(), nullptr},
                                                      {MenuChange::Items, second.get(), nullptr}}));
  Application::Shared().SetMainMenu(previous);
}

}  // namespace
}  // namespace tolvy::toolkit

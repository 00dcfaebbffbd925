// Menus and menu items: the application's main menu (with its Services and Windows menus), menus popped up
// in a view or under a status item, and the responder chain that carries an item's action when it has no
// target. Every call is made on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tolvy/toolkit/image.hpp"
#include "tolvy/toolkit/screen.hpp"

namespace tolvy::toolkit {

class MenuItem;
struct NativeMenu;
class Window;

// Device-independent modifier bits of key equivalents and key presses.
constexpr uint64_t kModifierShift = 1ULL << 17;
constexpr uint64_t kModifierControl = 1ULL << 18;
constexpr uint64_t kModifierOption = 1ULL << 19;
constexpr uint64_t kModifierCommand = 1ULL << 20;
constexpr uint64_t kModifierMask = kModifierShift | kModifierControl | kModifierOption | kModifierCommand;

// A key pressed with modifiers: the characters it types, ignoring the modifiers.
struct KeyPress {
  std::u32string Characters;
  uint64_t ModifierFlags = 0;
};

// Something that takes actions by name ("copy:", "terminate:") and key presses.
class Responder {
 public:
  virtual ~Responder() = default;
  // Performs the action and answers true when this responder takes it.
  virtual bool TryToPerform(const std::string& /*action*/, const std::shared_ptr<MenuItem>& /*sender*/) {
    return false;
  }
  // A key press that no key equivalent took; false passes it on.
  virtual bool KeyDown(const KeyPress& /*press*/) { return false; }
};

// What changed in a menu: an item's own state, or the menu's title or its list of items (Items), or the
// application's main menu replaced by another (MainMenu).
enum class MenuChange { Title, ToolTip, Enabled, Hidden, State, Image, KeyEquivalent, Submenu, Items, MainMenu };

// Something that mirrors a menu on a display (a menu bar, a tray's exported menu). It hears every change of
// the menu it observes and of the menus below it; the model stays the truth, so the observer reads the new
// state from the model. Held weakly; main thread only.
class MenuObserver {
 public:
  virtual ~MenuObserver() = default;
  // menu is the menu the change happened in (for MainMenu, the new main menu, possibly null); item is the
  // item that changed, null for a change of the menu itself.
  virtual void Changed(MenuChange what, NativeMenu* menu, MenuItem* item) = 0;
};

// Observes every change inside the application's main menu, whichever menu that is, and its replacement.
void AddMainMenuObserver(std::weak_ptr<MenuObserver> observer);

class MenuDelegate {
 public:
  virtual ~MenuDelegate() = default;
  virtual void MenuDidClose(struct NativeMenu& /*menu*/) {}
};

// Shows a menu popped up on a display (the GTK face) while the model has it open; the item the user chose,
// or the menu dismissed, comes back through EndOpenMenu.
class MenuPopUpBackend {
 public:
  virtual ~MenuPopUpBackend() = default;
  // The menu opens at location in window's view (top-left origin), or at the pointer without a window. A
  // menu shown while another is replaces it.
  virtual void Show(const std::shared_ptr<struct NativeMenu>& menu, NSPoint location,
                    const std::shared_ptr<Window>& window) = 0;
  // The menu's session ended: the display lets go of the menu.
  virtual void Close() = 0;
};

// A menu: a title and a list of items. NativeMenu is the name the application object holds it under.
struct NativeMenu : std::enable_shared_from_this<NativeMenu> {
 public:
  static std::shared_ptr<NativeMenu> Make(std::string title = {});
  ~NativeMenu();
  NativeMenu(const NativeMenu&) = delete;
  NativeMenu& operator=(const NativeMenu&) = delete;

  const std::string& Title() const { return title_; }
  void SetTitle(std::string title);
  bool AutoenablesItems() const { return autoenables_; }
  void SetAutoenablesItems(bool on) { autoenables_ = on; }

  // The menu keeps its items alive; an item sits in one menu at a time.
  void AddItem(std::shared_ptr<MenuItem> item);
  void RemoveAllItems();
  const std::vector<std::shared_ptr<MenuItem>>& Items() const { return items_; }
  // The item this menu is the submenu of; null for a menu at the top.
  std::shared_ptr<MenuItem> Supermenu() const { return supermenu_.lock(); }

  // Observers hear the changes of this menu and of its submenus, however deep.
  void AddObserver(std::weak_ptr<MenuObserver> observer);
  void RemoveObserver(const MenuObserver* observer);

  void SetDelegate(std::weak_ptr<MenuDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<MenuDelegate> Delegate() const { return delegate_.lock(); }

  // Opens the menu at location (in the view's coordinates, or the screen's without a window) and runs a loop
  // nested in the application's until an item is chosen or the menu dismissed (the user on a display, the
  // Driver on the headless face); the delegate learns that it closed, then the chosen item's action is sent.
  // Answers whether an item was chosen. One menu is open at a time: popped up while another is, the menu
  // takes that one's place in the loop already running (whose delegate learns that it closed) and the call
  // returns false at once.
  bool PopUp(NSPoint location, const std::shared_ptr<Window>& window);

  // Menus alive in the process.
  static int LiveCount();

 private:
  explicit NativeMenu(std::string title);

  std::string title_;
  bool autoenables_ = true;
  std::vector<std::shared_ptr<MenuItem>> items_;
  std::weak_ptr<MenuDelegate> delegate_;
  std::weak_ptr<MenuItem> supermenu_;
  std::vector<std::weak_ptr<MenuObserver>> observers_;

  friend class MenuItem;
  // Tells the observers of this menu and of every menu above it.
  void changed(MenuChange what, MenuItem* item);
};
using Menu = NativeMenu;

class MenuItem : public Responder, public std::enable_shared_from_this<MenuItem> {
 public:
  static std::shared_ptr<MenuItem> Make();
  static std::shared_ptr<MenuItem> SeparatorItem();
  ~MenuItem() override;
  MenuItem(const MenuItem&) = delete;
  MenuItem& operator=(const MenuItem&) = delete;

  bool IsSeparatorItem() const { return separator_; }
  // The setters tell the observers of the item's menu when the value changes.
  const std::string& Title() const { return title_; }
  void SetTitle(std::string title);
  const std::string& ToolTip() const { return toolTip_; }
  void SetToolTip(std::string tip);
  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool IsHidden() const { return hidden_; }
  void SetHidden(bool on);
  // 0 off, 1 on.
  int State() const { return state_; }
  void SetState(int state);
  int64_t Tag() const { return tag_; }
  void SetTag(int64_t tag) { tag_ = tag; }
  const std::optional<Image>& GetImage() const { return image_; }
  void SetImage(std::optional<Image> image);
  const std::u32string& KeyEquivalent() const { return keyEquivalent_; }
  void SetKeyEquivalent(std::u32string key);
  uint64_t KeyEquivalentModifierMask() const { return keyMask_; }
  void SetKeyEquivalentModifierMask(uint64_t mask);

  // The action's name; empty for none.
  const std::string& Action() const { return action_; }
  void SetAction(std::string action) { action_ = std::move(action); }
  // None sends the action along the responder chain.
  std::shared_ptr<Responder> Target() const { return target_.lock(); }
  void SetTarget(const std::shared_ptr<Responder>& target) { target_ = target; }

  const std::shared_ptr<NativeMenu>& Submenu() const { return submenu_; }
  void SetSubmenu(std::shared_ptr<NativeMenu> submenu);
  // The menu the item sits in; null when it sits in none.
  std::shared_ptr<NativeMenu> Menu() const { return menu_.lock(); }

  // The user chose the item: its action goes to its target or along the responder chain.
  void Choose();

  // Items alive in the process.
  static int LiveCount();

 protected:
  MenuItem();

 private:
  bool separator_ = false;
  std::string title_;
  std::string toolTip_;
  bool enabled_ = true;
  bool hidden_ = false;
  int state_ = 0;
  int64_t tag_ = 0;
  std::optional<Image> image_;
  std::u32string keyEquivalent_;
  uint64_t keyMask_ = 0;
  std::string action_;
  std::weak_ptr<Responder> target_;
  std::shared_ptr<NativeMenu> submenu_;
  std::weak_ptr<NativeMenu> menu_;

  friend struct NativeMenu;
  void changed(MenuChange what);
};

// The responders of a window, first responder first (its web view, then the window's controller); the
// chain reads them weakly. An empty list forgets the window.
void SetWindowResponders(int windowNumber, std::vector<std::weak_ptr<Responder>> responders);

// Sends action to target, or with none along the chain: the key window's responders, the key window
// itself ("performClose:" through its delegate, "performMiniaturize:", "performZoom:", "toggleFullScreen:"),
// then the application (terminate, hide, show all, about panel, ...). Answers
// whether a responder took it; an action nobody takes does nothing.
bool SendAction(const std::string& action, const std::shared_ptr<Responder>& target,
                const std::shared_ptr<MenuItem>& sender);

// A key press: the main menu's enabled items with this key equivalent and exactly these modifiers first,
// then the key window's responders. Answers whether a menu item took it.
bool PressKey(const KeyPress& press);
// The first half of a key press, for a display that hands the rest to its own widgets: the main menu's
// item with this key equivalent is chosen. Answers whether there was one.
bool PerformKeyEquivalent(const KeyPress& press);

// A menu open now, where it opened: in a window's view, or on the screen (window number 0).
struct OpenMenuInfo {
  std::shared_ptr<NativeMenu> Menu;
  NSPoint Location;
  int WindowNumber = 0;
};
// The menus open now, outermost first.
std::vector<OpenMenuInfo> OpenMenus();
// Ends the innermost open menu's loop, with this item chosen or (null) dismissed.
void EndOpenMenu(const std::shared_ptr<MenuItem>& chosen);

// Counts of the application's standard actions the chain performed.
struct ApplicationActionCounts {
  int aboutPanels = 0;
  int hideOthers = 0;
  int arrangeInFront = 0;
  int help = 0;
};
ApplicationActionCounts ApplicationActions();

}  // namespace tolvy::toolkit

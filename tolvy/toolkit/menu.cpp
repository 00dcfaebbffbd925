/*
 * Implements the menu model and the routes that actions and key presses take. Menus own their
 * items while items point weakly back to their menu, and submenus point weakly to the item above
 * them, so a change anywhere climbs to the observers of every menu above and, when the top is the
 * application's main menu, to the main-menu observers. A pop-up runs a nested main loop per record
 * on a main-thread stack, and EndOpenMenu records the choice and stops that loop. An action goes
 * to its target, or else to the key window's registered responders, the window's standard buttons
 * and finally the application.
 */
#include "tolvy/toolkit/menu.hpp"

#include <atomic>
#include <map>

#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/fault.hpp"
#include "tolvy/toolkit/integration.hpp"
#include "tolvy/toolkit/runloop.hpp"
#include "tolvy/toolkit/window.hpp"

namespace tolvy::toolkit {
namespace {

// Native objects may be dropped by their last owner on any thread.
std::atomic<int> liveMenus{0};
std::atomic<int> liveItems{0};

// One record per running pop-up loop, living on PopUp's stack. Its info is swapped when another
// menu pops up into it, and ended marks that EndOpenMenu stopped this loop itself.
struct openMenu {
  OpenMenuInfo info;
  std::shared_ptr<MenuItem> chosen;
  bool ended = false;
  std::unique_ptr<MenuPopUpBackend> backend;
};

// Main thread only, as every call here.
std::vector<openMenu*>& openMenus() {
  // Never deleted, so the list has no destructor to run at exit.
  static auto* menus = new std::vector<openMenu*>;
  return *menus;
}

// Responders per window number, held weakly so that a destroyed responder simply drops out of the
// chain.
std::map<int, std::vector<std::weak_ptr<Responder>>>& windowResponders() {
  static auto* responders = new std::map<int, std::vector<std::weak_ptr<Responder>>>;
  return *responders;
}

std::vector<std::weak_ptr<MenuObserver>>& mainMenuObservers() {
  static auto* observers = new std::vector<std::weak_ptr<MenuObserver>>;
  return *observers;
}

// Calls each live observer, on a copy of the list so that an observer may add or remove observers; the dead
// ones are dropped.
void tell(std::vector<std::weak_ptr<MenuObserver>>& observers, MenuChange what, NativeMenu* menu, MenuItem* item) {
  std::erase_if(observers, [](const std::weak_ptr<MenuObserver>& o) { return o.expired(); });
  const std::vector<std::weak_ptr<MenuObserver>> now = observers;
  for (const auto& weak : now) {
    if (auto o = weak.lock()) o->Changed(what, menu, item);
  }
}

// Answers whether the field took a new value.
template <typename T>
bool assign(T& field, T value) {
  // Lets the setters stay quiet on an unchanged value: SetEnabled(true) on an enabled item tells
  // no observer.
  if (field == value) return false;
  field = std::move(value);
  return true;
}

ApplicationActionCounts& actionCounts() {
  static auto* counts = new ApplicationActionCounts;
  return *counts;
}

// The key window's own actions. The perform- actions press the standard button as the user would: through
// the delegate for close, and not at all when the button is hidden or disabled.
bool windowAction(Window& window, const std::string& action) {
  // A window with no such button, or with a hidden or disabled one, counts as not pressable.
  const auto pressable = [&](WindowButton b) {
    const ButtonStateRecord* r = window.StandardWindowButton(b);
    return r != nullptr && !r->Hidden && r->Enabled;
  };
  if (action == "performClose:") {
    if (pressable(WindowButton::Close)) window.PerformClose();
  } else if (action == "performMiniaturize:") {
    if (pressable(WindowButton::Miniaturize)) window.Miniaturize();
  } else if (action == "performZoom:") {
    if (pressable(WindowButton::Zoom)) window.Zoom();
  } else if (action == "toggleFullScreen:") {
    // Full screen is toggled without looking at any button.
    window.ToggleFullScreen();
  } else {
    return false;
  }
  // The action counts as taken even when the button could not be pressed, so it never reaches the
  // application actions.
  return true;
}

bool applicationAction(const std::string& action) {
  Application& app = Application::Shared();
  if (action == "terminate:") {
    app.Terminate();
  } else if (action == "hide:") {
    app.Hide();
  } else if (action == "unhideAllApplications:") {
    app.Unhide();
  } else if (action == "hideOtherApplications:") {
    // Hiding the others, the about panel and help are only counted; arranging in front also orders
    // each visible window to the front.
    ++actionCounts().hideOthers;
  } else if (action == "arrangeInFront:") {
    ++actionCounts().arrangeInFront;
    for (const auto& w : app.Windows()) {
      if (w->IsVisible()) w->OrderFront();
    }
  } else if (action == "orderFrontStandardAboutPanel:") {
    ++actionCounts().aboutPanels;
  } else if (action == "showHelp:") {
    ++actionCounts().help;
  } else {
    return false;
  }
  return true;
}

// The live responders of the key window, first responder first; empty without a key window or
// without responders registered for its number.
std::vector<std::shared_ptr<Responder>> keyWindowResponders() {
  std::vector<std::shared_ptr<Responder>> out;
  auto key = Application::Shared().KeyWindow();
  if (!key) return out;
  auto it = windowResponders().find(key->WindowNumber());
  if (it == windowResponders().end()) return out;
  for (const auto& weak : it->second) {
    if (auto r = weak.lock()) out.push_back(std::move(r));
  }
  return out;
}

// The enabled, visible item of menu (or its submenus) with this key equivalent and exactly these modifiers.
std::shared_ptr<MenuItem> keyEquivalentItem(const NativeMenu& menu, const KeyPress& press) {
  for (const auto& item : menu.Items()) {
    // Hidden items are skipped together with their submenus.
    if (item->IsSeparatorItem() || item->IsHidden()) continue;
    // Submenus are searched depth first, before the items after them, and an item with a submenu
    // is never matched itself.
    if (const auto& sub = item->Submenu()) {
      if (auto found = keyEquivalentItem(*sub, press)) return found;
      continue;
    }
    if (!item->IsEnabled() || item->KeyEquivalent().empty()) continue;
    if (item->KeyEquivalent() == press.Characters &&
        (item->KeyEquivalentModifierMask() & kModifierMask) == (press.ModifierFlags & kModifierMask)) {
      return item;
    }
  }
  return nullptr;
}

}  // namespace

NativeMenu::NativeMenu(std::string title) : title_(std::move(title)) { ++liveMenus; }
NativeMenu::~NativeMenu() { --liveMenus; }

std::shared_ptr<NativeMenu> NativeMenu::Make(std::string title) {
  // The constructor is private, so std::make_shared cannot reach it; every menu is owned by a
  // shared_ptr, which shared_from_this in changed and PopUp relies on.
  return std::shared_ptr<NativeMenu>(new NativeMenu(std::move(title)));
}

void NativeMenu::SetTitle(std::string title) {
  if (assign(title_, std::move(title))) changed(MenuChange::Title, nullptr);
}

void NativeMenu::AddItem(std::shared_ptr<MenuItem> item) {
  RequireMainThread("NativeMenu::AddItem");
  if (!item) return;
  // From now on the item reports its changes to this menu.
  item->menu_ = weak_from_this();
  items_.push_back(std::move(item));
  changed(MenuChange::Items, nullptr);
}

void NativeMenu::RemoveAllItems() {
  if (items_.empty()) return;
  for (const auto& item : items_) {
    // The link is cleared only where it still points here, so an item since added to another menu
    // keeps that one.
    if (item->menu_.lock().get() == this) item->menu_.reset();
  }
  items_.clear();
  changed(MenuChange::Items, nullptr);
}

void NativeMenu::AddObserver(std::weak_ptr<MenuObserver> observer) {
  RequireMainThread("NativeMenu::AddObserver");
  observers_.push_back(std::move(observer));
}

void NativeMenu::RemoveObserver(const MenuObserver* observer) {
  // Expired observers are pruned on the same pass.
  std::erase_if(observers_, [observer](const std::weak_ptr<MenuObserver>& o) {
    auto live = o.lock();
    return !live || live.get() == observer;
  });
}

// Climbs from this menu through each supermenu item to the menu holding it, telling each menu's
// observers with this menu as the menu that changed. With kMaxDepth 64, a cycle stops after 64
// menus have been told.
void NativeMenu::changed(MenuChange what, MenuItem* item) {
  // A menu made its own submenu somewhere below would lead the walk round for ever; a menu tree is never
  // this deep.
  constexpr int kMaxDepth = 64;
  std::shared_ptr<NativeMenu> menu = shared_from_this();
  std::shared_ptr<NativeMenu> top;
  for (int depth = 0; menu && depth < kMaxDepth; ++depth) {
    tell(menu->observers_, what, this, item);
    top = menu;
    auto above = menu->supermenu_.lock();
    menu = above ? above->Menu() : nullptr;
  }
  // A menu tree not hanging under the main menu tells no main-menu observer.
  if (top && top == Application::Shared().MainMenu()) tell(mainMenuObservers(), what, this, item);
}

void AddMainMenuObserver(std::weak_ptr<MenuObserver> observer) {
  RequireMainThread("AddMainMenuObserver");
  mainMenuObservers().push_back(std::move(observer));
}

void Application::SetMainMenu(std::shared_ptr<NativeMenu> menu) {
  // Not compared with the current menu: setting the same menu again still counts and tells the
  // observers.
  mainMenu_ = std::move(menu);
  ++mainMenuSets_;
  tell(mainMenuObservers(), MenuChange::MainMenu, mainMenu_.get(), nullptr);
}

bool NativeMenu::PopUp(NSPoint location, const std::shared_ptr<Window>& window) {
  RequireMainThread("NativeMenu::PopUp");
  auto self = shared_from_this();
  // Window number 0 stands for a menu on the screen, as in OpenMenuInfo.
  const OpenMenuInfo info{self, location, window ? window->WindowNumber() : 0};
  // A menu popped up while another is open takes its place in the loop already running, so that menus
  // opened one after another (a second right click) never pile loops up on the main thread.
  if (!openMenus().empty() && !openMenus().back()->ended) {
    openMenu* open = openMenus().back();
    // The earlier menu's choice is dropped, its delegate hears that it closed, and the backend
    // shows the new menu in its place.
    const std::shared_ptr<NativeMenu> replaced = std::exchange(open->info, info).Menu;
    open->chosen.reset();
    if (auto delegate = replaced->Delegate()) delegate->MenuDidClose(*replaced);
    if (open->backend) open->backend->Show(self, location, window);
    return false;
  }
  // The record lives in this frame; its address is on the list only while RunMain runs below and
  // is erased before returning.
  openMenu open{info, nullptr, false, CurrentIntegration().MakeMenuPopUpBackend()};
  openMenus().push_back(&open);
  if (open.backend) open.backend->Show(self, location, window);
  // Blocks until StopMain, from EndOpenMenu or from a stop meant for an outer loop.
  RunMain();
  if (open.backend) open.backend->Close();
  std::erase(openMenus(), &open);
  // A stop meant for an outer loop closed the menu unanswered: pass it on.
  if (!open.ended) StopMain();
  // The menu shown last is the one that closed.
  NativeMenu& closed = *open.info.Menu;
  // The delegate hears of the closing before the chosen item's action is sent.
  if (auto delegate = closed.Delegate()) delegate->MenuDidClose(closed);
  if (!open.chosen) return false;
  open.chosen->Choose();
  return true;
}

int NativeMenu::LiveCount() { return liveMenus.load(); }

MenuItem::MenuItem() { ++liveItems; }
MenuItem::~MenuItem() { --liveItems; }

std::shared_ptr<MenuItem> MenuItem::Make() { return std::shared_ptr<MenuItem>(new MenuItem); }

std::shared_ptr<MenuItem> MenuItem::SeparatorItem() {
  auto item = Make();
  item->separator_ = true;
  // A separator starts disabled.
  item->enabled_ = false;
  return item;
}

void MenuItem::SetTitle(std::string title) {
  if (assign(title_, std::move(title))) changed(MenuChange::Title);
}
void MenuItem::SetToolTip(std::string tip) {
  if (assign(toolTip_, std::move(tip))) changed(MenuChange::ToolTip);
}
void MenuItem::SetEnabled(bool on) { if (assign(enabled_, on)) changed(MenuChange::Enabled); }
void MenuItem::SetHidden(bool on) { if (assign(hidden_, on)) changed(MenuChange::Hidden); }
void MenuItem::SetState(int state) { if (assign(state_, state)) changed(MenuChange::State); }
void MenuItem::SetKeyEquivalent(std::u32string key) {
  if (assign(keyEquivalent_, std::move(key))) changed(MenuChange::KeyEquivalent);
}
void MenuItem::SetKeyEquivalentModifierMask(uint64_t mask) {
  if (assign(keyMask_, mask)) changed(MenuChange::KeyEquivalent);
}

// Images are not compared: a new one is always a change.
void MenuItem::SetImage(std::optional<Image> image) {
  image_ = std::move(image);
  changed(MenuChange::Image);
}

void MenuItem::SetSubmenu(std::shared_ptr<NativeMenu> submenu) {
  // Setting the same submenu again tells nobody.
  if (submenu_ == submenu) return;
  // The old submenu's link is cleared only where it still points at this item.
  if (submenu_ && submenu_->supermenu_.lock().get() == this) submenu_->supermenu_.reset();
  submenu_ = std::move(submenu);
  // This link lets NativeMenu::changed climb from the submenu up to this item's menu.
  if (submenu_) submenu_->supermenu_ = weak_from_this();
  changed(MenuChange::Submenu);
}

void MenuItem::changed(MenuChange what) {
  // An item in no menu tells nobody.
  if (auto menu = menu_.lock()) menu->changed(what, this);
}

void MenuItem::Choose() {
  RequireMainThread("MenuItem::Choose");
  // Without an action, choosing does nothing, even with a target.
  if (action_.empty()) return;
  // Target() locks the weak target; one already destroyed gives null, and the action goes along
  // the chain.
  SendAction(action_, Target(), shared_from_this());
}

int MenuItem::LiveCount() { return liveItems.load(); }

void SetWindowResponders(int windowNumber, std::vector<std::weak_ptr<Responder>> responders) {
  RequireMainThread("SetWindowResponders");
  // An empty list erases the window's entry instead of storing nothing under its number.
  if (responders.empty()) {
    windowResponders().erase(windowNumber);
  } else {
    windowResponders()[windowNumber] = std::move(responders);
  }
}

bool SendAction(const std::string& action, const std::shared_ptr<Responder>& target,
                const std::shared_ptr<MenuItem>& sender) {
  RequireMainThread("SendAction");
  // With a target the chain is skipped, and the answer is the target's alone.
  if (target) return target->TryToPerform(action, sender);
  for (const auto& r : keyWindowResponders()) {
    if (r->TryToPerform(action, sender)) return true;
  }
  if (auto key = Application::Shared().KeyWindow()) {
    if (windowAction(*key, action)) return true;
  }
  // Reached only when neither the window's responders nor its own actions took the action.
  return applicationAction(action);
}

bool PerformKeyEquivalent(const KeyPress& press) {
  RequireMainThread("PerformKeyEquivalent");
  const std::shared_ptr<NativeMenu> main = Application::Shared().MainMenu();
  // No main menu means no key equivalent.
  std::shared_ptr<MenuItem> item = main ? keyEquivalentItem(*main, press) : nullptr;
  if (!item) return false;
  item->Choose();
  return true;
}

bool PressKey(const KeyPress& press) {
  RequireMainThread("PressKey");
  if (PerformKeyEquivalent(press)) return true;
  for (const auto& r : keyWindowResponders()) {
    // The first responder that takes the press ends the walk; the result still reports only
    // whether a menu item took it.
    if (r->KeyDown(press)) break;
  }
  return false;
}

std::vector<OpenMenuInfo> OpenMenus() {
  std::vector<OpenMenuInfo> out;
  // Records are pushed as loops start, so the innermost menu comes last.
  for (const auto* open : openMenus()) out.push_back(open->info);
  return out;
}

void EndOpenMenu(const std::shared_ptr<MenuItem>& chosen) {
  RequireMainThread("EndOpenMenu");
  if (openMenus().empty()) return;
  openMenu* open = openMenus().back();
  // Once a loop is ended, a second call before it returns neither overwrites the choice nor stops
  // again.
  if (open->ended) return;
  open->chosen = chosen;
  open->ended = true;
  StopMain();
}

// Returns a copy of the counts as they stand now.
ApplicationActionCounts ApplicationActions() { return actionCounts(); }

}  // namespace tolvy::toolkit

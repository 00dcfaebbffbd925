/*
 * Records how the application drives its menus. Install points the app's menu factory at
 * RecordingMenu objects kept by model menu. Each update rebuilds one RecordingMenuItem per model
 * item on the main thread and gives it to that item through setImpl. Each item logs its calls with
 * their thread while mirroring the state they set. Tests read builds, items and calls, and Choose
 * forwards an item ID to the application on the main thread.
 */
#include "tests/support/recording_menu.hpp"

#include "tolvy/application/app/main_thread.hpp"
#include "tolvy/base/mainthread.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::tests {

// Starts from the model item's state at build time; later setters change these copies.
RecordingMenuItem::RecordingMenuItem(const application::MenuItem& item)
    : id_(item.id()),
      label_(item.Label()),
      accelerator_(item.GetAccelerator()),
      checked_(item.Checked()),
      disabled_(!item.Enabled()),
      hidden_(item.Hidden()) {}

// Returns the held lock so a setter changes its state under the same lock that logged the call;
// setBitmap and setTooltip let the returned lock go at once.
std::unique_lock<std::mutex> RecordingMenuItem::record(std::string_view op, std::string args) {
  std::unique_lock lock(mu_);
  calls_.push_back(MenuCall{.op = std::string(op), .args = std::move(args), .onMainThread = base::IsMainThread()});
  return lock;
}

std::vector<MenuCall> RecordingMenuItem::Calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

size_t RecordingMenuItem::Count(std::string_view op) const {
  std::lock_guard lock(mu_);
  size_t n = 0;
  for (const auto& call : calls_) n += call.op == op ? 1 : 0;
  return n;
}

std::string RecordingMenuItem::Label() const {
  std::lock_guard lock(mu_);
  return label_;
}
bool RecordingMenuItem::Checked() const {
  std::lock_guard lock(mu_);
  return checked_;
}
bool RecordingMenuItem::Disabled() const {
  std::lock_guard lock(mu_);
  return disabled_;
}
bool RecordingMenuItem::Hidden() const {
  std::lock_guard lock(mu_);
  return hidden_;
}
std::string RecordingMenuItem::Accelerator() const {
  std::lock_guard lock(mu_);
  return accelerator_;
}
bool RecordingMenuItem::Destroyed() const {
  std::lock_guard lock(mu_);
  return destroyed_;
}

void RecordingMenuItem::destroy() {
  auto lock = record("destroy");
  destroyed_ = true;
}
void RecordingMenuItem::setAccelerator(const std::optional<application::accelerator>& accel) {
  // No accelerator is stored and logged as empty text.
  std::string text = accel ? accel->String() : "";
  auto lock = record("setAccelerator", text);
  accelerator_ = std::move(text);
}
void RecordingMenuItem::setBitmap(const std::vector<uint8_t>& bitmap) {
  // Only the bitmap's size is logged.
  record("setBitmap", std::to_string(bitmap.size()));
}
void RecordingMenuItem::setChecked(bool checked) {
  auto lock = record("setChecked", checked ? "true" : "false");
  checked_ = checked;
}
void RecordingMenuItem::setDisabled(bool disabled) {
  auto lock = record("setDisabled", disabled ? "true" : "false");
  disabled_ = disabled;
}
void RecordingMenuItem::setHidden(bool hidden) {
  auto lock = record("setHidden", hidden ? "true" : "false");
  hidden_ = hidden;
}
void RecordingMenuItem::setLabel(const std::string& label) {
  auto lock = record("setLabel", label);
  label_ = label;
}
void RecordingMenuItem::setTooltip(const std::string& tooltip) { record("setTooltip", tooltip); }

void RecordingMenu::update() {
  application::InvokeSync([this] {
    std::vector<std::shared_ptr<RecordingMenuItem>> items;
    // Built before mu_ is taken, so setImpl and the model reads run without the recorder lock.
    build(menu_, items);
    std::lock_guard lock(mu_);
    ++builds_;
    // One build off the main thread makes this false for good.
    allOnMain_ = allOnMain_ && base::IsMainThread();
    // Old items are kept only weakly, so they expire once nothing else holds them, which
    // AliveFromEarlierBuilds counts.
    for (const auto& old : items_) earlier_.push_back(old);
    items_ = std::move(items);
  });
}

// Pre-order: for items A (submenu with B, C) and D, out becomes A, B, C, D.
void RecordingMenu::build(const application::Menu& menu, std::vector<std::shared_ptr<RecordingMenuItem>>& out) {
  for (const auto& item : menu.items()) {
    auto platformItem = std::make_shared<RecordingMenuItem>(*item);
    // Hands the model item this build's platform item.
    item->setImpl(platformItem);
    out.push_back(platformItem);
    if (auto submenu = item->GetSubmenu()) build(*submenu, out);
  }
}

int RecordingMenu::Builds() const {
  std::lock_guard lock(mu_);
  return builds_;
}

bool RecordingMenu::BuiltOnMainThread() const {
  std::lock_guard lock(mu_);
  return allOnMain_;
}

std::vector<std::shared_ptr<RecordingMenuItem>> RecordingMenu::Items() const {
  std::lock_guard lock(mu_);
  return items_;
}

std::shared_ptr<RecordingMenuItem> RecordingMenu::Item(uint64_t itemID) const {
  std::lock_guard lock(mu_);
  for (const auto& item : items_) {
    // The first match wins when an ID appears more than once.
    if (item->ItemID() == itemID) return item;
  }
  return nullptr;
}

size_t RecordingMenu::AliveFromEarlierBuilds() const {
  std::lock_guard lock(mu_);
  size_t alive = 0;
  for (const auto& weak : earlier_) alive += weak.expired() ? 0 : 1;
  return alive;
}

std::shared_ptr<RecordingMenus> RecordingMenus::Install(application::App& app) {
  auto menus = std::make_shared<RecordingMenus>();
  std::weak_ptr<RecordingMenus> weak = menus;
  app.Menu.setPlatformMenuFactory([weak](application::Menu& menu) -> std::shared_ptr<application::menuImpl> {
    auto self = weak.lock();
    // Once the recorder is gone the factory makes no platform menu.
    if (!self) return nullptr;
    auto made = std::make_shared<RecordingMenu>(menu);
    std::lock_guard lock(self->mu_);
    // Keyed by the menu's address; a menu made again at one address replaces the entry, while
    // made_ still counts each creation.
    self->menus_[&menu] = made;
    ++self->made_;
    return made;
  });
  return menus;
}

std::shared_ptr<RecordingMenu> RecordingMenus::For(const application::Menu& menu) const {
  std::lock_guard lock(mu_);
  auto it = menus_.find(&menu);
  return it != menus_.end() ? it->second : nullptr;
}

int RecordingMenus::Made() const {
  std::lock_guard lock(mu_);
  return made_;
}

void RecordingMenus::Choose(uint64_t itemID) {
  // itemID is captured by value for the main-thread call.
  toolkit::Driver::OnMain([itemID] { application::processMenuItemClick(itemID); });
}

}  // namespace tolvy::tests

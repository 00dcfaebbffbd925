#include "tolvy/application/menus/menu_item.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>
#include <unordered_map>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/dispatch_queues.hpp"
#include "tolvy/application/menus/menu.hpp"
#include "tolvy/base/go.hpp"

namespace tolvy::application {
namespace {

// IDs are handed out in order, so the registry files items in pages of consecutive IDs: registering an
// item fills a slot of the page at hand instead of allocating a node per item. A page goes when emptied.
struct menuItemRegistry {
  static constexpr unsigned kPageBits = 8;
  static constexpr uint64_t kSlotMask = (uint64_t{1} << kPageBits) - 1;
  struct page {
    std::array<MenuItem::Ptr, size_t{1} << kPageBits> slots;
    size_t used = 0;
  };

  // The page of id; null when absent and not asked to make it. The caller holds lock.
  page* find(uint64_t id, bool make) {
    const uint64_t key = id >> kPageBits;
    if (last != nullptr && lastKey == key) return last;
    auto it = pages.find(key);
    if (it == pages.end()) {
      if (!make) return nullptr;
      it = pages.emplace(key, std::make_unique<page>()).first;
    }
    lastKey = key;
    last = it->second.get();
    return last;
  }

  std::mutex lock;
  std::unordered_map<uint64_t, std::unique_ptr<page>> pages;
  uint64_t lastKey = 0;
  page* last = nullptr;
  // Clones share their original's ID. The slot holds the original and answers for the ID while it is
  // there; the clones are listed here, oldest first, and answer after it. A clone is not kept alive by
  // being listed: whoever holds it keeps it, and a clone that goes takes itself off (~MenuItem).
  struct clone {
    const MenuItem* item;
    std::weak_ptr<MenuItem> ref;
  };
  std::unordered_map<uint64_t, std::vector<clone>> clones;

  // Takes item off the clones of its ID; the caller holds lock.
  bool dropClone(uint64_t id, const MenuItem* item) {
    auto it = clones.find(id);
    if (it == clones.end()) return false;
    const size_t before = it->second.size();
    std::erase_if(it->second, [item](const clone& c) { return c.item == item; });
    const bool dropped = it->second.size() != before;
    if (it->second.empty()) clones.erase(it);
    return dropped;
  }
};

// The guards of item fields, by ID. Each sits on a cache line of its own, so that items built one after
// another do not contend for a line.
struct alignas(64) itemLock {
  std::mutex mu;
};
constexpr size_t kItemLocks = 64;
itemLock itemLocks[kItemLocks];

// Process-wide and never destroyed: clicks may arrive until the process ends.
menuItemRegistry& registry() {
  static auto* r = new menuItemRegistry;
  return *r;
}

MenuItem::Ptr registered(MenuItem::Ptr item) {
  addToMenuItemMap(item);
  return item;
}

}  // namespace

// A new item is reachable from no other thread until it is registered or added to a menu, so its initial
// state is set without taking its lock.
struct menuItemFactory {
  static MenuItem::Ptr make(menuItemType type, std::string&& label, bool checked = false) {
    auto item = std::make_shared<MenuItem>(nextMenuItemID(), type, std::string());
    item->label_ = std::move(label);
    item->checked_ = checked;
    return item;
  }
  static MenuItem::Ptr makeSubmenu(std::string&& label) {
    auto submenu = std::make_shared<Menu>();
    submenu->SetLabel(label);
    auto item = make(menuItemType::submenu, std::move(label));
    item->rare().submenu = std::move(submenu);
    return item;
  }
};

std::shared_ptr<MenuItem> Context::ClickedMenuItem() const {
  auto it = data.find("clickedMenuItem");
  if (it == data.end()) return nullptr;
  const auto* item = std::any_cast<std::shared_ptr<MenuItem>>(&it->second);
  return item != nullptr ? *item : nullptr;
}

bool Context::IsChecked() const {
  auto it = data.find("menuItemIsChecked");
  if (it == data.end()) return false;
  const bool* checked = std::any_cast<bool>(&it->second);
  return checked != nullptr && *checked;
}

std::string Context::ContextMenuData() const {
  auto it = data.find("contextMenuData");
  if (it == data.end()) return "";
  const auto* text = std::any_cast<std::string>(&it->second);
  return text != nullptr ? *text : "";
}

uint64_t nextMenuItemID() {
  static std::atomic<uint64_t> menuItemID{0};
  return ++menuItemID;
}

void addToMenuItemMap(const MenuItem::Ptr& item) {
  auto& r = registry();
  MenuItem::Ptr replaced;
  {
    std::lock_guard lock(r.lock);
    auto* page = r.find(item->id(), true);
    MenuItem::Ptr& slot = page->slots[item->id() & menuItemRegistry::kSlotMask];
    if (!slot) ++page->used;
    replaced = std::exchange(slot, item);
  }
}

void addMenuItemHolder(const MenuItem::Ptr& item) {
  auto& r = registry();
  std::lock_guard lock(r.lock);
  r.clones[item->id()].push_back({item.get(), item});
}

void removeFromMenuItemMap(const MenuItem::Ptr& item) {
  auto& r = registry();
  const uint64_t id = item->id();
  // Released outside the lock: the last reference's destructor may run here.
  MenuItem::Ptr removed;
  std::unique_ptr<menuItemRegistry::page> emptied;
  {
    std::lock_guard lock(r.lock);
    if (r.dropClone(id, item.get())) return;
    auto* page = r.find(id, false);
    if (page == nullptr) return;
    MenuItem::Ptr& slot = page->slots[id & menuItemRegistry::kSlotMask];
    if (slot != item) return;
    removed = std::move(slot);
    if (--page->used > 0) return;
    auto it = r.pages.find(id >> menuItemRegistry::kPageBits);
    emptied = std::move(it->second);
    r.pages.erase(it);
    if (r.last == emptied.get()) r.last = nullptr;
  }
}

MenuItem::Ptr getMenuItemByID(uint64_t id) {
  auto& r = registry();
  std::lock_guard lock(r.lock);
  if (auto* page = r.find(id, false)) {
    if (const MenuItem::Ptr& slot = page->slots[id & menuItemRegistry::kSlotMask]) return slot;
  }
  auto it = r.clones.find(id);
  if (it == r.clones.end()) return nullptr;
  // A clone on its way out is passed over; it takes itself off once its destructor gets the lock. No
  // reference is dropped under the lock: the one found is returned.
  for (const auto& c : it->second) {
    if (MenuItem::Ptr item = c.ref.lock()) return item;
  }
  return nullptr;
}

MenuItem::~MenuItem() {
  if (!clone_) return;
  auto& r = registry();
  std::lock_guard lock(r.lock);
  r.dropClone(id_, this);
}

MenuItem::Ptr newMenuItem(std::string label) {
  return registered(menuItemFactory::make(menuItemType::text, std::move(label)));
}

MenuItem::Ptr newMenuItemSeparator() { return menuItemFactory::make(menuItemType::separator, ""); }

MenuItem::Ptr newMenuItemCheckbox(std::string label, bool checked) {
  return registered(menuItemFactory::make(menuItemType::checkbox, std::move(label), checked));
}

MenuItem::Ptr newMenuItemRadio(std::string label, bool checked) {
  return registered(menuItemFactory::make(menuItemType::radio, std::move(label), checked));
}

MenuItem::Ptr NewSubMenuItem(std::string label) { return registered(menuItemFactory::makeSubmenu(std::move(label))); }

void processMenuItemClick(uint64_t menuItemID) { menuItemClicked().Send(menuItemID); }

MenuItem::MenuItem(uint64_t id, menuItemType type, std::string label)
    : id_(id), itemType_(type), label_(std::move(label)) {}

MenuItem::Ptr MenuItem::SetLabel(const std::string& label) {
  std::shared_ptr<menuItemImpl> impl;
  {
    std::lock_guard lock(mu());
    label_ = label;
    impl = impl_;
  }
  if (impl) impl->setLabel(label);
  return shared_from_this();
}

std::mutex& MenuItem::mu() const { return itemLocks[id_ % kItemLocks].mu; }

MenuItem::rareFields& MenuItem::rare() {
  if (!rare_) rare_ = std::make_unique<rareFields>();
  return *rare_;
}

MenuItem::rarerFields& MenuItem::rarer() {
  rareFields& r = rare();
  if (!r.rarer) r.rarer = std::make_unique<rarerFields>();
  return *r.rarer;
}

MenuItem::Ptr MenuItem::SetTooltip(const std::string& tooltip) {
  std::shared_ptr<menuItemImpl> impl;
  {
    std::lock_guard lock(mu());
    rarer().tooltip = tooltip;
    impl = impl_;
  }
  if (impl) impl->setTooltip(tooltip);
  return shared_from_this();
}

MenuItem::Ptr MenuItem::SetEnabled(bool enabled) {
  std::shared_ptr<menuItemImpl> impl;
  {
    std::lock_guard lock(mu());
    disabled_ = !enabled;
    impl = impl_;
  }
  if (impl) impl->setDisabled(!enabled);
  return shared_from_this();
}

MenuItem::Ptr MenuItem::SetBitmap(const std::vector<uint8_t>& bitmap) {
  std::shared_ptr<menuItemImpl> impl;
  {
    std::lock_guard lock(mu());
    rarer().bitmap = bitmap;
    impl = impl_;
  }
  if (impl) impl->setBitmap(bitmap);
  return shared_from_this();
}

bool MenuItem::setCheckedNow(bool checked) {
  std::shared_ptr<menuItemImpl> impl;
  {
    std::lock_guard lock(mu());
    checked_ = checked;
    impl = impl_;
  }
  if (impl) impl->setChecked(checked);
  return checked;
}

MenuItem::Ptr MenuItem::SetChecked(bool checked) {
  setCheckedNow(checked);
  return shared_from_this();
}

MenuItem::Ptr MenuItem::SetHidden(bool hidden) {
  std::shared_ptr<menuItemImpl> impl;
  {
    std::lock_guard lock(mu());
    hidden_ = hidden;
    impl = impl_;
  }
  if (impl) impl->setHidden(hidden);
  return shared_from_this();
}

MenuItem::Ptr MenuItem::SetAccelerator(std::string_view text) {
  base::Result<accelerator> parsed = parseAccelerator(text);
  if (!parsed) {
    if (App* app = globalApplication()) app->error("invalid accelerator: %w", parsed.Err());
    return shared_from_this();
  }
  std::shared_ptr<menuItemImpl> impl;
  std::optional<accelerator> record;
  {
    std::lock_guard lock(mu());
    impl = impl_;
    std::optional<accelerator>& accel = rare().accel;
    accel = std::move(*parsed);
    // A copy for the platform item, set outside the guard.
    if (impl) record = accel;
  }
  if (impl) impl->setAccelerator(record);
  return shared_from_this();
}

void MenuItem::RemoveAccelerator() {
  std::shared_ptr<menuItemImpl> impl;
  {
    std::lock_guard lock(mu());
    if (rare_) rare_->accel.reset();
    impl = impl_;
  }
  if (impl) impl->setAccelerator(std::nullopt);
}

MenuItem::Ptr MenuItem::SetRole(Role role) {
  std::lock_guard lock(mu());
  if (role != Role::NoRole || rare_) rare().role = role;
  return shared_from_this();
}

MenuItem::Ptr MenuItem::OnClick(Callback callback) {
  std::lock_guard lock(mu());
  callback_ = std::move(callback);
  return shared_from_this();
}

std::string MenuItem::Label() const {
  std::lock_guard lock(mu());
  return label_;
}

std::string MenuItem::Tooltip() const {
  std::lock_guard lock(mu());
  const rarerFields* r = rarerIfAny();
  return r != nullptr ? r->tooltip : std::string();
}

bool MenuItem::Checked() const {
  std::lock_guard lock(mu());
  return checked_;
}

bool MenuItem::Hidden() const {
  std::lock_guard lock(mu());
  return hidden_;
}

bool MenuItem::Enabled() const {
  std::lock_guard lock(mu());
  return !disabled_;
}

std::shared_ptr<Menu> MenuItem::GetSubmenu() const {
  if (!IsSubmenu()) return nullptr;
  std::lock_guard lock(mu());
  return rare_ ? rare_->submenu : nullptr;
}

std::string MenuItem::GetAccelerator() const {
  std::lock_guard lock(mu());
  return rare_ && rare_->accel ? rare_->accel->String() : "";
}

Role MenuItem::role() const {
  std::lock_guard lock(mu());
  return rare_ ? rare_->role : Role::NoRole;
}

std::vector<uint8_t> MenuItem::bitmap() const {
  std::lock_guard lock(mu());
  const rarerFields* r = rarerIfAny();
  return r != nullptr ? r->bitmap : std::vector<uint8_t>();
}

std::optional<accelerator> MenuItem::acceleratorRecord() const {
  std::lock_guard lock(mu());
  return rare_ ? rare_->accel : std::nullopt;
}

std::shared_ptr<ContextMenuData> MenuItem::contextMenuData() const {
  std::lock_guard lock(mu());
  const rarerFields* r = rarerIfAny();
  return r != nullptr ? r->contextMenuData : nullptr;
}

std::shared_ptr<menuItemImpl> MenuItem::impl() const {
  std::lock_guard lock(mu());
  return impl_;
}

std::vector<MenuItem::Ptr> MenuItem::radioGroupMembers() const {
  std::shared_ptr<const std::vector<std::weak_ptr<MenuItem>>> group;
  {
    std::lock_guard lock(mu());
    group = radioGroupMembers_;
  }
  std::vector<Ptr> members;
  if (!group) return members;
  for (const auto& weak : *group) {
    if (auto member = weak.lock()) members.push_back(std::move(member));
  }
  return members;
}

void MenuItem::setImpl(std::shared_ptr<menuItemImpl> impl) {
  std::lock_guard lock(mu());
  impl_ = std::move(impl);
}

void MenuItem::setSubmenu(std::shared_ptr<Menu> submenu) {
  std::lock_guard lock(mu());
  if (submenu || rare_) rare().submenu = std::move(submenu);
}

void MenuItem::setRadioGroup(std::shared_ptr<const std::vector<std::weak_ptr<MenuItem>>> group) {
  std::lock_guard lock(mu());
  radioGroupMembers_ = std::move(group);
}

void MenuItem::setContextData(const std::shared_ptr<ContextMenuData>& data) {
  std::shared_ptr<Menu> submenu;
  {
    std::lock_guard lock(mu());
    if (data || rarerIfAny() != nullptr) rarer().contextMenuData = data;
    if (rare_) submenu = rare_->submenu;
  }
  if (submenu) submenu->setContextData(data);
}

void MenuItem::handleClick() {
  auto ctx = std::make_shared<Context>();
  ctx->data["clickedMenuItem"] = shared_from_this();
  Callback callback;
  std::shared_ptr<ContextMenuData> contextData;
  bool checked = false;
  {
    std::lock_guard lock(mu());
    callback = callback_;
    if (const rarerFields* r = rarerIfAny()) contextData = r->contextMenuData;
    checked = checked_;
  }
  if (contextData) ctx->data["contextMenuData"] = contextData->Data;

  // The model and the platform's check marks change here, before the callback's task starts.
  if (IsCheckbox()) {
    ctx->data["menuItemIsChecked"] = setCheckedNow(!checked);
  } else if (IsRadio()) {
    for (const Ptr& member : radioGroupMembers()) member->setCheckedNow(false);
    ctx->data["menuItemIsChecked"] = setCheckedNow(true);
  }

  if (callback) {
    base::GoGuarded([callback = std::move(callback), ctx = std::move(ctx)] { callback(*ctx); });
  }
}

MenuItem::Ptr MenuItem::Clone() const {
  // The clone is reachable from nowhere else yet: it is filled without its guard, which may be this
  // item's own (the ID is the same).
  auto clone = std::make_shared<MenuItem>(id_, itemType_, "");
  std::shared_ptr<Menu> submenu;
  {
    std::lock_guard lock(mu());
    clone->label_ = label_;
    clone->disabled_ = disabled_;
    clone->checked_ = checked_;
    clone->hidden_ = hidden_;
    clone->callback_ = callback_;
    if (rare_) {
      rareFields& copy = clone->rare();
      copy.accel = rare_->accel;
      copy.role = rare_->role;
      submenu = rare_->submenu;
      if (const rarerFields* r = rarerIfAny()) {
        rarerFields& rarerCopy = clone->rarer();
        rarerCopy.tooltip = r->tooltip;
        rarerCopy.bitmap = r->bitmap;
        if (r->contextMenuData) rarerCopy.contextMenuData = std::make_shared<ContextMenuData>(*r->contextMenuData);
      }
    }
  }
  if (submenu) clone->rare().submenu = submenu->Clone();
  clone->clone_ = true;
  if (!clone->IsSeparator()) addMenuItemHolder(clone);
  return clone;
}

void MenuItem::Destroy() {
  removeFromMenuItemMap(shared_from_this());
  std::shared_ptr<menuItemImpl> impl;
  std::shared_ptr<Menu> submenu;
  {
    std::lock_guard lock(mu());
    impl = impl_;
    if (rare_) {
      submenu = std::move(rare_->submenu);
      rare_->submenu = nullptr;
      if (rare_->rarer) rare_->rarer->contextMenuData = nullptr;
      rare_->accel.reset();
    }
    callback_ = nullptr;
    radioGroupMembers_ = nullptr;
  }
  if (impl) impl->destroy();
  if (submenu) submenu->Destroy();
}

}  // namespace tolvy::application

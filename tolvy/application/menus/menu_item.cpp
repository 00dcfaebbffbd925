#include "tolvy/application/menus/menu_item.hpp"

#include <atomic>
#include <unordered_map>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/dispatch_queues.hpp"
#include "tolvy/application/menus/menu.hpp"
#include "tolvy/base/go.hpp"

namespace tolvy::application {
namespace {

struct menuItemRegistry {
  std::mutex lock;
  std::unordered_map<uint64_t, MenuItem::Ptr> items;
};

// Process-wide and never destroyed: clicks may arrive until the process ends.
menuItemRegistry& registry() {
  static auto* r = new menuItemRegistry;
  return *r;
}

MenuItem::Ptr makeItem(menuItemType type, std::string label) {
  return std::make_shared<MenuItem>(nextMenuItemID(), type, std::move(label));
}

MenuItem::Ptr registered(MenuItem::Ptr item) {
  addToMenuItemMap(item);
  return item;
}

}  // namespace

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
  std::lock_guard lock(r.lock);
  r.items[item->id()] = item;
}

void removeMenuItemByID(uint64_t id) {
  auto& r = registry();
  std::lock_guard lock(r.lock);
  r.items.erase(id);
}

MenuItem::Ptr getMenuItemByID(uint64_t id) {
  auto& r = registry();
  std::lock_guard lock(r.lock);
  auto it = r.items.find(id);
  return it != r.items.end() ? it->second : nullptr;
}

MenuItem::Ptr newMenuItem(std::string label) { return registered(makeItem(menuItemType::text, std::move(label))); }

MenuItem::Ptr newMenuItemSeparator() { return makeItem(menuItemType::separator, ""); }

MenuItem::Ptr newMenuItemCheckbox(std::string label, bool checked) {
  auto item = makeItem(menuItemType::checkbox, std::move(label));
  item->SetChecked(checked);
  return registered(std::move(item));
}

MenuItem::Ptr newMenuItemRadio(std::string label, bool checked) {
  auto item = makeItem(menuItemType::radio, std::move(label));
  item->SetChecked(checked);
  return registered(std::move(item));
}

MenuItem::Ptr NewSubMenuItem(std::string label) {
  auto item = makeItem(menuItemType::submenu, label);
  auto submenu = std::make_shared<Menu>();
  submenu->SetLabel(std::move(label));
  item->setSubmenu(std::move(submenu));
  return registered(std::move(item));
}

void processMenuItemClick(uint64_t menuItemID) { menuItemClicked().Send(menuItemID); }

MenuItem::MenuItem(uint64_t id, menuItemType type, std::string label)
    : id_(id), itemType_(type), label_(std::move(label)) {}

MenuItem::Ptr MenuItem::SetLabel(const std::string& label) {
  std::shared_ptr<menuItemImpl> impl;
  {
    std::lock_guard lock(mu_);
    label_ = label;
    impl = impl_;
  }
  if (impl) impl->setLabel(label);
  return shared_from_this();
}

MenuItem::Ptr MenuItem::SetTooltip(const std::string& tooltip) {
  std::shared_ptr<menuItemImpl> impl;
  {
    std::lock_guard lock(mu_);
    tooltip_ = tooltip;
    impl = impl_;
  }
  if (impl) impl->setTooltip(tooltip);
  return shared_from_this();
}

MenuItem::Ptr MenuItem::SetEnabled(bool enabled) {
  std::shared_ptr<menuItemImpl> impl;
  {
    std::lock_guard lock(mu_);
    disabled_ = !enabled;
    impl = impl_;
  }
  if (impl) impl->setDisabled(!enabled);
  return shared_from_this();
}

MenuItem::Ptr MenuItem::SetBitmap(const std::vector<uint8_t>& bitmap) {
  std::shared_ptr<menuItemImpl> impl;
  {
    std::lock_guard lock(mu_);
    bitmap_ = bitmap;
    impl = impl_;
  }
  if (impl) impl->setBitmap(bitmap);
  return shared_from_this();
}

bool MenuItem::setCheckedNow(bool checked) {
  std::shared_ptr<menuItemImpl> impl;
  {
    std::lock_guard lock(mu_);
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
    std::lock_guard lock(mu_);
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
  std::optional<accelerator> record = std::move(*parsed);
  {
    std::lock_guard lock(mu_);
    impl = impl_;
    if (impl) {
      accelerator_ = record;
    } else {
      accelerator_ = std::move(record);
    }
  }
  if (impl) impl->setAccelerator(record);
  return shared_from_this();
}

void MenuItem::RemoveAccelerator() {
  std::shared_ptr<menuItemImpl> impl;
  {
    std::lock_guard lock(mu_);
    accelerator_.reset();
    impl = impl_;
  }
  if (impl) impl->setAccelerator(std::nullopt);
}

MenuItem::Ptr MenuItem::SetRole(Role role) {
  std::lock_guard lock(mu_);
  role_ = role;
  return shared_from_this();
}

MenuItem::Ptr MenuItem::OnClick(Callback callback) {
  std::lock_guard lock(mu_);
  callback_ = std::move(callback);
  return shared_from_this();
}

std::string MenuItem::Label() const {
  std::lock_guard lock(mu_);
  return label_;
}

std::string MenuItem::Tooltip() const {
  std::lock_guard lock(mu_);
  return tooltip_;
}

bool MenuItem::Checked() const {
  std::lock_guard lock(mu_);
  return checked_;
}

bool MenuItem::Hidden() const {
  std::lock_guard lock(mu_);
  return hidden_;
}

bool MenuItem::Enabled() const {
  std::lock_guard lock(mu_);
  return !disabled_;
}

std::shared_ptr<Menu> MenuItem::GetSubmenu() const {
  if (!IsSubmenu()) return nullptr;
  std::lock_guard lock(mu_);
  return submenu_;
}

std::string MenuItem::GetAccelerator() const {
  std::lock_guard lock(mu_);
  return accelerator_ ? accelerator_->String() : "";
}

Role MenuItem::role() const {
  std::lock_guard lock(mu_);
  return role_;
}

std::vector<uint8_t> MenuItem::bitmap() const {
  std::lock_guard lock(mu_);
  return bitmap_;
}

std::optional<accelerator> MenuItem::acceleratorRecord() const {
  std::lock_guard lock(mu_);
  return accelerator_;
}

std::shared_ptr<ContextMenuData> MenuItem::contextMenuData() const {
  std::lock_guard lock(mu_);
  return contextMenuData_;
}

std::shared_ptr<menuItemImpl> MenuItem::impl() const {
  std::lock_guard lock(mu_);
  return impl_;
}

std::vector<MenuItem::Ptr> MenuItem::radioGroupMembers() const {
  std::shared_ptr<const std::vector<std::weak_ptr<MenuItem>>> group;
  {
    std::lock_guard lock(mu_);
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
  std::lock_guard lock(mu_);
  impl_ = std::move(impl);
}

void MenuItem::setSubmenu(std::shared_ptr<Menu> submenu) {
  std::lock_guard lock(mu_);
  submenu_ = std::move(submenu);
}

void MenuItem::setRadioGroup(std::shared_ptr<const std::vector<std::weak_ptr<MenuItem>>> group) {
  std::lock_guard lock(mu_);
  radioGroupMembers_ = std::move(group);
}

void MenuItem::setContextData(const std::shared_ptr<ContextMenuData>& data) {
  std::shared_ptr<Menu> submenu;
  {
    std::lock_guard lock(mu_);
    contextMenuData_ = data;
    submenu = submenu_;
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
    std::lock_guard lock(mu_);
    callback = callback_;
    contextData = contextMenuData_;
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
  auto clone = std::make_shared<MenuItem>(id_, itemType_, "");
  std::shared_ptr<Menu> submenu;
  {
    std::lock_guard lock(mu_);
    std::lock_guard cloneLock(clone->mu_);
    clone->label_ = label_;
    clone->tooltip_ = tooltip_;
    clone->disabled_ = disabled_;
    clone->checked_ = checked_;
    clone->hidden_ = hidden_;
    clone->bitmap_ = bitmap_;
    clone->callback_ = callback_;
    clone->role_ = role_;
    clone->accelerator_ = accelerator_;
    if (contextMenuData_) clone->contextMenuData_ = std::make_shared<ContextMenuData>(*contextMenuData_);
    submenu = submenu_;
  }
  if (submenu) clone->setSubmenu(submenu->Clone());
  return clone;
}

void MenuItem::Destroy() {
  removeMenuItemByID(id_);
  std::shared_ptr<menuItemImpl> impl;
  std::shared_ptr<Menu> submenu;
  {
    std::lock_guard lock(mu_);
    impl = impl_;
    submenu = std::move(submenu_);
    submenu_ = nullptr;
    contextMenuData_ = nullptr;
    accelerator_.reset();
    callback_ = nullptr;
    radioGroupMembers_ = nullptr;
  }
  if (impl) impl->destroy();
  if (submenu) submenu->Destroy();
}

}  // namespace tolvy::application

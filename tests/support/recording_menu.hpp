// A platform menu for tests: every update rebuilds it on the main thread, as the native menu is rebuilt,
// with one platform item per model item (the previous build's items are released), and each platform
// item records the calls it gets with their thread. Install it with RecordingMenus::Install; choose an
// item as the user would with Choose, which reports the item's ID on the main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/menus/menu.hpp"
#include "tolvy/application/menus/menu_impl.hpp"

namespace tolvy::tests {

struct MenuCall {
  std::string op;
  std::string args;
  bool onMainThread = false;
};

class RecordingMenuItem final : public application::menuItemImpl {
 public:
  explicit RecordingMenuItem(const application::MenuItem& item);

  uint64_t ItemID() const { return id_; }
  std::vector<MenuCall> Calls() const;
  size_t Count(std::string_view op) const;
  // What the native item shows now.
  std::string Label() const;
  bool Checked() const;
  bool Disabled() const;
  bool Hidden() const;
  std::string Accelerator() const;  // canonical text, empty for none
  bool Destroyed() const;

  void destroy() override;
  void setAccelerator(const std::optional<application::accelerator>& accel) override;
  void setBitmap(const std::vector<uint8_t>& bitmap) override;
  void setChecked(bool checked) override;
  void setDisabled(bool disabled) override;
  void setHidden(bool hidden) override;
  void setLabel(const std::string& label) override;
  void setTooltip(const std::string& tooltip) override;

 private:
  std::unique_lock<std::mutex> record(std::string_view op, std::string args = {});

  const uint64_t id_;
  mutable std::mutex mu_;
  std::vector<MenuCall> calls_;
  std::string label_;
  std::string accelerator_;
  bool checked_ = false;
  bool disabled_ = false;
  bool hidden_ = false;
  bool destroyed_ = false;
};

class RecordingMenu final : public application::menuImpl {
 public:
  explicit RecordingMenu(application::Menu& menu) : menu_(menu) {}

  // Rebuilds on the main thread and waits, as the native menu does.
  void update() override;

  int Builds() const;
  // Whether every build ran on the main thread.
  bool BuiltOnMainThread() const;
  // The platform items of the latest build, in pre-order (an item, then its submenu's items).
  std::vector<std::shared_ptr<RecordingMenuItem>> Items() const;
  // The first platform item of the latest build made for this item ID, or null.
  std::shared_ptr<RecordingMenuItem> Item(uint64_t itemID) const;
  // Platform items of earlier builds still alive (held by something other than this menu).
  size_t AliveFromEarlierBuilds() const;

 private:
  void build(const application::Menu& menu, std::vector<std::shared_ptr<RecordingMenuItem>>& out);

  application::Menu& menu_;  // the menu owns this platform menu
  mutable std::mutex mu_;
  int builds_ = 0;
  bool allOnMain_ = true;
  std::vector<std::shared_ptr<RecordingMenuItem>> items_;
  std::vector<std::weak_ptr<RecordingMenuItem>> earlier_;
};

// Makes every menu of the application realise on a RecordingMenu.
class RecordingMenus {
 public:
  static std::shared_ptr<RecordingMenus> Install(application::App& app);

  // The platform menu made for a menu, or null before its first realisation.
  std::shared_ptr<RecordingMenu> For(const application::Menu& menu) const;
  int Made() const;

  // The user chooses a native item: its ID is reported on the main thread.
  static void Choose(uint64_t itemID);

 private:
  mutable std::mutex mu_;
  std::map<const application::Menu*, std::shared_ptr<RecordingMenu>> menus_;
  int made_ = 0;
};

}  // namespace tolvy::tests

// The macOS menus: a Menu realised as a native menu, its items as native items that report clicks by ID.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tolvy/application/menus/context_menu_data.hpp"
#include "tolvy/application/menus/menu_darwin_native.hpp"
#include "tolvy/application/menus/menu_impl.hpp"
#include "tolvy/application/windows/accelerator.hpp"

namespace tolvy::application {

class Menu;
class MenuItem;

// Accelerator modifier to the native modifier bit; 0 for a value that is not in the table.
uint64_t macModifierMap(modifier m);
// Accelerator key text to key-equivalent text: named keys become their one character, others unchanged.
std::string translateKey(const std::optional<std::string>& key);

class macosMenuItem final : public menuItemImpl {
 public:
  explicit macosMenuItem(native::NSMenuItem item) : nsMenuItem_(std::move(item)) {}

  void destroy() override;
  void setAccelerator(const std::optional<accelerator>& accel) override;
  void setBitmap(const std::vector<uint8_t>& bitmap) override;
  void setChecked(bool checked) override;
  void setDisabled(bool disabled) override;
  void setHidden(bool hidden) override;
  void setLabel(const std::string& label) override;
  void setTooltip(const std::string& tooltip) override;

  // The native item; none once destroyed.
  native::NSMenuItem nsMenuItem() const;

 private:
  mutable std::mutex mu_;
  native::NSMenuItem nsMenuItem_;
};

class macosMenu final : public menuImpl {
 public:
  explicit macosMenu(Menu& menu) : menu_(menu) {}

  // Creates or empties the native menu and fills it from the model, on the main thread; the caller waits.
  void update() override;
  // The same, on the main thread only; no radio groups are computed.
  void rebuild();
  // The native menu; none before the first build. Main thread.
  const native::NSMenu& nsMenu() const { return nsMenu_; }

 private:
  Menu& menu_;  // the menu owns its platform menu
  native::NSMenu nsMenu_;
};

// Fills parent with the native items of menu, releasing those of an earlier build. Main thread.
void processMenu(const native::NSMenu& parent, const Menu& menu);
// The product's platform menu.
std::shared_ptr<menuImpl> newMacosMenu(Menu& menu);
// The native menu of a menu, realising it without radio groups whether or not the application runs; main
// thread.
native::NSMenu rebuildNativeMenu(Menu& menu);
// Shows menu as the context menu of a native window at the page's point; returns once it closed. Main
// thread.
void showNativeContextMenu(void* nativeWindow, Menu& menu, const ContextMenuData& data);

}  // namespace tolvy::application

// The macOS system tray: a status item whose presses come back by tray ID through systemTrayMap.
#include <map>
#include <mutex>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/main_thread.hpp"
#include "tolvy/application/menus/menu.hpp"
#include "tolvy/application/menus/menu_darwin.hpp"
#include "tolvy/application/tray/system_tray.hpp"
#include "tolvy/application/tray/system_tray_darwin_native.hpp"
#include "tolvy/application/tray/system_tray_manager.hpp"
#include "tolvy/application/windows/window.hpp"

namespace tolvy::application {
namespace {

class macosSystemTray;

// Written by the trays' runs on their tasks, read by the press entry points on the main thread.
struct trayMap {
  // Weak pointers, so the map never keeps a platform tray alive; newSystemTrayImpl adds an entry
  // and destroy removes it.
  std::mutex lock;
  std::map<uint64_t, std::weak_ptr<macosSystemTray>> trays;
};

trayMap& systemTrayMap() {
  // Never freed, so it stays usable during static destruction.
  static auto* m = new trayMap;
  return *m;
}

std::shared_ptr<macosSystemTray> lookup(int64_t id) {
  auto& m = systemTrayMap();
  std::lock_guard lock(m.lock);
  // The signed ID given to systemTrayNew is cast back; a tray whose object has gone yields null,
  // like an unknown ID.
  auto it = m.trays.find(static_cast<uint64_t>(id));
  return it == m.trays.end() ? nullptr : it->second.lock();
}

// Only labels holding ESC '[' go through the label parser.
bool hasEscapeSequence(const std::string& label) { return label.find("\x1b[") != std::string::npos; }

std::optional<std::string> colour(const std::string& c) {
  // An empty colour string means no colour.
  if (c.empty()) return std::nullopt;
  return c;
}

class macosSystemTray final : public systemTrayImpl {
 public:
  // Copies the tray's recorded settings through getters that each take the tray's lock, so it must
  // be built with that lock released.
  explicit macosSystemTray(SystemTray& parent)
      : id_(parent.ID()),
        label_(parent.Label()),
        icon_(parent.icon()),
        menu_(parent.menu()),
        iconPosition_(parent.iconPosition()),
        isTemplateIcon_(parent.isTemplateIcon()),
        tooltip_(parent.tooltip()),
        parent_(parent.weak_from_this()) {}

  void Hide() override {
    if (nsStatusItem_) native::systemTrayHide(nsStatusItem_);
  }
  void Show() override {
    if (nsStatusItem_) native::systemTrayShow(nsStatusItem_);
  }
  base::Result<Rect> bounds() override { return base::NewError("system tray bounds are not available"); }
  // The ID leaves the map first, so presses that come after are reported as tray not found.
  void destroy() override {
    {
      auto& m = systemTrayMap();
      std::lock_guard lock(m.lock);
      m.trays.erase(id_);
    }
    if (nsStatusItem_) native::systemTrayDestroy(nsStatusItem_);
  }
  base::Result<std::shared_ptr<Screen>> getScreen() override { return base::NewError("no screen available"); }
  void openMenu() override {
    if (nsStatusItem_ && nsMenu_) native::showMenu(nsStatusItem_, nsMenu_);
  }
  base::Error positionWindow(const std::shared_ptr<Window>& window, int offset) override {
    void* native = window ? window->NativeWindow() : nullptr;
    // Only a window without a native object is an error; with no status item nothing moves and no
    // error is returned.
    if (native == nullptr) return base::NewError("window native implementation unavailable");
    if (nsStatusItem_) native::systemTrayPositionWindow(nsStatusItem_, native, offset);
    return nullptr;
  }
  void run() override {
    if (nsStatusItem_) {
      // A second run on one object is reported as fatal.
      if (App* app = globalApplication()) app->fatal("System tray '%d' already running", id_);
    }
    // The ID given here comes back with every press and, through the map, reaches processClick and
    // preClick.
    nsStatusItem_ = native::systemTrayNew(static_cast<int64_t>(id_));
    // Settings recorded before the run are applied now that the item exists.
    if (!label_.empty()) setLabel(label_);
    if (!icon_.empty()) applyIcon();
    if (menu_) cacheMenu();
    // The desktop's tray shows the tooltip given before the run as well.
    if (!tooltip_.empty()) native::systemTraySetToolTip(nsStatusItem_, tooltip_);
  }
  // The dark-mode icon replaces the ordinary one.
  void setDarkModeIcon(const std::vector<uint8_t>& icon) override { setIcon(icon); }
  void setIcon(const std::vector<uint8_t>& icon) override {
    icon_ = icon;
    // An empty icon is recorded but the shown image stays.
    if (!icon_.empty()) applyIcon();
  }
  // Only recorded; used at the next applyIcon.
  void setIconPosition(IconPosition position) override { iconPosition_ = position; }
  void setLabel(const std::string& label) override {
    label_ = label;
    if (!nsStatusItem_) return;
    // E.g. ESC[31mred with the default parser gives one part "red" and no colours. On a parser
    // error or no parts, the raw label, escapes included, is set as plain text.
    if (hasEscapeSequence(label)) {
      auto [parts, err] = SystemTrayLabelParser()(label);
      if (!err && !parts.empty()) {
        native::NSAttributedString title;
        for (const SystemTrayLabelPart& part : parts) {
          title = native::appendAttributedString(std::move(title), part.Text, colour(part.FgColor),
                                                 colour(part.BgColor));
        }
        native::systemTraySetANSILabel(nsStatusItem_, std::move(title));
        return;
      }
    }
    native::systemTraySetLabel(nsStatusItem_, label);
  }
  void setMenu(const std::shared_ptr<Menu>& menu) override {
    menu_ = menu;
    if (!nsStatusItem_) return;
    if (menu_) {
      cacheMenu();
      return;
    }
    // No menu: the one cached before must not open on the next press.
    nsMenu_ = nullptr;
    native::systemTraySetCachedMenu(nsStatusItem_, nullptr);
  }
  void setTemplateIcon(const std::vector<uint8_t>& icon) override {
    isTemplateIcon_ = true;
    setIcon(icon);
  }
  void setTooltip(const std::string& tooltip) override {
    tooltip_ = tooltip;
    if (nsStatusItem_) native::systemTraySetToolTip(nsStatusItem_, tooltip);
  }

  // The press rules of the tray.
  void processClick(int32_t button) {
    auto parent = parent_.lock();
    if (!parent) return;
    // Only left and right presses map to a button; clicked ignores Other. A menu counts only when
    // it is recorded and its native menu is cached.
    TrayButton b = TrayButton::Other;
    if (button == leftButtonDown) b = TrayButton::Left;
    if (button == rightButtonDown) b = TrayButton::Right;
    parent->clicked(b, menu_ != nullptr && nsMenu_ != nullptr);
  }

  // Mirrors clicked's menu fallbacks: 1 for a left press with no click handler and no window, or a
  // right press with no right-click handler, which first hides a visible attached window; 0
  // without a cached menu.
  int preClick(int32_t button) {
    auto parent = parent_.lock();
    if (!parent || !nsMenu_) return 0;
    const bool hasWindow = parent->attachedWindow().Window != nullptr;
    if (button == leftButtonDown) return !parent->hasClickHandler() && !hasWindow ? 1 : 0;
    if (button == rightButtonDown && !parent->hasRightClickHandler()) {
      auto window = parent->attachedWindow().Window;
      if (window && window->IsVisible()) window->Hide();
      return 1;
    }
    return 0;
  }

 private:
  void applyIcon() {
    if (!nsStatusItem_) return;
    // The image is rebuilt from the bytes each time, with the current position and template flag.
    nsImage_ = native::imageFromBytes(icon_.data(), icon_.size());
    native::systemTraySetIcon(nsStatusItem_, nsImage_, static_cast<int>(iconPosition_), isTemplateIcon_);
  }

  void cacheMenu() {
    // Updated first so the platform menu exists; a platform object that is not a macosMenu caches
    // null, so presses find no menu.
    menu_->Update();
    auto impl = std::dynamic_pointer_cast<macosMenu>(menu_->impl());
    nsMenu_ = impl ? impl->nsMenu() : nullptr;
    native::systemTraySetCachedMenu(nsStatusItem_, nsMenu_);
  }

  const uint64_t id_;
  std::string label_;
  std::vector<uint8_t> icon_;
  std::shared_ptr<Menu> menu_;
  native::NSStatusItem nsStatusItem_;
  native::NSImage nsImage_;
  native::NSMenu nsMenu_;
  IconPosition iconPosition_;
  bool isTemplateIcon_;
  std::string tooltip_;
  // Weak, so the platform object does not keep its tray alive; presses after the tray is gone are
  // ignored.
  std::weak_ptr<SystemTray> parent_;
};

}  // namespace

std::shared_ptr<systemTrayImpl> newSystemTrayImpl(SystemTray& tray) {
  auto impl = std::make_shared<macosSystemTray>(tray);
  auto& m = systemTrayMap();
  std::lock_guard lock(m.lock);
  // Registered before run, so the ID routes presses as soon as the item exists.
  m.trays[tray.ID()] = impl;
  return impl;
}

void systrayClickCallback(int64_t id, int32_t button) {
  auto tray = lookup(id);
  if (!tray) {
    // An unknown or expired ID is logged and the press dropped.
    if (App* app = globalApplication()) app->error("system tray not found: %v", id);
    return;
  }
  tray->processClick(button);
}

int systrayPreClickCallback(int64_t id, int32_t button) {
  auto tray = lookup(id);
  // An unknown tray answers 0.
  return tray ? tray->preClick(button) : 0;
}

}  // namespace tolvy::application

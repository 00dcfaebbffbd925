/*
 * Keeps a tray's settings under mu_ and links them to the platform object. Setters record a value
 * and, once Run has published that object in impl_, forward the value through InvokeSync after
 * releasing the lock. Run builds, runs and publishes the object; destroy empties impl_ and
 * destroys it, and destroyed_ makes that final. Presses arrive in clicked, which picks a user
 * handler, the attached window or the native menu.
 */
#include "tolvy/application/tray/system_tray.hpp"

#include "tolvy/application/app/main_thread.hpp"
#include "tolvy/application/tray/system_tray_manager.hpp"
#include "tolvy/application/windows/window.hpp"

namespace tolvy::application {
namespace {

// Allocated and never freed, so the lock stays usable during static destruction at exit.
std::mutex& parserLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

SystemTrayLabelParserFunc& parserSlot() {
  static auto* parser = new SystemTrayLabelParserFunc(stripANSI);
  return *parser;
}

}  // namespace

std::pair<std::vector<SystemTrayLabelPart>, base::Error> stripANSI(std::string_view label) {
  std::string text;
  text.reserve(label.size());
  size_t i = 0;
  while (i < label.size()) {
    // ESC followed by '[' skips through the next 'm': ESC[31mhiESC[0m gives "hi". With no 'm'
    // after it, the ESC is kept as plain text.
    if (label[i] == '\x1b' && i + 1 < label.size() && label[i + 1] == '[') {
      size_t end = label.find('m', i);
      if (end != std::string_view::npos) {
        i = end + 1;
        continue;
      }
    }
    text.push_back(label[i]);
    ++i;
  }
  // Always one colourless part and no error.
  return {{SystemTrayLabelPart{.Text = std::move(text)}}, nullptr};
}

SystemTrayLabelParserFunc SystemTrayLabelParser() {
  std::lock_guard lock(parserLock());
  // A copy is returned, so the caller runs the parser without holding the lock.
  return parserSlot();
}

void SetSystemTrayLabelParser(SystemTrayLabelParserFunc parser) {
  std::lock_guard lock(parserLock());
  // Passing an empty function restores stripANSI, so the slot never holds an empty parser.
  parserSlot() = parser ? std::move(parser) : SystemTrayLabelParserFunc(stripANSI);
}

SystemTray::SystemTray(uint64_t id, SystemTrayManager& manager) : id_(id), manager_(manager) {}

std::shared_ptr<systemTrayImpl> SystemTray::live() const {
  std::lock_guard lock(mu_);
  return destroyed_ ? nullptr : impl_;
}

// Each setter records its value; once the tray runs it also hands the value to the platform object on the
// main thread and waits.
template <typename Assign, typename Call>
void SystemTray::set(Assign assign, Call call) {
  // The platform call waits for the main thread only after mu_ is released; clicked runs on the
  // main thread and takes mu_, so waiting with it held could stall both.
  std::shared_ptr<systemTrayImpl> impl;
  {
    std::lock_guard lock(mu_);
    if (destroyed_) return;
    assign();
    impl = impl_;
  }
  if (impl) InvokeSync([&] { call(*impl); });
}

void SystemTray::SetLabel(const std::string& label) {
  set([&] { label_ = label; }, [&](systemTrayImpl& impl) { impl.setLabel(label); });
}

std::string SystemTray::Label() const {
  std::lock_guard lock(mu_);
  return label_;
}

SystemTray::Ptr SystemTray::SetIcon(const std::vector<uint8_t>& icon) {
  set([&] { icon_ = icon; }, [&](systemTrayImpl& impl) { impl.setIcon(icon); });
  return shared_from_this();
}

SystemTray::Ptr SystemTray::SetDarkModeIcon(const std::vector<uint8_t>& icon) {
  set([&] { darkModeIcon_ = icon; }, [&](systemTrayImpl& impl) { impl.setDarkModeIcon(icon); });
  return shared_from_this();
}

SystemTray::Ptr SystemTray::SetTemplateIcon(const std::vector<uint8_t>& icon) {
  set(
      [&] {
        // Shares icon_ with SetIcon; only isTemplateIcon_ marks it as a template.
        icon_ = icon;
        isTemplateIcon_ = true;
      },
      [&](systemTrayImpl& impl) { impl.setTemplateIcon(icon); });
  return shared_from_this();
}

SystemTray::Ptr SystemTray::SetMenu(const std::shared_ptr<Menu>& menu) {
  set([&] { menu_ = menu; }, [&](systemTrayImpl& impl) { impl.setMenu(menu); });
  return shared_from_this();
}

SystemTray::Ptr SystemTray::SetIconPosition(IconPosition position) {
  set([&] { iconPosition_ = position; }, [&](systemTrayImpl& impl) { impl.setIconPosition(position); });
  return shared_from_this();
}

void SystemTray::SetTooltip(const std::string& tooltip) {
  set([&] { tooltip_ = tooltip; }, [&](systemTrayImpl& impl) { impl.setTooltip(tooltip); });
}

void SystemTray::Show() {
  if (auto impl = live()) InvokeSync([&] { impl->Show(); });
}

void SystemTray::Hide() {
  if (auto impl = live()) InvokeSync([&] { impl->Hide(); });
}

template <typename Field, typename Value>
SystemTray::Ptr SystemTray::store(Field& field, Value value) {
  {
    // Unlike set, this skips the destroyed_ check and the platform call; clicked and ToggleWindow
    // read the values later.
    std::lock_guard lock(mu_);
    field = std::move(value);
  }
  return shared_from_this();
}

SystemTray::Ptr SystemTray::OnClick(Handler handler) { return store(clickHandler_, std::move(handler)); }
SystemTray::Ptr SystemTray::OnRightClick(Handler handler) { return store(rightClickHandler_, std::move(handler)); }
SystemTray::Ptr SystemTray::OnDoubleClick(Handler handler) { return store(doubleClickHandler_, std::move(handler)); }
SystemTray::Ptr SystemTray::OnRightDoubleClick(Handler handler) {
  return store(rightDoubleClickHandler_, std::move(handler));
}
SystemTray::Ptr SystemTray::OnMouseEnter(Handler handler) { return store(mouseEnterHandler_, std::move(handler)); }
SystemTray::Ptr SystemTray::OnMouseLeave(Handler handler) { return store(mouseLeaveHandler_, std::move(handler)); }
SystemTray::Ptr SystemTray::AttachWindow(const std::shared_ptr<Window>& window) {
  return store(attachedWindow_.Window, window);
}
SystemTray::Ptr SystemTray::WindowOffset(int offset) { return store(attachedWindow_.Offset, offset); }
SystemTray::Ptr SystemTray::WindowDebounce(std::chrono::milliseconds debounce) {
  return store(attachedWindow_.Debounce, debounce);
}

void SystemTray::applySmartDefaults() {
  // Runs inside Run with mu_ held. The defaults capture a weak pointer so the tray does not keep
  // itself alive: with a window and no OnClick a left click toggles it; with a menu and no
  // OnRightClick a right click opens the menu.
  std::weak_ptr<SystemTray> weak = weak_from_this();
  if (!clickHandler_ && attachedWindow_.Window) {
    clickHandler_ = [weak] {
      if (auto self = weak.lock()) self->ToggleWindow();
    };
  }
  if (!rightClickHandler_ && menu_) {
    rightClickHandler_ = [weak] {
      if (auto self = weak.lock()) self->ShowMenu();
    };
  }
}

void SystemTray::Run() {
  // Before the application runs, this returns without claiming the tray, so a later Run can still
  // start it.
  if (!manager_.applicationRunning()) return;
  {
    std::lock_guard lock(mu_);
    // A second native item for one tray would leak the first.
    if (destroyed_ || running_) return;
    // Claimed under the lock, so of two concurrent Runs only one builds a platform item.
    running_ = true;
    applySmartDefaults();
  }
  // Called without mu_: a platform object such as the macOS one reads this tray through getters
  // that each take mu_.
  std::shared_ptr<systemTrayImpl> impl = manager_.makePlatformTray(*this);
  if (!impl) {
    // Releasing the claim lets a later Run try again.
    std::lock_guard lock(mu_);
    running_ = false;
    return;
  }
  // Published on the main thread right after the native item exists, so that clean-up (also on the main
  // thread) sees it and a setter's platform call comes after run.
  InvokeSync([&] {
    impl->run();
    bool destroyedMeanwhile = false;
    {
      std::lock_guard lock(mu_);
      // A destroy that ran after the claim found impl_ empty and destroyed nothing, so the item
      // made by run is destroyed here instead and never published.
      destroyedMeanwhile = destroyed_;
      if (!destroyed_) impl_ = impl;
    }
    if (destroyedMeanwhile) impl->destroy();
  });
}

void SystemTray::clicked(TrayButton button, bool platformHasMenu) {
  Handler click, rightClick;
  bool hasWindow = false;
  std::shared_ptr<systemTrayImpl> impl;
  {
    // Handlers are copied under the lock and called after it is released, so a handler may call
    // back into this tray without deadlocking on mu_.
    std::lock_guard lock(mu_);
    if (destroyed_) return;
    click = clickHandler_;
    rightClick = rightClickHandler_;
    hasWindow = attachedWindow_.Window != nullptr;
    impl = impl_;
  }
  auto openPlatformMenu = [&] {
    if (impl) InvokeSync([&] { impl->openMenu(); });
  };
  switch (button) {
    // Left: the user's handler, else toggle the attached window, else open the native menu.
    case TrayButton::Left:
      if (click) {
        click();
      } else if (hasWindow) {
        defaultClickHandler();
      } else if (platformHasMenu) {
        openPlatformMenu();
      }
      return;
    // Right: with no handler but a native menu, the attached window is hidden and the menu opened,
    // so the menu wins over the window.
    case TrayButton::Right:
      if (rightClick) {
        rightClick();
      } else if (platformHasMenu) {
        HideWindow();
        openPlatformMenu();
      } else if (hasWindow) {
        defaultClickHandler();
      }
      return;
    case TrayButton::Other:
      return;
  }
}

void SystemTray::defaultClickHandler() {
  bool hasWindow = false;
  {
    std::lock_guard lock(mu_);
    // Re-read under the lock, as the window may be detached by now; without one OpenMenu runs,
    // which needs a recorded menu.
    hasWindow = attachedWindow_.Window != nullptr;
  }
  if (hasWindow) {
    ToggleWindow();
  } else {
    OpenMenu();
  }
}

void SystemTray::ToggleWindow() {
  std::shared_ptr<Window> window;
  int offset = 0;
  {
    std::lock_guard lock(mu_);
    if (destroyed_) return;
    window = attachedWindow_.Window;
    offset = attachedWindow_.Offset;
  }
  if (!window) return;
  // Visibility is read outside mu_; the window's own methods are never called with the tray's lock
  // held.
  const bool visible = window->IsVisible();
  {
    std::lock_guard lock(mu_);
    // Only the first toggle records the window's visibility as hasBeenShown; every later show sets
    // it to true in showAttached.
    if (!attachedWindow_.initialClick) {
      attachedWindow_.initialClick = true;
      attachedWindow_.hasBeenShown = visible;
    }
  }
  if (visible) {
    window->Hide();
  } else {
    showAttached(window, offset);
  }
}

void SystemTray::showAttached(const std::shared_ptr<Window>& window, int offset) {
  {
    std::lock_guard lock(mu_);
    attachedWindow_.hasBeenShown = true;
  }
  // A window that cannot be placed under the item still shows.
  (void)PositionWindow(window, offset);
  if (auto shown = window->Show()) shown->Focus();
}

void SystemTray::ShowWindow() {
  std::shared_ptr<Window> window;
  int offset = 0;
  {
    std::lock_guard lock(mu_);
    if (destroyed_) return;
    window = attachedWindow_.Window;
    offset = attachedWindow_.Offset;
  }
  if (window) showAttached(window, offset);
}

void SystemTray::HideWindow() {
  std::shared_ptr<Window> window;
  {
    std::lock_guard lock(mu_);
    if (destroyed_) return;
    window = attachedWindow_.Window;
  }
  if (window) window->Hide();
}

base::Error SystemTray::PositionWindow(const std::shared_ptr<Window>& window, int offset) {
  auto impl = live();
  // Before Run or after destroy this is an error; otherwise the platform's error comes back from
  // the main thread.
  if (!impl) return base::NewError("system tray not running");
  return InvokeSyncWithError([&] { return impl->positionWindow(window, offset); });
}

void SystemTray::ShowMenu() { OpenMenu(); }

void SystemTray::OpenMenu() {
  std::shared_ptr<systemTrayImpl> impl;
  {
    std::lock_guard lock(mu_);
    if (destroyed_ || !menu_) return;
    impl = impl_;
  }
  if (impl) InvokeSync([&] { impl->openMenu(); });
}

void SystemTray::Destroy() { manager_.destroy(shared_from_this()); }

void SystemTray::destroy() {
  std::shared_ptr<systemTrayImpl> impl;
  {
    std::lock_guard lock(mu_);
    // A second call returns here; a Run still in flight sees the flag and destroys its own item.
    // The swap leaves impl_ empty for later setters and clicks.
    if (destroyed_) return;
    destroyed_ = true;
    impl.swap(impl_);
  }
  if (impl) InvokeSync([&] { impl->destroy(); });
}

std::shared_ptr<systemTrayImpl> SystemTray::impl() const { return live(); }

std::vector<uint8_t> SystemTray::icon() const {
  // Every getter returns a copy taken under mu_, so callers hold no reference into the tray's
  // fields.
  std::lock_guard lock(mu_);
  return icon_;
}
std::vector<uint8_t> SystemTray::darkModeIcon() const {
  std::lock_guard lock(mu_);
  return darkModeIcon_;
}
std::string SystemTray::tooltip() const {
  std::lock_guard lock(mu_);
  return tooltip_;
}
std::shared_ptr<Menu> SystemTray::menu() const {
  std::lock_guard lock(mu_);
  return menu_;
}
IconPosition SystemTray::iconPosition() const {
  std::lock_guard lock(mu_);
  return iconPosition_;
}
bool SystemTray::isTemplateIcon() const {
  std::lock_guard lock(mu_);
  return isTemplateIcon_;
}
WindowAttachConfig SystemTray::attachedWindow() const {
  std::lock_guard lock(mu_);
  return attachedWindow_;
}

bool SystemTray::hasClickHandler() const {
  std::lock_guard lock(mu_);
  return clickHandler_ != nullptr;
}
bool SystemTray::hasRightClickHandler() const {
  std::lock_guard lock(mu_);
  return rightClickHandler_ != nullptr;
}

}  // namespace tolvy::application

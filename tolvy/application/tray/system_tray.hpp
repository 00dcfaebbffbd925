// SystemTray: one item in the system's status bar, with a label, an icon, a menu, click handlers and an
// attached window that pops up under it. Until the tray runs, setters only record; from then on they also
// reach the platform object on the main thread. Each tray guards its own fields: it is often configured on
// one task and run on another.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolvy/application/screens/geometry.hpp"
#include "tolvy/base/error.hpp"
#include "tolvy/base/result.hpp"

namespace tolvy::application {

class Menu;
class Window;
struct Screen;
class SystemTrayManager;

// Where the image sits relative to the label; the values of the native cell image positions.
enum IconPosition : int {
  NSImageNone = 0,
  NSImageOnly = 1,
  NSImageLeft = 2,
  NSImageRight = 3,
  NSImageBelow = 4,
  NSImageAbove = 5,
  NSImageOverlaps = 6,
  NSImageLeading = 7,
  NSImageTrailing = 8,
};

struct WindowAttachConfig {
  std::shared_ptr<application::Window> Window;
  // The gap between the top of the screen's visible area and the window.
  int Offset = 0;
  // Kept for platforms that debounce clicks; the macOS item does not.
  std::chrono::milliseconds Debounce{200};
  bool justClosed = false;
  bool hasBeenShown = false;
  // Set once the first toggle has recorded the window's visibility.
  bool initialClick = false;
};

// One run of a label. A colour is "#rrggbb" or "#rrggbbaa"; empty means none.
struct SystemTrayLabelPart {
  std::string Text;
  std::string FgColor;
  std::string BgColor;
};

using SystemTrayLabelParserFunc = std::function<std::pair<std::vector<SystemTrayLabelPart>, base::Error>(std::string_view)>;

// Drops colour escape sequences ("ESC [ ... m") and returns the rest as one part without colours.
std::pair<std::vector<SystemTrayLabelPart>, base::Error> stripANSI(std::string_view label);

// The package's label parser, stripANSI at first; an application that wants coloured labels sets its own.
SystemTrayLabelParserFunc SystemTrayLabelParser();
void SetSystemTrayLabelParser(SystemTrayLabelParserFunc parser);

// The platform object behind a running tray. Every operation is called on the main thread.
class systemTrayImpl {
 public:
  virtual ~systemTrayImpl() = default;
  virtual void Hide() = 0;
  virtual void Show() = 0;
  virtual base::Result<Rect> bounds() = 0;
  virtual void destroy() = 0;
  virtual base::Result<std::shared_ptr<Screen>> getScreen() = 0;
  virtual void openMenu() = 0;
  virtual base::Error positionWindow(const std::shared_ptr<Window>& window, int offset) = 0;
  virtual void run() = 0;
  virtual void setDarkModeIcon(const std::vector<uint8_t>& icon) = 0;
  virtual void setIcon(const std::vector<uint8_t>& icon) = 0;
  virtual void setIconPosition(IconPosition position) = 0;
  virtual void setLabel(const std::string& label) = 0;
  virtual void setMenu(const std::shared_ptr<Menu>& menu) = 0;
  virtual void setTemplateIcon(const std::vector<uint8_t>& icon) = 0;
  virtual void setTooltip(const std::string& tooltip) = 0;
};

// The mouse buttons the platform reports on the item.
enum class TrayButton { Left, Right, Other };

class SystemTray : public std::enable_shared_from_this<SystemTray> {
 public:
  using Ptr = std::shared_ptr<SystemTray>;
  using Handler = std::function<void()>;

  // Trays are made by App::SystemTray.New.
  SystemTray(uint64_t id, SystemTrayManager& manager);
  SystemTray(const SystemTray&) = delete;
  SystemTray& operator=(const SystemTray&) = delete;

  uint64_t ID() const { return id_; }

  void SetLabel(const std::string& label);
  std::string Label() const;
  Ptr SetIcon(const std::vector<uint8_t>& icon);
  Ptr SetDarkModeIcon(const std::vector<uint8_t>& icon);
  Ptr SetTemplateIcon(const std::vector<uint8_t>& icon);
  Ptr SetMenu(const std::shared_ptr<Menu>& menu);
  Ptr SetIconPosition(IconPosition position);
  void SetTooltip(const std::string& tooltip);

  Ptr OnClick(Handler handler);
  Ptr OnRightClick(Handler handler);
  Ptr OnDoubleClick(Handler handler);
  Ptr OnRightDoubleClick(Handler handler);
  Ptr OnMouseEnter(Handler handler);
  Ptr OnMouseLeave(Handler handler);

  Ptr AttachWindow(const std::shared_ptr<Window>& window);
  Ptr WindowOffset(int offset);
  Ptr WindowDebounce(std::chrono::milliseconds debounce);

  // Realises the tray: nothing unless the application runs, once only, and never after Destroy.
  void Run();
  void Show();
  void Hide();
  void ToggleWindow();
  void ShowWindow();
  void HideWindow();
  base::Error PositionWindow(const std::shared_ptr<Window>& window, int offset);
  void ShowMenu();
  void OpenMenu();
  // Removes the tray from the application for good.
  void Destroy();

  // Internal.
  // A press of a button on the item, reported by the platform on the main thread; platformHasMenu tells
  // whether the native item holds a menu to open.
  void clicked(TrayButton button, bool platformHasMenu);
  void defaultClickHandler();
  // Destroys the platform object only (application shutdown) and marks the tray destroyed.
  void destroy();
  std::shared_ptr<systemTrayImpl> impl() const;
  std::vector<uint8_t> icon() const;
  std::vector<uint8_t> darkModeIcon() const;
  std::string tooltip() const;
  std::shared_ptr<Menu> menu() const;
  IconPosition iconPosition() const;
  bool isTemplateIcon() const;
  WindowAttachConfig attachedWindow() const;
  bool hasClickHandler() const;
  bool hasRightClickHandler() const;

 private:
  // The platform object when the tray runs and is not destroyed, else null.
  std::shared_ptr<systemTrayImpl> live() const;
  void applySmartDefaults();
  void showAttached(const std::shared_ptr<Window>& window, int offset);
  template <typename Assign, typename Call>
  void set(Assign assign, Call call);
  template <typename Field, typename Value>
  Ptr store(Field& field, Value value);

  const uint64_t id_;
  SystemTrayManager& manager_;

  mutable std::mutex mu_;
  std::string label_;
  std::string tooltip_;
  std::vector<uint8_t> icon_;
  std::vector<uint8_t> darkModeIcon_;
  IconPosition iconPosition_ = NSImageLeading;
  Handler clickHandler_, rightClickHandler_, doubleClickHandler_, rightDoubleClickHandler_, mouseEnterHandler_,
      mouseLeaveHandler_, onMenuOpen_, onMenuClose_;
  std::shared_ptr<systemTrayImpl> impl_;
  std::shared_ptr<Menu> menu_;
  bool isTemplateIcon_ = false;
  WindowAttachConfig attachedWindow_;
  bool running_ = false;  // Run has claimed the tray
  bool destroyed_ = false;
};

}  // namespace tolvy::application

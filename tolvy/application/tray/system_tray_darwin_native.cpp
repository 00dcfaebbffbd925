/*
 * Creates and drives status-bar items for the tray: each item gets a StatusItemController that
 * receives its press action, acts as its menu's delegate and owns two local mouse-down monitors.
 * The controllers are kept in a process-wide map keyed by the item's raw pointer; most functions
 * find the controller through that map. A press first passes the monitor, which asks
 * systrayPreClickCallback whether the cached menu should open; if not, the item's action reaches
 * systrayClickCallback. Attributed labels are built as runs of text with optional parsed colours
 * and then handed to the item.
 */
#include "tolvy/application/tray/system_tray_darwin_native.hpp"

#include <cstdio>
#include <map>
#include <vector>

#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/image.hpp"
#include "tolvy/toolkit/menu.hpp"
#include "tolvy/toolkit/runloop.hpp"
#include "tolvy/toolkit/screen.hpp"
#include "tolvy/toolkit/status_bar.hpp"
#include "tolvy/toolkit/window.hpp"

namespace tolvy::application::native {

// The runs grow in place through appendAttributedString, so every holder of the same
// NSAttributedString sees each added run.
struct attributedString {
  toolkit::AttributedString runs;
};

namespace {

// Passed to SendActionOn, so the item's action fires on the press of either button rather than on
// its release.
constexpr uint64_t kPressMask = toolkit::kLeftMouseDownMask | toolkit::kRightMouseDownMask;
// A window placed under the item opens at the level of the status bar's menus, above the other windows.
constexpr int64_t kTrayWindowLevel = 101;

// Any type other than RightMouseDown, including a missing one, is reported as leftButtonDown (1);
// RightMouseDown gives rightButtonDown (3).
int32_t eventTypeNumber(toolkit::EventType type) {
  return type == toolkit::EventType::RightMouseDown ? rightButtonDown : leftButtonDown;
}

// Receives the item's action and serves as the delegate of its menu.
class StatusItemController final : public toolkit::Responder, public toolkit::MenuDelegate {
 public:
  explicit StatusItemController(int64_t id) : id(id) {}

  // Only "statusItemClicked:" is handled; returning false for other actions lets them go
  // elsewhere.
  bool TryToPerform(const std::string& action, const std::shared_ptr<toolkit::MenuItem>&) override {
    if (action != "statusItemClicked:") return false;
    // With no current event the press is reported as a left press.
    auto type = toolkit::Application::Shared().CurrentEventType().value_or(toolkit::EventType::LeftMouseDown);
    systrayClickCallback(id, eventTypeNumber(type));
    return true;
  }

  // Detaching the menu and clearing the delegate leaves the item as it was before the monitor or
  // showMenu attached a menu. The next press then reaches the action again, unless a menu is
  // attached anew.
  void MenuDidClose(toolkit::NativeMenu& menu) override {
    if (auto item = statusItem.lock()) item->SetMenu(nullptr);
    menu.SetDelegate({});
  }

  const int64_t id;
  // Weak, so the controller never keeps the item alive; once the item is gone, the monitor and
  // MenuDidClose do nothing to it.
  std::weak_ptr<toolkit::StatusItem> statusItem;
  // Weak as well: the menu must be kept alive by its owner. If it has expired, a press that asks
  // for the native menu opens none.
  std::weak_ptr<toolkit::NativeMenu> cachedMenu;
  // The IDs returned by AddLocalMonitor; systemTrayDestroy removes them.
  std::vector<uint64_t> eventMonitors;
};

// The controllers of the items, which the items only point to. Main thread only.
std::map<const toolkit::StatusItem*, std::shared_ptr<StatusItemController>>& controllers() {
  // Allocated once and never deleted, so the map stays usable however late in shutdown it is
  // reached.
  static auto* m = new std::map<const toolkit::StatusItem*, std::shared_ptr<StatusItemController>>;
  return *m;
}

// Null for an item that systemTrayNew did not create or that systemTrayDestroy has already erased.
std::shared_ptr<StatusItemController> controllerOf(const NSStatusItem& item) {
  auto it = controllers().find(item.get());
  return it == controllers().end() ? nullptr : it->second;
}

// Fields that are not scanned keep 255. "#ff0000" scans three fields and gives {1, 0, 0, 1}; "#ff"
// scans one and gives {1, 1, 1, 1}.
std::optional<toolkit::Color> parseColor(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  unsigned short r = 255, g = 255, b = 255, a = 255;
  const int n = std::sscanf(text->c_str(), "#%02hx%02hx%02hx%02hx", &r, &g, &b, &a);
  // A text without a leading '#' or a first hex pair scans nothing and sets no colour.
  if (n < 1) return std::nullopt;
  return toolkit::Color{r / 255.0, g / 255.0, b / 255.0, a / 255.0};
}

toolkit::TextRun run(const std::string& text, const std::optional<std::string>& fg,
                     const std::optional<std::string>& bg) {
  return toolkit::TextRun{text, parseColor(fg), parseColor(bg)};
}

}  // namespace

// The controller is wired to the item before it is entered in the map, so a lookup never finds a
// half-built controller.
NSStatusItem systemTrayNew(int64_t id) {
  auto controller = std::make_shared<StatusItemController>(id);
  NSStatusItem item = toolkit::StatusBar::System().StatusItemWithLength(-1);
  controller->statusItem = item;
  item->SetTarget(controller);
  item->SetAction("statusItemClicked:");
  item->SendActionOn(kPressMask);
  auto& app = toolkit::Application::Shared();
  std::weak_ptr<StatusItemController> weak = controller;
  // Captures the controller weakly, so the monitor does not keep it alive after systemTrayDestroy
  // erases it.
  auto monitor = [weak](const toolkit::Event& event) -> std::optional<toolkit::Event> {
    auto c = weak.lock();
    auto item = c ? c->statusItem.lock() : nullptr;
    // Presses on other windows pass untouched, as does any press once the controller or the item
    // is gone.
    if (!item || !item->ButtonWindow() || event.TargetWindow.lock() != item->ButtonWindow()) return event;
    // When the answer is 1 and the cached menu still lives, the menu is attached here, before the
    // press reaches the button. MenuDidClose detaches it again.
    if (systrayPreClickCallback(c->id, eventTypeNumber(event.Type)) == 1) {
      if (auto menu = c->cachedMenu.lock()) {
        menu->SetDelegate(c);
        item->SetMenu(menu);
      }
    }
    // The event is always passed on unchanged, so the press is never swallowed by the monitor.
    return event;
  };
  // The same monitor serves both buttons; eventTypeNumber tells them apart.
  controller->eventMonitors = {app.AddLocalMonitor(toolkit::EventType::LeftMouseDown, monitor),
                               app.AddLocalMonitor(toolkit::EventType::RightMouseDown, monitor)};
  // The map holds the controller's only strong reference shown here.
  controllers()[item.get()] = controller;
  return item;
}

void systemTraySetLabel(const NSStatusItem& item, std::optional<std::string> label) {
  // The item and the label are copied into the task, which runs later on the main thread. A
  // missing label leaves the current title as it is.
  toolkit::PostToMain([item, label = std::move(label)] {
    if (label) item->SetTitle(*label);
  });
}

void systemTraySetANSILabel(const NSStatusItem& item, NSAttributedString label) {
  toolkit::PostToMain([item, label = std::move(label)] {
    // A null label leaves the title as it is.
    if (label) item->SetAttributedTitle(label->runs);
  });
}

void systemTraySetToolTip(const NSStatusItem& item, std::string toolTip) {
  toolkit::PostToMain([item, toolTip = std::move(toolTip)] { item->SetToolTip(toolTip); });
}

// Starts a new string with a single run.
NSAttributedString createAttributedString(const std::string& text, const std::optional<std::string>& fg,
                                          const std::optional<std::string>& bg) {
  auto s = std::make_shared<attributedString>();
  s->runs.push_back(run(text, fg, bg));
  return s;
}

NSAttributedString appendAttributedString(NSAttributedString to, const std::string& text,
                                          const std::optional<std::string>& fg, const std::optional<std::string>& bg) {
  // A null string starts a new one; otherwise the same object is extended and returned.
  if (!to) return createAttributedString(text, fg, bg);
  to->runs.push_back(run(text, fg, bg));
  return to;
}

NSImage imageFromBytes(const uint8_t* bytes, size_t length) {
  // The bytes are copied, so the caller's buffer need not outlive the call.
  auto image = toolkit::Image::FromData(std::vector<uint8_t>(bytes, bytes + length));
  if (!image) return nullptr;
  return std::make_shared<toolkit::Image>(std::move(*image));
}

void systemTraySetIcon(const NSStatusItem& item, const NSImage& image, int position, bool isTemplate) {
  toolkit::PostToMain([item, image, position, isTemplate] {
    // The icon is sized as a square as tall as the status bar.
    const double thickness = toolkit::StatusBar::System().Thickness();
    std::optional<toolkit::Image> shown;
    // A null image passes no image, which takes the icon away.
    if (image) shown = *image;
    item->SetImage(std::move(shown), {thickness, thickness}, isTemplate);
    item->SetImagePosition(position);
  });
}

void systemTraySetCachedMenu(const NSStatusItem& item, const NSMenu& menu) {
  // Runs at once, not posted like the setters. An item without a controller still gets its context
  // menu.
  if (auto c = controllerOf(item)) c->cachedMenu = menu;
  // A tray that draws the menus of its items itself is given the menu to draw.
  item->SetContextMenu(menu);
}

// Attaches the menu only for one simulated press, then detaches it, so later presses go to the
// item's action again.
void showMenu(const NSStatusItem& item, const NSMenu& menu) {
  toolkit::PostToMain([item, menu] {
    auto c = controllerOf(item);
    if (!c || !menu) return;
    menu->SetDelegate(c);
    item->SetMenu(menu);
    // A press at the centre of the button runs the attached menu.
    item->ButtonMouseDown(toolkit::EventType::LeftMouseDown);
    // Restores the state MenuDidClose would leave, in case the menu did not close through the
    // delegate.
    item->SetMenu(nullptr);
    menu->SetDelegate({});
  });
}

// Runs at once on the calling thread, unlike the posted setters.
void systemTrayPositionWindow(const NSStatusItem& item, void* window, int offset) {
  std::shared_ptr<toolkit::Window> target;
  // The handle is compared, never trusted: only a window of this application is placed.
  for (const auto& w : toolkit::Application::Shared().Windows()) {
    if (w.get() == window) target = w;
  }
  if (!target) return;
  const toolkit::NSRect button = item->ButtonFrame();
  // Falls back to the main screen when the button has no window or screen; with neither, nothing
  // is placed.
  std::shared_ptr<toolkit::Screen> screen = item->ButtonWindow() ? item->ButtonWindow()->Screen() : nullptr;
  if (!screen) screen = toolkit::Screen::MainScreen();
  if (!screen) return;
  const double scale = screen->BackingScaleFactor();
  const toolkit::NSRect s = screen->Frame();
  const toolkit::NSRect visible = screen->VisibleFrame();
  const double ww = target->Frame().Width;
  const double wh = target->Frame().Height;
  // Centred under the button, then clamped to the screen's edges. A button at X 1000, 24 wide,
  // with a 300-wide window gives x = 1000 + (24 − 300) / 2 = 862. On a screen from 0 to 1440, x =
  // 1300 would be clamped to 1140.
  double x = button.X + (button.Width - ww) / 2;
  if (x + ww > s.X + s.Width) x = s.X + s.Width - ww;
  if (x < s.X) x = s.X;
  // With a visible area at Y 0 that is 875 high, a 400-high window, scale 2 and offset 5: y = 875
  // − 400 − 10 = 465.
  const double y = visible.Y + visible.Height - wh - scale * offset;
  target->SetFrame({x, y, ww, wh});
  target->SetLevel(kTrayWindowLevel);
  target->OrderFront();
}

void systemTrayShow(const NSStatusItem& item) {
  toolkit::PostToMain([item] { item->SetVisible(true); });
}

void systemTrayHide(const NSStatusItem& item) {
  toolkit::PostToMain([item] { item->SetVisible(false); });
}

void systemTrayDestroy(const NSStatusItem& item) {
  // The monitors are removed first, so no press reaches the callbacks for this ID once the task
  // has run.
  toolkit::PostToMain([item] {
    auto c = controllerOf(item);
    if (c) {
      for (uint64_t monitor : c->eventMonitors) toolkit::Application::Shared().RemoveMonitor(monitor);
      c->eventMonitors.clear();
    }
    toolkit::StatusBar::System().RemoveStatusItem(item);
    // The item captured in the task keeps its address valid until the erase, so the key removed is
    // the one systemTrayNew entered.
    controllers().erase(item.get());
  });
}

}  // namespace tolvy::application::native

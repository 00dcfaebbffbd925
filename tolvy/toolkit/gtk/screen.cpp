/*
 * Keeps the toolkit's screen list in step with the GDK display's monitors, and converts rectangles
 * between GDK's top-left display coordinates and global points whose origin is the primary
 * monitor's bottom-left. WatchDisplayScreens reads the list once and connects the screen's monitor
 * and size signals. Each burst of those signals becomes one posted task that replaces the list,
 * reports window frames again and posts the screen-parameters notification. The reference
 * rectangle is read anew on every conversion, so conversions follow whichever monitor is primary
 * at that moment.
 */
#include "tolvy/toolkit/gtk/screen.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/gtk/window.hpp"
#include "tolvy/toolkit/runloop.hpp"

namespace tolvy::toolkit {
namespace {

// Falls back to monitor 0 when the display names no primary; the result is null only when monitor
// 0 is absent too.
GdkMonitor* primaryMonitor(GdkDisplay* display) {
  GdkMonitor* m = gdk_display_get_primary_monitor(display);
  return m != nullptr ? m : gdk_display_get_monitor(display, 0);
}

// The primary monitor's rectangle on the display: the frame of reference of global points.
GdkRectangle reference() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* m = display != nullptr ? primaryMonitor(display) : nullptr;
  // With no display or monitor the reference stays all zeros, so conversions then flip y about the
  // line y = 0 with no offset.
  GdkRectangle r{0, 0, 0, 0};
  if (m != nullptr) gdk_monitor_get_geometry(m, &r);
  return r;
}

std::string nameOf(GdkMonitor* m, int index) {
  const char* model = gdk_monitor_get_model(m);
  if (model != nullptr && *model != '\0') return model;
  // Unnamed monitors are numbered from 1 in list order, so the second entry becomes "Display 2".
  return "Display " + std::to_string(index + 1);
}

std::vector<Screen::Description> readMonitors() {
  std::vector<Screen::Description> list;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return list;
  GdkMonitor* primary = primaryMonitor(display);
  const int n = gdk_display_get_n_monitors(display);
  // The primary monitor first: the system's first screen carries the menu bar and the origin.
  std::vector<GdkMonitor*> order;
  if (primary != nullptr) order.push_back(primary);
  for (int i = 0; i < n; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(display, i);
    // The primary was already pushed first, so skipping it here keeps it from appearing twice.
    if (m != primary) order.push_back(m);
  }
  for (size_t i = 0; i < order.size(); ++i) {
    GdkMonitor* m = order[i];
    GdkRectangle geometry;
    GdkRectangle work;
    gdk_monitor_get_geometry(m, &geometry);
    gdk_monitor_get_workarea(m, &work);
    const int scale = gdk_monitor_get_scale_factor(m);
    list.push_back({
        .DisplayNumber = static_cast<uint32_t>(i + 1),
        .LocalizedName = nameOf(m, static_cast<int>(i)),
        .Frame = FromDisplay(geometry),
        .VisibleFrame = FromDisplay(work),
        .DeviceSize = {static_cast<double>(geometry.width) * scale, static_cast<double>(geometry.height) * scale},
        .BackingScaleFactor = static_cast<double>(scale),
        .Rotation = 0,
    });
  }
  return list;
}

void refresh() {
  auto list = readMonitors();
  // An empty read (no display or no monitors) keeps the previous list instead of leaving the
  // application with no screens.
  if (list.empty()) return;
  Screen::SetScreens(std::move(list));
}

// One change of the monitors raises several signals; the list is read and the application told once.
void onMonitorsChanged(GdkScreen*, gpointer) {
  // The flag is set by the first signal and cleared only inside the posted task, so later signals
  // before that task runs post nothing more.
  static bool pending = false;
  if (pending) return;
  pending = true;
  PostToMain([] {
    pending = false;
    refresh();
    ReportWindowFrames();
    Application::Shared().PostNotification("NSApplicationDidChangeScreenParametersNotification");
  });
}

}  // namespace

NSRect FromDisplay(const GdkRectangle& r) {
  const GdkRectangle ref = reference();
  // Worked: reference {0,0,1920,1080} and display rectangle {100,50,800,600} give x 100, y 1080 −
  // (50 + 600) = 430, size 800×600.
  return {static_cast<double>(r.x - ref.x), static_cast<double>(ref.y + ref.height - (r.y + r.height)),
          static_cast<double>(r.width), static_cast<double>(r.height)};
}

GdkRectangle ToDisplay(const NSRect& r) {
  const GdkRectangle ref = reference();
  const int x = static_cast<int>(std::lround(r.X)) + ref.x;
  const int height = static_cast<int>(std::lround(r.Height));
  // The inverse of FromDisplay, with rounding: point y 430 and height 600 on a 1080-high reference
  // give display y 1080 − 430 − 600 = 50.
  const int y = ref.y + ref.height - static_cast<int>(std::lround(r.Y)) - height;
  return {x, y, static_cast<int>(std::lround(r.Width)), height};
}

void WatchDisplayScreens() {
  // The first read comes before the signals are connected, so the list is filled even if no change
  // ever arrives; with no default GdkScreen nothing is watched.
  refresh();
  GdkScreen* screen = gdk_screen_get_default();
  if (screen == nullptr) return;
  g_signal_connect(screen, "monitors-changed", G_CALLBACK(onMonitorsChanged), nullptr);
  g_signal_connect(screen, "size-changed", G_CALLBACK(onMonitorsChanged), nullptr);
}

}  // namespace tolvy::toolkit

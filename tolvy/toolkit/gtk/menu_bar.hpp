// A window's menu bar on the GTK face. The platform has one menu bar for the application at the top of the
// screen; this desktop has one per window, so each standard window shows the application's main menu in a
// GtkMenuBar above its content, mirrored from the model whenever the menu changes. What the user chooses in
// it goes to the model's item as a choice from the system's bar does.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "tolvy/toolkit/gtk/idle_call.hpp"
#include "tolvy/toolkit/menu.hpp"

namespace tolvy::toolkit {

class GtkWindowMenuBar final : public MenuObserver, public std::enable_shared_from_this<GtkWindowMenuBar> {
 public:
  // resized is called when the bar's height changes after it was made (it was built anew, shown or hidden).
  static std::shared_ptr<GtkWindowMenuBar> Make(std::function<void()> resized);
  ~GtkWindowMenuBar() override;
  GtkWindowMenuBar(const GtkWindowMenuBar&) = delete;
  GtkWindowMenuBar& operator=(const GtkWindowMenuBar&) = delete;

  GtkWidget* Widget() const { return bar_; }
  // Whether the window wants a bar at all (a window without a title bar, or in full screen, has none).
  void SetWanted(bool wanted);
  // The height the bar takes above the content, in pixels; 0 when it is not shown.
  int Height() const { return height_; }

  void Changed(MenuChange what, NativeMenu* menu, MenuItem* item) override;

 private:
  GtkWindowMenuBar();
  void rebuild();
  void measure();

  GtkWidget* bar_ = nullptr;
  std::function<void()> resized_;
  bool wanted_ = true;
  int height_ = 0;
  IdleCall rebuildSoon_{[this] { rebuild(); }, G_PRIORITY_HIGH_IDLE};
};

}  // namespace tolvy::toolkit

// What the tests of dialogs, panels and menus read on the display: the GTK widgets the process shows, read
// on the main thread, and where the user would click them.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::tests {

// A point of the screen.
struct RootPoint {
  int x = 0;
  int y = 0;
};

// An item of a menu or menu bar as the user sees it.
struct SeenMenuItem {
  std::string label;  // "-" for a separator
  bool sensitive = true;
  bool checked = false;
  std::string accel;
  std::vector<std::string> submenu;
  RootPoint centre;
  bool image = false;
  // Where the item is on the screen is not compared.
  bool operator==(const SeenMenuItem& o) const {
    return label == o.label && sensitive == o.sensitive && checked == o.checked && accel == o.accel &&
           submenu == o.submenu && image == o.image;
  }
};

// For the tests' failure messages.
void PrintTo(const SeenMenuItem& item, std::ostream* os);

// The items of a GtkMenu or GtkMenuBar, with their submenus' labels. Main thread.
std::vector<SeenMenuItem> ReadMenu(GtkWidget* shell);

// The middle of a widget on the screen. Main thread.
RootPoint CentreOf(GtkWidget* widget);

// The first mapped toplevel for which pick answers true, on the main thread; null when none.
GtkWidget* MappedToplevel(const std::function<bool(GtkWidget*)>& pick);

// How deep the main thread's loops are nested now.
int MainDepth();

// A string GLib allocated, as text, freed.
std::string Owned(gchar* text);

// Where the top-left corner of the page in the window with this number is on the screen (below the window's
// menu bar). Main thread.
RootPoint PageOrigin(int windowNumber);

// The GtkWindow that shows the window with this number; null when none does.
GtkWindow* NativeWindowOf(int windowNumber);

// What read makes of the first mapped toplevel that pick finds, read on the main thread once there is one;
// none when the deadline passed first.
template <typename T>
std::optional<T> WhenShown(const std::function<bool(GtkWidget*)>& pick, const std::function<T(GtkWidget*)>& read,
                           std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
  std::optional<T> out;
  toolkit::Driver::WaitFor([&] {
    return toolkit::Driver::OnMain([&] {
      GtkWidget* w = MappedToplevel(pick);
      if (w != nullptr) out = read(w);
      return w != nullptr;
    });
  }, deadline);
  return out;
}

}  // namespace tolvy::tests

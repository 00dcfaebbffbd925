/*
 * Reads what the process's GTK widgets show, for tests: a menu's items with their label, state,
 * accelerator, submenu labels and screen centre; the first mapped toplevel a predicate picks; and
 * where a numbered window and its page sit on the screen. Functions that read widgets expect the
 * main thread, while MainDepth and NativeWindowOf get there themselves through Driver::OnMain.
 * Owned turns a GLib-allocated string into a std::string and frees it.
 */
#include "tests/engine/modal/on_display.hpp"

#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/gtk/webview.hpp"
#include "tolvy/toolkit/gtk/window.hpp"
#include "tolvy/toolkit/runloop.hpp"

namespace tolvy::tests {

// Adds the GdkWindow's screen origin, the allocation's offset when needed, and half the size. For
// example, origin (100, 200) and allocation x 10, y 20, 40 by 30 without a window of its own gives
// (130, 235).
RootPoint CentreOf(GtkWidget* widget) {
  GdkWindow* window = gtk_widget_get_window(widget);
  RootPoint p;
  // An unrealized widget has no GdkWindow, so its centre reads as (0, 0).
  if (window == nullptr) return p;
  gdk_window_get_origin(window, &p.x, &p.y);
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  // A widget without a window of its own is placed in its parent's.
  if (!gtk_widget_get_has_window(widget)) {
    p.x += a.x;
    p.y += a.y;
  }
  p.x += a.width / 2;
  p.y += a.height / 2;
  return p;
}

namespace {

// The label of a menu item's text, with its picture beside it or not.
GtkWidget* labelIn(GtkWidget* child, bool& image) {
  // A bare label is returned as is. A container, such as a box of image and label, is searched one
  // level deep: the last label among its children wins, and any image sets image. Anything else
  // gives null.
  if (child == nullptr || GTK_IS_LABEL(child)) return child;
  if (!GTK_IS_CONTAINER(child)) return nullptr;
  GtkWidget* label = nullptr;
  GList* parts = gtk_container_get_children(GTK_CONTAINER(child));
  for (GList* l = parts; l != nullptr; l = l->next) {
    if (GTK_IS_IMAGE(l->data)) image = true;
    if (GTK_IS_LABEL(l->data)) label = GTK_WIDGET(l->data);
  }
  g_list_free(parts);
  return label;
}

}  // namespace

void PrintTo(const SeenMenuItem& item, std::ostream* os) {
  *os << "{" << item.label << (item.sensitive ? "" : " disabled") << (item.checked ? " checked" : "")
      << (item.image ? " image" : "") << (item.accel.empty() ? "" : " " + item.accel);
  for (const std::string& s : item.submenu) *os << " [" << s << "]";
  *os << "}";
}

std::vector<SeenMenuItem> ReadMenu(GtkWidget* shell) {
  std::vector<SeenMenuItem> items;
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* l = children; l != nullptr; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    SeenMenuItem item;
    // A separator keeps checked false and no accelerator.
    if (GTK_IS_SEPARATOR_MENU_ITEM(w)) {
      item.label = "-";
      item.sensitive = false;
    } else {
      GtkWidget* label = labelIn(gtk_bin_get_child(GTK_BIN(w)), item.image);
      if (label != nullptr) item.label = gtk_label_get_text(GTK_LABEL(label));
      item.sensitive = gtk_widget_get_sensitive(w) != FALSE;
      item.checked = GTK_IS_CHECK_MENU_ITEM(w) && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(w));
      if (label != nullptr && GTK_IS_ACCEL_LABEL(label)) {
        guint key = 0;
        GdkModifierType mods{};
        gtk_accel_label_get_accel(GTK_ACCEL_LABEL(label), &key, &mods);
        // The accelerator is named only when a key is set.
        if (key != 0) item.accel = Owned(gtk_accelerator_name(key, mods));
      }
      if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(w))) {
        // Submenus are read recursively, but only their labels are kept.
        for (const SeenMenuItem& s : ReadMenu(sub)) item.submenu.push_back(s.label);
      }
    }
    item.centre = CentreOf(w);
    items.push_back(std::move(item));
  }
  g_list_free(children);
  return items;
}

GtkWidget* MappedToplevel(const std::function<bool(GtkWidget*)>& pick) {
  GList* all = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  // The loop stops at the first match, in the order the toplevel list gives.
  for (GList* l = all; l != nullptr && found == nullptr; l = l->next) {
    auto* w = GTK_WIDGET(l->data);
    if (gtk_widget_get_mapped(w) && pick(w)) found = w;
  }
  g_list_free(all);
  return found;
}

int MainDepth() { return toolkit::Driver::OnMain([] { return toolkit::MainRunDepth(); }); }

std::string Owned(gchar* text) {
  // A null pointer gives an empty string.
  std::string s = text != nullptr ? text : "";
  g_free(text);
  return s;
}

namespace {

GtkWidget* pageWidgetIn(const toolkit::View& view) {
  // A depth-first search, so the first web view in the tree of subviews wins.
  if (auto* page = dynamic_cast<const toolkit::GtkWebView*>(&view)) return page->NativeWidget();
  for (const auto& sub : view.Subviews()) {
    if (GtkWidget* w = pageWidgetIn(*sub)) return w;
  }
  return nullptr;
}

}  // namespace

RootPoint PageOrigin(int windowNumber) {
  RootPoint p;
  auto window = toolkit::Application::Shared().WindowWithNumber(windowNumber);
  GtkWindow* native = window ? toolkit::NativeWindow(*window) : nullptr;
  GtkWidget* page = window && window->ContentView() ? pageWidgetIn(*window->ContentView()) : nullptr;
  // Missing window, page or realized GdkWindow gives (0, 0).
  if (native == nullptr || page == nullptr || gtk_widget_get_window(GTK_WIDGET(native)) == nullptr) return p;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(native)), &p.x, &p.y);
  int x = 0, y = 0;
  // The page's top-left corner is translated into the window's coordinates, which counts anything
  // above it, such as the menu bar.
  gtk_widget_translate_coordinates(page, GTK_WIDGET(native), 0, 0, &x, &y);
  return {p.x + x, p.y + y};
}

GtkWindow* NativeWindowOf(int windowNumber) {
  return toolkit::Driver::OnMain([windowNumber]() -> GtkWindow* {
    auto window = toolkit::Application::Shared().WindowWithNumber(windowNumber);
    return window ? toolkit::NativeWindow(*window) : nullptr;
  });
}

}  // namespace tolvy::tests

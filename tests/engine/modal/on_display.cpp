#include "tests/engine/modal/on_display.hpp"

#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/gtk/window.hpp"
#include "tolvy/toolkit/runloop.hpp"

namespace tolvy::tests {

RootPoint CentreOf(GtkWidget* widget) {
  GdkWindow* window = gtk_widget_get_window(widget);
  RootPoint p;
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

GtkWidget* MappedToplevel(const std::function<bool(GtkWidget*)>& pick) {
  GList* all = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* l = all; l != nullptr && found == nullptr; l = l->next) {
    auto* w = GTK_WIDGET(l->data);
    if (gtk_widget_get_mapped(w) && pick(w)) found = w;
  }
  g_list_free(all);
  return found;
}

int MainDepth() { return toolkit::Driver::OnMain([] { return toolkit::MainRunDepth(); }); }

std::string Owned(gchar* text) {
  std::string s = text != nullptr ? text : "";
  g_free(text);
  return s;
}

GtkWindow* NativeWindowOf(int windowNumber) {
  return toolkit::Driver::OnMain([windowNumber]() -> GtkWindow* {
    auto window = toolkit::Application::Shared().WindowWithNumber(windowNumber);
    return window ? toolkit::NativeWindow(*window) : nullptr;
  });
}

}  // namespace tolvy::tests

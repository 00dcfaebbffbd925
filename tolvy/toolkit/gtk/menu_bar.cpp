#include "tolvy/toolkit/gtk/menu_bar.hpp"

#include <utility>

#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/gtk/menu.hpp"
#include "tolvy/toolkit/runloop.hpp"

namespace tolvy::toolkit {

std::shared_ptr<GtkWindowMenuBar> GtkWindowMenuBar::Make(std::function<void()> resized) {
  std::shared_ptr<GtkWindowMenuBar> bar(new GtkWindowMenuBar);
  AddMainMenuObserver(bar);
  // The first height is the window's to read, not news to it.
  bar->rebuild();
  bar->resized_ = std::move(resized);
  return bar;
}

GtkWindowMenuBar::GtkWindowMenuBar() {
  bar_ = gtk_menu_bar_new();
  g_object_ref_sink(bar_);
}

GtkWindowMenuBar::~GtkWindowMenuBar() {
  rebuildSoon_.Cancel();
  gtk_widget_destroy(bar_);
  g_object_unref(bar_);
}

void GtkWindowMenuBar::SetWanted(bool wanted) {
  if (wanted_ == wanted) return;
  wanted_ = wanted;
  measure();
}

// A change of one item shows in its widget at once, so that a menu the user has open stays open; a change of
// shape (items added, removed, hidden, a submenu, a new main menu) comes in runs (a menu rebuilt item by
// item): the bar is built anew once the run is over.
void GtkWindowMenuBar::Changed(MenuChange what, NativeMenu* menu, MenuItem* item) {
  if (!rebuildSoon_.Asked()) {
    // A submenu's title is its item's label when the item has none.
    std::shared_ptr<MenuItem> above = item == nullptr && menu != nullptr ? menu->Supermenu() : nullptr;
    MenuItem* shown = item != nullptr ? item : above.get();
    if (shown != nullptr && UpdateGtkMenuItem(GTK_MENU_SHELL(bar_), *shown, what)) {
      measure();
      return;
    }
  }
  rebuildSoon_.Ask();
}

void GtkWindowMenuBar::rebuild() {
  GList* children = gtk_container_get_children(GTK_CONTAINER(bar_));
  for (GList* l = children; l != nullptr; l = l->next) gtk_widget_destroy(GTK_WIDGET(l->data));
  g_list_free(children);
  if (const std::shared_ptr<NativeMenu> main = Application::Shared().MainMenu()) {
    // The choice is made once GTK has closed the menu: the item's action may close this window, bar and all.
    AppendGtkMenuItems(GTK_MENU_SHELL(bar_), *main, [](const std::shared_ptr<MenuItem>& item) {
      PostToMain([chosen = std::weak_ptr<MenuItem>(item)] {
        if (auto item = chosen.lock()) Application::Shared().DeliverInput([&] { item->Choose(); });
      });
    });
  }
  measure();
}

void GtkWindowMenuBar::measure() {
  GList* children = gtk_container_get_children(GTK_CONTAINER(bar_));
  const bool shown = wanted_ && children != nullptr;
  g_list_free(children);
  gtk_widget_set_visible(bar_, shown);
  int height = 0;
  if (shown) gtk_widget_get_preferred_height(bar_, nullptr, &height);
  if (height == height_) return;
  height_ = height;
  if (resized_) resized_();
}

}  // namespace tolvy::toolkit

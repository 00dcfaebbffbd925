#include "tolvy/toolkit/gtk/menu.hpp"

#include <gtk/gtk.h>

#include <utility>
#include <vector>

#include "tolvy/toolkit/gtk/keys.hpp"
#include "tolvy/toolkit/gtk/webview.hpp"
#include "tolvy/toolkit/runloop.hpp"
#include "tolvy/toolkit/window.hpp"

namespace tolvy::toolkit {
namespace {

constexpr char kItemKey[] = "tolvy-menu-item";

// The GTK web view in a view tree, or null.
GtkWebView* webViewIn(const View& view) {
  if (auto* web = dynamic_cast<const GtkWebView*>(&view)) return const_cast<GtkWebView*>(web);
  for (const auto& sub : view.Subviews()) {
    if (GtkWebView* web = webViewIn(*sub)) return web;
  }
  return nullptr;
}

// A secondary click away from an open menu only closes it (the menu holds the pointer); once the menu has
// gone it is given again to what lies under the pointer, so that it opens a menu there.
void replaySecondaryClick() {
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  int x = 0, y = 0, rootX = 0, rootY = 0;
  GdkWindow* under = gdk_device_get_window_at_position(pointer, &x, &y);
  if (under == nullptr) return;
  gdk_device_get_position(pointer, nullptr, &rootX, &rootY);
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* e = gdk_event_new(type);
    e->button.window = GDK_WINDOW(g_object_ref(under));
    e->button.send_event = TRUE;
    e->button.time = GDK_CURRENT_TIME;
    e->button.x = x;
    e->button.y = y;
    e->button.x_root = rootX;
    e->button.y_root = rootY;
    e->button.button = GDK_BUTTON_SECONDARY;
    gdk_event_set_device(e, pointer);
    gtk_main_do_event(e);
    gdk_event_free(e);
  }
}

class gtkMenuPopUp final : public MenuPopUpBackend {
 public:
  ~gtkMenuPopUp() override { Close(); }

  void Show(const std::shared_ptr<NativeMenu>& menu, NSPoint location, const std::shared_ptr<Window>& window) override {
    Close();
    chosen_.reset();
    menu_ = build(*menu);
    g_object_ref_sink(menu_);
    g_signal_connect(menu_, "deactivate", G_CALLBACK(onDeactivate), this);
    g_signal_connect(menu_, "button-press-event", G_CALLBACK(onPress), this);
    GtkWebView* web = window && window->ContentView() ? webViewIn(*window->ContentView()) : nullptr;
    GtkWidget* anchor = web != nullptr ? web->NativeWidget() : nullptr;
    // GTK grabs the pointer for the menu with the click that asked for it, whenever that click was.
    GdkEvent* trigger = web != nullptr && web->LastButtonPress() != nullptr
                            ? gdk_event_copy(web->LastButtonPress())
                            : gtk_get_current_event();
    if (trigger != nullptr && trigger->type == GDK_BUTTON_PRESS) trigger->button.time = GDK_CURRENT_TIME;
    if (anchor != nullptr && gtk_widget_get_window(anchor) != nullptr) {
      gtk_menu_attach_to_widget(GTK_MENU(menu_), anchor, nullptr);
      const GdkRectangle at{static_cast<int>(location.X), static_cast<int>(location.Y), 1, 1};
      gtk_menu_popup_at_rect(GTK_MENU(menu_), gtk_widget_get_window(anchor), &at, GDK_GRAVITY_NORTH_WEST,
                             GDK_GRAVITY_NORTH_WEST, trigger);
    } else {
      gtk_menu_popup_at_pointer(GTK_MENU(menu_), trigger);
    }
    if (trigger != nullptr) gdk_event_free(trigger);
    // A menu the display would not show (another program holds the pointer) is dismissed at once.
    if (!gtk_widget_get_visible(menu_)) onDeactivate(nullptr, this);
  }

  void Close() override {
    if (pending_ != 0) g_source_remove(pending_);
    pending_ = 0;
    replay_ = false;
    if (menu_ == nullptr) return;
    GtkWidget* menu = std::exchange(menu_, nullptr);
    g_signal_handlers_disconnect_by_data(menu, this);
    for (GtkWidget* item : items_) g_signal_handlers_disconnect_by_data(item, this);
    items_.clear();
    gtk_menu_popdown(GTK_MENU(menu));
    if (gtk_menu_get_attach_widget(GTK_MENU(menu)) != nullptr) gtk_menu_detach(GTK_MENU(menu));
    gtk_widget_destroy(menu);
    g_object_unref(menu);
  }

 private:
  // The visible items: separators, check marks (an item whose state is on), disabled items, shortcuts
  // with the platform's modifiers as this desktop's, and submenus.
  GtkWidget* build(const NativeMenu& menu) {
    GtkWidget* m = gtk_menu_new();
    for (const auto& item : menu.Items()) {
      if (item->IsHidden()) continue;
      GtkWidget* w = nullptr;
      if (item->IsSeparatorItem()) {
        w = gtk_separator_menu_item_new();
      } else {
        const char* title = item->Title().c_str();
        w = item->State() != 0 ? gtk_check_menu_item_new_with_label(title) : gtk_menu_item_new_with_label(title);
        if (item->State() != 0) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), TRUE);
        gtk_widget_set_sensitive(w, item->IsEnabled());
        if (!item->ToolTip().empty()) gtk_widget_set_tooltip_text(w, item->ToolTip().c_str());
        if (!item->KeyEquivalent().empty()) {
          gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(w))),
                                    gdk_unicode_to_keyval(item->KeyEquivalent().front()),
                                    ModifierMaskOf(item->KeyEquivalentModifierMask()));
        }
        if (const auto& sub = item->Submenu()) {
          gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), build(*sub));
        } else {
          g_object_set_data_full(G_OBJECT(w), kItemKey, new std::weak_ptr<MenuItem>(item),
                                 [](gpointer p) { delete static_cast<std::weak_ptr<MenuItem>*>(p); });
          g_signal_connect(w, "activate", G_CALLBACK(onActivate), this);
          items_.push_back(w);
        }
      }
      gtk_widget_show(w);
      gtk_menu_shell_append(GTK_MENU_SHELL(m), w);
    }
    return m;
  }

  static void onActivate(GtkMenuItem* w, gpointer data) {
    auto* item = static_cast<std::weak_ptr<MenuItem>*>(g_object_get_data(G_OBJECT(w), kItemKey));
    if (item != nullptr) static_cast<gtkMenuPopUp*>(data)->chosen_ = item->lock();
  }

  // The menu closes before the chosen item activates: the end is told once both have happened.
  static void onDeactivate(GtkMenuShell*, gpointer data) {
    auto* self = static_cast<gtkMenuPopUp*>(data);
    if (self->pending_ != 0) return;
    self->pending_ = g_idle_add(
        [](gpointer data) -> gboolean {
          auto* self = static_cast<gtkMenuPopUp*>(data);
          self->pending_ = 0;
          self->report();
          return G_SOURCE_REMOVE;
        },
        self);
  }

  static gboolean onPress(GtkWidget* menu, GdkEventButton* e, gpointer data) {
    GdkWindow* own = gtk_widget_get_window(gtk_widget_get_toplevel(menu));
    if (e->button != GDK_BUTTON_SECONDARY || own == nullptr) return FALSE;
    int x = 0, y = 0;
    gdk_window_get_origin(own, &x, &y);
    const bool inside = e->x_root >= x && e->y_root >= y && e->x_root < x + gdk_window_get_width(own) &&
                        e->y_root < y + gdk_window_get_height(own);
    if (!inside) static_cast<gtkMenuPopUp*>(data)->replay_ = true;
    return FALSE;
  }

  void report() {
    std::shared_ptr<MenuItem> chosen = std::move(chosen_);
    const bool replay = std::exchange(replay_, false);
    EndOpenMenu(chosen);
    // The session's loop ends first: the click goes on in the loop around it.
    if (replay) PostToMain([] { replaySecondaryClick(); });
  }

  GtkWidget* menu_ = nullptr;
  std::vector<GtkWidget*> items_;
  std::shared_ptr<MenuItem> chosen_;
  guint pending_ = 0;
  bool replay_ = false;
};

}  // namespace

std::unique_ptr<MenuPopUpBackend> MakeGtkMenuPopUp() { return std::make_unique<gtkMenuPopUp>(); }

}  // namespace tolvy::toolkit

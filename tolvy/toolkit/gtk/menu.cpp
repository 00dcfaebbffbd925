#include "tolvy/toolkit/gtk/menu.hpp"

#include <gtk/gtk.h>

#include <utility>
#include <vector>

#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/gtk/idle_call.hpp"
#include "tolvy/toolkit/gtk/image.hpp"
#include "tolvy/toolkit/gtk/keys.hpp"
#include "tolvy/toolkit/gtk/webview.hpp"
#include "tolvy/toolkit/runloop.hpp"
#include "tolvy/toolkit/window.hpp"

namespace tolvy::toolkit {
namespace {

constexpr char kItemKey[] = "tolvy-menu-item";
// The side of an item's picture, in pixels.
constexpr int kMenuImageSize = 16;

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

// What a menu item's widget holds: the item, and what to tell when the user chooses it (nothing for an item
// with a submenu).
struct chosenData {
  std::weak_ptr<MenuItem> item;
  MenuItemChosen chosen;
};

void onItemActivate(GtkMenuItem* w, gpointer) {
  auto* data = static_cast<chosenData*>(g_object_get_data(G_OBJECT(w), kItemKey));
  auto item = data != nullptr ? data->item.lock() : nullptr;
  if (!item) return;
  // GTK turned the check mark over on its own; the mark is the model's, which the choice may change.
  if (GTK_IS_CHECK_MENU_ITEM(w)) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), item->State() != 0);
  data->chosen(item);
}

// Items that mean nothing on this desktop: the system's services, and hiding or showing other applications.
bool meaningless(const MenuItem& item) {
  const std::string& action = item.Action();
  if (action == "hideOtherApplications:" || action == "unhideAllApplications:") return true;
  const auto& services = Application::Shared().ServicesMenu();
  return services && item.Submenu() == services;
}

// The label of an item: its title, or its submenu's when it has none.
const std::string& titleOf(const MenuItem& item) {
  if (item.Title().empty() && item.Submenu()) return item.Submenu()->Title();
  return item.Title();
}

// The item's text, with the shortcut beside it; beside its picture when it has one.
void fillItem(GtkWidget* w, const MenuItem& item) {
  GdkPixbuf* picture = item.GetImage() ? PixbufOf(*item.GetImage(), kMenuImageSize) : nullptr;
  GtkWidget* label = nullptr;
  if (picture == nullptr) {
    gtk_menu_item_set_label(GTK_MENU_ITEM(w), titleOf(item).c_str());
    label = gtk_bin_get_child(GTK_BIN(w));
  } else {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_container_add(GTK_CONTAINER(box), gtk_image_new_from_pixbuf(picture));
    g_object_unref(picture);
    label = gtk_accel_label_new(titleOf(item).c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), w);
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
    gtk_widget_show_all(box);
    gtk_container_add(GTK_CONTAINER(w), box);
  }
  if (!item.KeyEquivalent().empty() && GTK_IS_ACCEL_LABEL(label)) {
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), KeyvalOfKeyEquivalent(item.KeyEquivalent().front()),
                              ModifierMaskOf(item.KeyEquivalentModifierMask()));
  }
}

GtkWidget* itemWidget(const std::shared_ptr<MenuItem>& item, const MenuItemChosen& chosen) {
  if (item->IsSeparatorItem()) return gtk_separator_menu_item_new();
  GtkWidget* w = item->State() != 0 ? gtk_check_menu_item_new() : gtk_menu_item_new();
  fillItem(w, *item);
  if (item->State() != 0) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), TRUE);
  gtk_widget_set_sensitive(w, item->IsEnabled());
  if (!item->ToolTip().empty()) gtk_widget_set_tooltip_text(w, item->ToolTip().c_str());
  g_object_set_data_full(G_OBJECT(w), kItemKey, new chosenData{item, chosen},
                         [](gpointer p) { delete static_cast<chosenData*>(p); });
  if (const auto& sub = item->Submenu()) {
    GtkWidget* menu = gtk_menu_new();
    AppendGtkMenuItems(GTK_MENU_SHELL(menu), *sub, chosen);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), menu);
    return w;
  }
  g_signal_connect(w, "activate", G_CALLBACK(onItemActivate), nullptr);
  return w;
}

// The widget of item in shell or the menus below it; null when it shows none.
GtkWidget* widgetOf(GtkMenuShell* shell, const MenuItem& item) {
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* l = children; l != nullptr && found == nullptr; l = l->next) {
    auto* data = static_cast<chosenData*>(g_object_get_data(G_OBJECT(l->data), kItemKey));
    if (data != nullptr && data->item.lock().get() == &item) {
      found = GTK_WIDGET(l->data);
    } else if (GtkWidget* sub = GTK_IS_MENU_ITEM(l->data) ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(l->data)) : nullptr) {
      found = widgetOf(GTK_MENU_SHELL(sub), item);
    }
  }
  g_list_free(children);
  return found;
}

}  // namespace

bool UpdateGtkMenuItem(GtkMenuShell* shell, const MenuItem& item, MenuChange what) {
  GtkWidget* w = widgetOf(shell, item);
  if (w == nullptr) return false;
  switch (what) {
    case MenuChange::Title:
    case MenuChange::KeyEquivalent:
    case MenuChange::Image:
      if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(w))) gtk_widget_destroy(child);
      fillItem(w, item);
      return true;
    case MenuChange::Enabled:
      gtk_widget_set_sensitive(w, item.IsEnabled());
      return true;
    case MenuChange::ToolTip:
      gtk_widget_set_tooltip_text(w, item.ToolTip().empty() ? nullptr : item.ToolTip().c_str());
      return true;
    case MenuChange::State:
      // An item turns into a check item, or back, only when built anew.
      if ((item.State() != 0) != (GTK_IS_CHECK_MENU_ITEM(w) != FALSE)) return false;
      if (GTK_IS_CHECK_MENU_ITEM(w)) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), item.State() != 0);
      return true;
    default:
      return false;
  }
}

void AppendGtkMenuItems(GtkMenuShell* shell, const NativeMenu& menu, const MenuItemChosen& chosen) {
  // A separator only ever stands between shown items: it is made once the item after it is.
  bool afterItem = false;
  std::shared_ptr<MenuItem> separator;
  const auto append = [&](const std::shared_ptr<MenuItem>& item) {
    GtkWidget* w = itemWidget(item, chosen);
    gtk_widget_show(w);
    gtk_menu_shell_append(shell, w);
  };
  for (const auto& item : menu.Items()) {
    if (item->IsHidden() || meaningless(*item)) continue;
    if (item->IsSeparatorItem()) {
      if (afterItem && !separator) separator = item;
      continue;
    }
    if (separator) append(std::exchange(separator, nullptr));
    append(item);
    afterItem = true;
  }
}

namespace {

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
    } else if (trigger != nullptr) {
      gtk_menu_popup_at_pointer(GTK_MENU(menu_), trigger);
    } else {
      // Asked for by no click of this process (the desktop's tray asked for the menu): at the pointer.
      GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
      GdkRectangle at{0, 0, 1, 1};
      gdk_device_get_position(pointer, nullptr, &at.x, &at.y);
      gtk_menu_popup_at_rect(GTK_MENU(menu_), gdk_get_default_root_window(), &at, GDK_GRAVITY_NORTH_WEST,
                             GDK_GRAVITY_NORTH_WEST, nullptr);
    }
    if (trigger != nullptr) gdk_event_free(trigger);
    // A menu the display would not show (another program holds the pointer) is dismissed at once.
    if (!gtk_widget_get_visible(menu_)) onDeactivate(nullptr, this);
  }

  void Close() override {
    report_.Cancel();
    replay_ = false;
    if (menu_ == nullptr) return;
    GtkWidget* menu = std::exchange(menu_, nullptr);
    g_signal_handlers_disconnect_by_data(menu, this);
    gtk_menu_popdown(GTK_MENU(menu));
    if (gtk_menu_get_attach_widget(GTK_MENU(menu)) != nullptr) gtk_menu_detach(GTK_MENU(menu));
    gtk_widget_destroy(menu);
    g_object_unref(menu);
  }

 private:
  GtkWidget* build(const NativeMenu& menu) {
    GtkWidget* m = gtk_menu_new();
    AppendGtkMenuItems(GTK_MENU_SHELL(m), menu, [this](const std::shared_ptr<MenuItem>& item) { chosen_ = item; });
    return m;
  }

  // The menu closes before the chosen item activates: the end is told once both have happened.
  static void onDeactivate(GtkMenuShell*, gpointer data) {
    static_cast<gtkMenuPopUp*>(data)->report_.Ask();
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
  std::shared_ptr<MenuItem> chosen_;
  IdleCall report_{[this] { report(); }};
  bool replay_ = false;
};

}  // namespace

std::unique_ptr<MenuPopUpBackend> MakeGtkMenuPopUp() { return std::make_unique<gtkMenuPopUp>(); }

}  // namespace tolvy::toolkit

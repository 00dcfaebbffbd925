/*
 * Puts each StatusItem into the desktop tray over the session bus. All items of the process share
 * one connection and one object registered at the item path, and each call to that object is
 * routed by the bus name the caller addressed. An item joins or starts the connection request,
 * then on start makes a dbusmenu server for its context menu, owns its own bus name, and once the
 * name is owned watches for the watcher and registers with it. Model changes become tray signals
 * or a rebuilt menu; tray calls become posted presses or chosen menu items; any failure warns once
 * and shows a hidden window.
 */
#include "tolvy/toolkit/gtk/tray.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <gio/gio.h>
#include <libdbusmenu-glib/dbusmenu-glib.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/gtk/idle_call.hpp"
#include "tolvy/toolkit/gtk/image.hpp"
#include "tolvy/toolkit/gtk/keys.hpp"
#include "tolvy/toolkit/menu.hpp"
#include "tolvy/toolkit/runloop.hpp"
#include "tolvy/toolkit/window.hpp"

namespace tolvy::toolkit {
namespace {

// The watcher's well-known name is also its interface name in the RegisterStatusNotifierItem call
// below.
constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
constexpr char kItemPath[] = "/StatusNotifierItem";
constexpr char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";
// The Menu property of an item that has no menu: the tray asks the item (ContextMenu) instead.
constexpr char kNoMenu[] = "/NO_DBUSMENU";
// Pixmaps larger than this are scaled down: the tray draws icons a few dozen pixels wide.
constexpr int kLargestPixmap = 256;

// Introspection data for the one object at the item path. GetAll walks this property list in order
// and asks property() for each name, so the two must name the same properties.
constexpr char kItemXml[] = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The item's interface, read once for the process.
GDBusInterfaceInfo* itemInterface() {
  // Parsed inside a function-local static, so the first call builds it and the interface reference
  // is held for the rest of the process; the node is released once the interface is referenced.
  static GDBusInterfaceInfo* info = [] {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
    GDBusInterfaceInfo* found = g_dbus_interface_info_ref(node->interfaces[0]);
    g_dbus_node_info_unref(node);
    return found;
  }();
  return info;
}

// Text on the bus must be UTF-8; what the application gave is shown with its invalid bytes replaced.
std::string validUtf8(const std::string& text) {
  // g_utf8_make_valid returns a new buffer with invalid sequences replaced; it is copied into the
  // result and then freed.
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out = valid;
  g_free(valid);
  return out;
}

std::string titleText(const StatusBarButton& b) {
  // An attributed title wins over the plain one: its runs' texts are joined and their attributes
  // dropped.
  if (!b.AttributedTitle) return b.Title;
  std::string text;
  for (const auto& run : *b.AttributedTitle) text += run.Text;
  return text;
}

// An empty array of the pixmap type, for properties the item never fills; each call makes a new
// floating value.
GVariant* noPixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// The image as the tray protocol carries it: width, height and ARGB32 pixels in network byte order.
GVariant* pixmapsOf(const std::optional<Image>& image) {
  // The size limit is passed to the decoder; no image, or one that fails to decode, yields an
  // empty array rather than an error.
  GdkPixbuf* decoded = image ? PixbufOf(*image, kLargestPixmap) : nullptr;
  if (decoded == nullptr) return noPixmaps();
  const int w = gdk_pixbuf_get_width(decoded), h = gdk_pixbuf_get_height(decoded);
  // Adding alpha gives four bytes per pixel whether or not the source had alpha, which the x * 4
  // offset below relies on.
  GdkPixbuf* rgba = gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0);
  g_object_unref(decoded);
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
  std::vector<guchar> argb;
  argb.reserve(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const guchar* p = pixels + static_cast<ptrdiff_t>(y) * stride + static_cast<ptrdiff_t>(x) * 4;
      // RGBA bytes in memory become ARGB bytes: {r,g,b,a} = {10,20,30,255} is written as
      // {255,10,20,30}, big-endian ARGB32.
      argb.insert(argb.end(), {p[3], p[0], p[1], p[2]});
    }
  }
  g_object_unref(rgba);
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  // g_variant_new_fixed_array copies the bytes, so argb may go out of scope once the builder is
  // ended.
  g_variant_builder_add(&pixmaps, "(ii@ay)", w, h,
                        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
  return g_variant_builder_end(&pixmaps);
}

// A menu item's key equivalent as the menu protocol writes shortcuts: modifier names, then the key.
GVariant* shortcutOf(const MenuItem& item) {
  // The caller checks that the key equivalent is non-empty; only its first character is looked up,
  // and one whose keyval has no name gives no shortcut at all.
  const char* key = gdk_keyval_name(KeyvalOfKeyEquivalent(item.KeyEquivalent().front()));
  if (key == nullptr) return nullptr;
  const GdkModifierType mask = ModifierMaskOf(item.KeyEquivalentModifierMask());
  GVariantBuilder keys;
  g_variant_builder_init(&keys, G_VARIANT_TYPE("as"));
  // Modifier names go in a fixed order (control, alt, shift, super) and the key last: control and
  // shift with key "s" give one list of the control name, the shift name and "s".
  if ((mask & GDK_CONTROL_MASK) != 0) g_variant_builder_add(&keys, "s", DBUSMENU_MENUITEM_SHORTCUT_CONTROL);
  if ((mask & GDK_MOD1_MASK) != 0) g_variant_builder_add(&keys, "s", DBUSMENU_MENUITEM_SHORTCUT_ALT);
  if ((mask & GDK_SHIFT_MASK) != 0) g_variant_builder_add(&keys, "s", DBUSMENU_MENUITEM_SHORTCUT_SHIFT);
  if ((mask & GDK_SUPER_MASK) != 0) g_variant_builder_add(&keys, "s", DBUSMENU_MENUITEM_SHORTCUT_SUPER);
  g_variant_builder_add(&keys, "s", key);
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("aas"));
  g_variant_builder_add_value(&shortcuts, g_variant_builder_end(&keys));
  // The outer array holds one shortcut; the protocol's type allows several per item.
  return g_variant_builder_end(&shortcuts);
}

// A menu item's label: the protocol takes an underscore as the mark of an access key.
std::string labelOf(const MenuItem& item) {
  std::string label;
  for (char c : validUtf8(item.Title())) {
    // Each underscore is doubled so the title shows it literally: "Save_As" is sent as "Save__As"
    // and gets no access key.
    if (c == '_') label += '_';
    label += c;
  }
  return label;
}

void setIconData(DbusmenuMenuitem* mi, const Image& image) {
  // PNG data passes through unchanged; other formats are decoded and re-encoded as PNG, and an
  // image that fails either step leaves the menu item without an icon.
  if (image.Format() == "png") {
    dbusmenu_menuitem_property_set_byte_array(mi, DBUSMENU_MENUITEM_PROP_ICON_DATA, image.Data().data(),
                                              image.Data().size());
    return;
  }
  GdkPixbuf* pixbuf = PixbufOf(image);
  if (pixbuf == nullptr) return;
  gchar* png = nullptr;
  gsize size = 0;
  if (gdk_pixbuf_save_to_buffer(pixbuf, &png, &size, "png", nullptr, nullptr)) {
    dbusmenu_menuitem_property_set_byte_array(mi, DBUSMENU_MENUITEM_PROP_ICON_DATA,
                                              reinterpret_cast<const guchar*>(png), size);
  }
  g_free(png);
  g_object_unref(pixbuf);
}

// The user chose an item in the menu the tray drew: the model's item is chosen, as in a menu of its own.
void onItemActivated(DbusmenuMenuitem*, guint, gpointer data) {
  // data is the heap weak_ptr owned by the signal connection, so it is copied before posting. The
  // choice runs later on the main loop, and only if the model item still exists and is then
  // enabled and shown.
  std::weak_ptr<MenuItem> weak = *static_cast<std::weak_ptr<MenuItem>*>(data);
  PostToMain([weak] {
    auto item = weak.lock();
    if (item && item->IsEnabled() && !item->IsHidden()) item->Choose();
  });
}

void fillMenu(DbusmenuMenuitem* parent, const NativeMenu& menu) {
  for (const auto& item : menu.Items()) {
    // The parent takes its own reference on append, so the unref at the end of the loop leaves the
    // child owned by its parent.
    DbusmenuMenuitem* mi = dbusmenu_menuitem_new();
    if (item->IsSeparatorItem()) {
      dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_TYPE, DBUSMENU_CLIENT_TYPES_SEPARATOR);
    } else {
      dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_LABEL, labelOf(*item).c_str());
      dbusmenu_menuitem_property_set_bool(mi, DBUSMENU_MENUITEM_PROP_ENABLED, item->IsEnabled());
      // Any nonzero state is shown as checked; the toggle state sent is always the checked one.
      if (item->State() != 0) {
        dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE, DBUSMENU_MENUITEM_TOGGLE_CHECK);
        dbusmenu_menuitem_property_set_int(mi, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
                                           DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED);
      }
      if (!item->KeyEquivalent().empty()) {
        if (GVariant* shortcut = shortcutOf(*item)) {
          dbusmenu_menuitem_property_set_variant(mi, DBUSMENU_MENUITEM_PROP_SHORTCUT, shortcut);
        }
      }
      if (item->GetImage()) setIconData(mi, *item->GetImage());
      // An item with a submenu gets no activation handler: only leaf items report a choice.
      if (const auto& sub = item->Submenu()) {
        dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY,
                                       DBUSMENU_MENUITEM_CHILD_DISPLAY_SUBMENU);
        fillMenu(mi, *sub);
      } else {
        // The weak_ptr is owned by this connection and deleted by the destroy notify when the
        // dbusmenu item goes, so replacing the root frees those of the old tree.
        g_signal_connect_data(
            mi, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(onItemActivated),
            new std::weak_ptr<MenuItem>(item),
            [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<MenuItem>*>(data); },
            GConnectFlags{});
      }
    }
    // Hidden items are sent as invisible rather than left out, so each keeps its place among its
    // siblings.
    dbusmenu_menuitem_property_set_bool(mi, DBUSMENU_MENUITEM_PROP_VISIBLE, !item->IsHidden());
    dbusmenu_menuitem_child_append(parent, mi);
    g_object_unref(mi);
  }
}

// Where the desktop has no tray, a tray-only application (no window shown) shows its first hidden window,
// so that it can be used at all.
void showWindowInsteadOfTray() {
  // Only standard windows count; any visible or miniaturized one means the application already
  // shows something and nothing is done, otherwise the first hidden one is brought forward.
  std::shared_ptr<Window> hidden;
  for (const auto& w : Application::Shared().Windows()) {
    if (w->GetKind() != Window::Kind::Standard) continue;
    if (w->IsVisible() || w->IsMiniaturized()) return;
    if (!hidden) hidden = w;
  }
  if (hidden) hidden->MakeKeyAndOrderFront();
}

class sniItem;

// Hears every change of the menu an item exports.
class menuWatch final : public MenuObserver {
 public:
  // Every menu change is passed to the item's menuChanged, which gathers them into one rebuild.
  explicit menuWatch(sniItem& item) : item_(item) {}
  void Changed(MenuChange, NativeMenu*, MenuItem*) override;

 private:
  sniItem& item_;
};

// The session bus as the items of the process share it: one connection, and one object at the item path
// that answers each call for the item whose bus name the caller addressed.
struct sessionBus {
  // Null until onBus succeeds. connecting is true while the single g_bus_get request is in flight;
  // failure holds the reason once it failed, and items made afterwards report it at once.
  GDBusConnection* connection = nullptr;
  bool connecting = false;
  std::string failure;
  // Alive, oldest first.
  std::vector<sniItem*> items;
  // Counts every item ever made, so numbers, and the bus names and menu paths built from them, are
  // never reused within the process.
  int lastNumber = 0;
  // Keeps the stderr warning to one per process, however many items fail.
  bool warned = false;
};

sessionBus& bus() {
  // Allocated once and never destroyed, so the shared state stays valid for items destroyed late
  // in the process's exit.
  static auto* b = new sessionBus;
  return *b;
}

class sniItem final : public StatusItemBackend {
 public:
  // The bus name joins the process id and the item number: process 4242's second item is
  // "org.kde.StatusNotifierItem-4242-2", with menu path "/MenuBar/2".
  explicit sniItem(StatusItem& item)
      : item_(item), weak_(item.weak_from_this()), number_(++bus().lastNumber),
        name_("org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" + std::to_string(number_)),
        menuPath_("/MenuBar/" + std::to_string(number_)), cancel_(g_cancellable_new()) {
    // The pixmaps are sunk so the item holds a full reference, released on each image change and
    // in the destructor.
    iconPixmaps_ = g_variant_ref_sink(pixmapsOf(item_.Button().ButtonImage));
    bus().items.push_back(this);
    // A ready connection starts the item now, a failed one reports at once, and otherwise the
    // first item starts the request while later ones wait in the list for onBus.
    if (bus().connection != nullptr) {
      start();
    } else if (!bus().failure.empty()) {
      unavailable(bus().failure);
    } else if (!bus().connecting) {
      bus().connecting = true;
      g_bus_get(G_BUS_TYPE_SESSION, nullptr, onBus, nullptr);
    }
  }

  ~sniItem() override {
    // The pending rebuild and the menu observer go first so no callback reaches a half-destroyed
    // item; cancelling makes a pending registration finish with a cancel error, which onRegistered
    // ignores without touching the item.
    rebuild_.Cancel();
    if (exported_) exported_->RemoveObserver(menuWatch_.get());
    g_cancellable_cancel(cancel_);
    g_object_unref(cancel_);
    if (watcher_ != 0) g_bus_unwatch_name(watcher_);
    // The name goes: the watcher drops the item from the tray.
    if (own_ != 0) g_bus_unown_name(own_);
    if (server_ != nullptr) g_object_unref(server_);
    g_variant_unref(iconPixmaps_);
    // Leaving the list last keeps addressed() from routing any later call to this item.
    std::erase(bus().items, this);
  }

  void Changed(StatusItemChange change) override {
    switch (change) {
      // Title, tooltip and status are read on demand by property(), so a signal is enough; the
      // icon is cached, so it is rebuilt before NewIcon.
      case StatusItemChange::Title: emit("NewTitle", nullptr); break;
      case StatusItemChange::Image:
        g_variant_unref(iconPixmaps_);
        iconPixmaps_ = g_variant_ref_sink(pixmapsOf(item_.Button().ButtonImage));
        emit("NewIcon", nullptr);
        break;
      case StatusItemChange::ToolTip: emit("NewToolTip", nullptr); break;
      // NewStatus carries the new value: "Active" while visible, "Passive" otherwise.
      case StatusItemChange::Visibility: emit("NewStatus", g_variant_new("(s)", status())); break;
      case StatusItemChange::Menu:
        // Attaching a menu for a press leaves the one the tray draws as it is.
        if (item_.ContextMenu() == exported_) break;
        // A different menu is exported and then announced through the Menu property.
        exportMenu();
        menuPropertyChanged();
        break;
    }
  }

  // The exported menu changed: it is built anew once the changes made in this turn of the loop are in.
  void menuChanged() { rebuild_.Ask(); }

  static void onMethod(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    // A call with no living item to take it gets an unknown-object error.
    sniItem* self = addressed(invocation);
    if (self == nullptr) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT,
                                            "no status item answers here");
      return;
    }
    if (std::string_view(interface) == kPropertiesInterface) {
      self->answerProperties(method, parameters, invocation);
      return;
    }
    // Item methods are answered at once with an empty reply, before any work, so the tray never
    // waits on the press.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    const std::string_view m = method;
    std::optional<EventType> press;
    // Activate becomes a left press and ContextMenu a right press; the x and y arguments are not
    // used.
    if (m == "Activate") press = EventType::LeftMouseDown;
    if (m == "ContextMenu") press = EventType::RightMouseDown;
    // A middle click (SecondaryActivate) and the wheel (Scroll) are no presses an item takes.
    if (!press) return;
    // After the answer: a press that opens a menu runs a loop until the menu closes.
    PostToMain([weak = self->weak_, type = *press] {
      // An item destroyed before the task runs takes no press.
      if (auto item = weak.lock()) item->Press(type);
    });
  }

 private:
  static void onBus(GObject*, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_finish(result, &error);
    bus().connecting = false;
    if (connection == nullptr) {
      bus().failure = std::string("the session bus cannot be reached: ") + error->message;
      g_error_free(error);
      // The loop runs over a copy so that items created or destroyed during the calls do not
      // disturb it.
      for (sniItem* item : std::vector<sniItem*>(bus().items)) item->unavailable(bus().failure);
      return;
    }
    // With no property handlers in the table, GDBus passes Properties calls to onMethod, which is
    // why onMethod checks the interface.
    static const GDBusInterfaceVTable vtable{onMethod, nullptr, nullptr, {}};
    // Registered once, at the shared path, with no user data: each call finds its item through
    // addressed().
    g_dbus_connection_register_object(connection, kItemPath, itemInterface(), &vtable, nullptr, nullptr, nullptr);
    bus().connection = connection;
    // Every item that waited for the connection starts now, again over a copy of the list.
    for (sniItem* item : std::vector<sniItem*>(bus().items)) item->start();
  }

  // The item a call is for: the one whose name the caller addressed; the oldest for its unique name.
  static sniItem* addressed(GDBusMethodInvocation* invocation) {
    const char* to = g_dbus_message_get_destination(g_dbus_method_invocation_get_message(invocation));
    for (sniItem* item : bus().items) {
      if (to != nullptr && item->name_ == to) return item;
    }
    // A call sent to the connection's unique name, or with no destination, goes to the oldest
    // living item.
    return bus().items.empty() ? nullptr : bus().items.front();
  }

  void start() {
    // The menu server is made before the name is owned, so the Menu path already answers when the
    // tray first reads it.
    server_ = dbusmenu_server_new(menuPath_.c_str());
    exportMenu();
    // DO_NOT_QUEUE makes a name that is already taken fail at once through onNameLost instead of
    // waiting in line.
    own_ = g_bus_own_name_on_connection(bus().connection, name_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                        onNameAcquired, onNameLost, this, nullptr);
  }

  static void onNameAcquired(GDBusConnection* connection, const gchar*, gpointer data) {
    auto* self = static_cast<sniItem*>(data);
    self->named_ = true;
    // The zero check keeps a second acquisition of the name from adding a second watch.
    if (self->watcher_ == 0) {
      self->watcher_ = g_bus_watch_name_on_connection(connection, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                    onWatcherAppeared, onWatcherVanished, self, nullptr);
    }
  }

  static void onNameLost(GDBusConnection*, const gchar* name, gpointer data) {
    auto* self = static_cast<sniItem*>(data);
    self->named_ = false;
    // Clearing named_ stops further signals; the loss is reported like any other failure.
    self->unavailable(std::string("the bus name ") + name + " cannot be had");
  }

  static void onWatcherAppeared(GDBusConnection* connection, const gchar*, const gchar*, gpointer data) {
    auto* self = static_cast<sniItem*>(data);
    // The item's bus name is registered; the watcher then calls the item path on that name, which
    // addressed() maps back to this item.
    g_dbus_connection_call(connection, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", self->name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           self->cancel_, onRegistered, self);
  }

  static void onRegistered(GObject* connection, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &error);
    if (reply != nullptr) {
      g_variant_unref(reply);
      // registered_ is set only on a successful reply, and onWatcherVanished depends on it.
      static_cast<sniItem*>(data)->registered_ = true;
      return;
    }
    // Cancelled: the item is gone.
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      static_cast<sniItem*>(data)->unavailable(std::string("the tray refused the item: ") + error->message);
    }
    g_error_free(error);
  }

  static void onWatcherVanished(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<sniItem*>(data);
    // A tray that goes away while the item is in it (the panel restarts) takes it back when it returns.
    if (self->registered_) return;
    // The watch also reports a vanished watcher at its start when no program owns the name, which
    // is how a desktop without a tray is found.
    self->unavailable("no program owns " + std::string(kWatcherName) + " on the session bus");
  }

  void unavailable(const std::string& reason) {
    if (!bus().warned) {
      bus().warned = true;
      std::fprintf(stderr, "tolvy: the status item cannot be shown: this desktop has no tray (%s)\n",
                   reason.c_str());
    }
    // The warning is printed once, but the window check runs on every failure.
    showWindowInsteadOfTray();
  }

  const char* status() const { return item_.IsVisible() ? "Active" : "Passive"; }

  GVariant* property(std::string_view name) {
    const StatusBarButton& b = item_.Button();
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") {
      const char* program = g_get_prgname();
      std::string id = program != nullptr ? program : "tolvy";
      // Only items after the first get a suffix: for a program named "notes", the first item's Id
      // is "notes" and the second's "notes-2".
      if (number_ > 1) id += "-" + std::to_string(number_);
      return g_variant_new_string(validUtf8(id).c_str());
    }
    if (name == "Title") return g_variant_new_string(validUtf8(titleText(b)).c_str());
    if (name == "Status") return g_variant_new_string(status());
    if (name == "WindowId") return g_variant_new_int32(0);
    // The cached pixmaps, built in the constructor or at the last image change.
    if (name == "IconPixmap") return iconPixmaps_;
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return noPixmaps();
    if (name == "ToolTip") return g_variant_new("(s@a(iiay)ss)", "", noPixmaps(), validUtf8(b.ToolTip).c_str(), "");
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    // The menu path is offered only while the item has a context menu; without one the tray is
    // told to call ContextMenu instead.
    if (name == "Menu") return g_variant_new_object_path(item_.ContextMenu() ? menuPath_.c_str() : kNoMenu);
    if (name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" ||
        name == "AttentionMovieName") {
      return g_variant_new_string("");
    }
    // An unknown name yields null, and Get then answers with the read-only error.
    return nullptr;
  }

  void answerProperties(std::string_view method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    if (method == "GetAll") {
      GVariantBuilder all;
      g_variant_builder_init(&all, G_VARIANT_TYPE("a{sv}"));
      for (GDBusPropertyInfo** p = itemInterface()->properties; *p != nullptr; ++p) {
        // Entries follow the introspection order of the properties.
        g_variant_builder_add(&all, "{sv}", (*p)->name, property((*p)->name));
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{sv})", &all));
      return;
    }
    if (method == "Get") {
      const gchar* name = nullptr;
      // The interface argument is skipped, so a Get for any interface is answered from the item's
      // properties.
      g_variant_get(parameters, "(&s&s)", nullptr, &name);
      if (GVariant* value = property(name)) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
        return;
      }
    }
    // Set, and Get of an unknown name, both end here.
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY,
                                          "the status item's properties are read only");
  }

  void emit(const char* signal, GVariant* parameters) {
    if (!named_) {
      // Before the name is owned, signals are dropped; a floating parameter is sunk and released
      // so it does not leak.
      if (parameters != nullptr) g_variant_unref(g_variant_ref_sink(parameters));
      return;
    }
    // A null destination broadcasts the signal to every listener.
    g_dbus_connection_emit_signal(bus().connection, nullptr, kItemPath, kItemInterface, signal, parameters,
                                  nullptr);
  }

  // The tray protocol has no signal of its own for a new menu.
  void menuPropertyChanged() {
    if (!named_) return;
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    // Only Menu is listed as changed; the invalidated list is left empty.
    g_variant_builder_add(&changed, "{sv}", "Menu", property("Menu"));
    g_dbus_connection_emit_signal(bus().connection, nullptr, kItemPath, kPropertiesInterface, "PropertiesChanged",
                                  g_variant_new("(sa{sv}as)", kItemInterface, &changed, nullptr), nullptr);
  }

  // The menu the tray draws, built anew from the model.
  void exportMenu() {
    // The observer follows the menu: the old one stops reporting before the new one is watched, so
    // an item watches at most one menu.
    if (exported_ != item_.ContextMenu()) {
      if (exported_) exported_->RemoveObserver(menuWatch_.get());
      exported_ = item_.ContextMenu();
      if (exported_) exported_->AddObserver(menuWatch_);
    }
    // Before start there is no server; the observer is still set, and start's own export builds
    // the tree.
    if (server_ == nullptr) return;
    DbusmenuMenuitem* root = dbusmenu_menuitem_new();
    if (exported_) fillMenu(root, *exported_);
    // A new root each time: the whole tree is replaced rather than patched.
    dbusmenu_server_set_root(server_, root);
    g_object_unref(root);
  }

  StatusItem& item_;
  const std::weak_ptr<StatusItem> weak_;
  const int number_;
  const std::string name_;
  const std::string menuPath_;
  GCancellable* cancel_;
  GVariant* iconPixmaps_ = nullptr;
  guint own_ = 0;
  guint watcher_ = 0;
  bool named_ = false;
  bool registered_ = false;
  DbusmenuServer* server_ = nullptr;
  std::shared_ptr<NativeMenu> exported_;
  // Holds a reference back to this item; shared so the menu's AddObserver can take it.
  const std::shared_ptr<menuWatch> menuWatch_ = std::make_shared<menuWatch>(*this);
  // Declared last so it is destroyed first, after the destructor has already cancelled it.
  IdleCall rebuild_{[this] { exportMenu(); }};
};

// Every change, whatever its kind, only asks for a rebuild.
void menuWatch::Changed(MenuChange, NativeMenu*, MenuItem*) { item_.menuChanged(); }

}  // namespace

// Each status item gets its own backend, which joins the process's shared bus state when made.
std::unique_ptr<StatusItemBackend> MakeGtkStatusItemBackend(StatusItem& item) {
  return std::make_unique<sniItem>(item);
}

}  // namespace tolvy::toolkit

// The tray on a display: each status item is a StatusNotifierItem on a private session bus, registered with
// a watcher the test plays. Its properties and its exported menu follow the application's tray, the tray's
// presses and menu clicks reach the application's handlers, and a removed item leaves the tray. Without a
// watcher the application says once that it has no tray and shows its window instead.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/engine_app.hpp"
#include "tests/engine/modal/on_display.hpp"
#include "tests/engine/windows/picture.hpp"
#include "tests/engine/windows/private_display.hpp"
#include "tests/engine/windows/x_input.hpp"
#include "tests/support/stderr_file.hpp"
#include "tolvy/application/menus/menu.hpp"
#include "tolvy/application/tray/system_tray.hpp"

namespace tolvy::application {
namespace {

using tests::EngineApp;
using tests::kStart;
using toolkit::Driver;

constexpr char kPage[] = "<!DOCTYPE html><body><script>window.ready = true;</script></body>";
constexpr char kWatcher[] = "org.kde.StatusNotifierWatcher";
constexpr char kItem[] = "org.kde.StatusNotifierItem";
constexpr char kWatcherXml[] = R"xml(<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
</interface></node>)xml";

// The desktop's tray as the test plays it: owns the watcher's name on the private bus, answers on a thread
// of its own, and records the items that register and those whose name leaves the bus.
class FakeWatcher {
 public:
  FakeWatcher() {
    GError* error = nullptr;
    bus_ = g_dbus_connection_new_for_address_sync(
        g_getenv("DBUS_SESSION_BUS_ADDRESS"),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (bus_ == nullptr) throw std::runtime_error(error->message);
    std::unique_lock lock(mu_);
    thread_ = std::thread([this] { run(); });
    ready_.wait(lock, [this] { return loop_ != nullptr; });
  }

  ~FakeWatcher() {
    g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, loop_);
    thread_.join();
    g_object_unref(bus_);
  }

  // The items registered, by the name they gave.
  std::vector<std::string> Registered() {
    std::lock_guard lock(mu_);
    return registered_;
  }
  std::vector<std::string> Gone() {
    std::lock_guard lock(mu_);
    return gone_;
  }
  GDBusConnection* Bus() const { return bus_; }

 private:
  void run() {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    static const GDBusInterfaceVTable vtable{onMethod, onProperty, nullptr, {}};
    g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", node->interfaces[0], &vtable, this, nullptr,
                                      nullptr);
    g_dbus_node_info_unref(node);
    g_dbus_connection_signal_subscribe(bus_, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                                       "/org/freedesktop/DBus", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onOwnerChanged,
                                       this, nullptr);
    GVariant* owned = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", kWatcher, 4u), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (owned != nullptr) g_variant_unref(owned);
    GMainLoop* loop = g_main_loop_new(context_, FALSE);
    {
      std::lock_guard lock(mu_);
      loop_ = loop;
    }
    ready_.notify_all();
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  static void onMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                       GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeWatcher*>(data);
    const gchar* service = nullptr;
    g_variant_get(params, "(&s)", &service);
    {
      std::lock_guard lock(self->mu_);
      self->registered_.push_back(service);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* onProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                              GError**, gpointer) {
    if (std::string_view(name) == "ProtocolVersion") return g_variant_new_int32(0);
    return g_variant_new_boolean(TRUE);
  }

  static void onOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                             GVariant* params, gpointer data) {
    auto* self = static_cast<FakeWatcher*>(data);
    const gchar *name = nullptr, *before = nullptr, *after = nullptr;
    g_variant_get(params, "(&s&s&s)", &name, &before, &after);
    std::lock_guard lock(self->mu_);
    if (*after == '\0' && std::find(self->registered_.begin(), self->registered_.end(), name) !=
                              self->registered_.end()) {
      self->gone_.push_back(name);
    }
  }

  GDBusConnection* bus_ = nullptr;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable ready_;
  std::vector<std::string> registered_;
  std::vector<std::string> gone_;
};

// A call on the bus as the desktop's tray makes it; null when it failed.
GVariant* call(GDBusConnection* bus, const std::string& service, const std::string& path, const char* interface,
               const char* method, GVariant* params) {
  return g_dbus_connection_call_sync(bus, service.c_str(), path.c_str(), interface, method, params, nullptr,
                                     G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
}

// An item's property, or null; read as a tray reads them all, and the menu's path alone.
GVariant* property(GDBusConnection* bus, const std::string& service, const char* name) {
  const bool one = std::string_view(name) == "Menu";
  GVariant* reply = call(bus, service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", one ? "Get" : "GetAll",
                         one ? g_variant_new("(ss)", kItem, name) : g_variant_new("(s)", kItem));
  if (reply == nullptr) return nullptr;
  GVariant* value = nullptr;
  if (one) {
    g_variant_get(reply, "(v)", &value);
  } else {
    GVariant* all = g_variant_get_child_value(reply, 0);
    value = g_variant_lookup_value(all, name, nullptr);
    g_variant_unref(all);
  }
  g_variant_unref(reply);
  return value;
}

std::string stringProperty(GDBusConnection* bus, const std::string& service, const char* name) {
  GVariant* value = property(bus, service, name);
  if (value == nullptr) return "(none)";
  std::string out = g_variant_get_string(value, nullptr);
  g_variant_unref(value);
  return out;
}

// The icon's pixmaps as "width x height: bytes in hex".
std::string pixmapsText(GDBusConnection* bus, const std::string& service) {
  GVariant* value = property(bus, service, "IconPixmap");
  if (value == nullptr) return "(none)";
  std::string out;
  GVariantIter pixmaps;
  g_variant_iter_init(&pixmaps, value);
  int w = 0, h = 0;
  GVariant* bytes = nullptr;
  while (g_variant_iter_next(&pixmaps, "(ii@ay)", &w, &h, &bytes)) {
    out += std::to_string(w) + "x" + std::to_string(h) + ":";
    gsize n = 0;
    const auto* data = static_cast<const guchar*>(g_variant_get_fixed_array(bytes, &n, 1));
    for (gsize i = 0; i < n; ++i) {
      char hex[4];
      std::snprintf(hex, sizeof hex, " %02x", data[i]);
      out += hex;
    }
    g_variant_unref(bytes);
  }
  g_variant_unref(value);
  return out;
}

std::string toolTipText(GDBusConnection* bus, const std::string& service) {
  GVariant* value = property(bus, service, "ToolTip");
  if (value == nullptr) return "(none)";
  const gchar* title = nullptr;
  g_variant_get_child(value, 2, "&s", &title);
  std::string out = title;
  g_variant_unref(value);
  return out;
}

// A layout of the exported menu as text: items by label, "---" for a separator, "(off)" for a disabled item,
// "(hidden)" for one not shown, a submenu's items in braces.
std::string layoutText(GVariant* node, std::map<std::string, int>* ids) {
  std::string out;
  GVariantIter children;
  GVariant* children_v = g_variant_get_child_value(node, 2);
  g_variant_iter_init(&children, children_v);
  GVariant* boxed = nullptr;
  while (g_variant_iter_next(&children, "v", &boxed)) {
    int id = 0;
    GVariant* props = nullptr;
    g_variant_get_child(boxed, 0, "i", &id);
    props = g_variant_get_child_value(boxed, 1);
    const gchar* type = nullptr;
    const gchar* label = "";
    gboolean enabled = TRUE, visible = TRUE;
    g_variant_lookup(props, "type", "&s", &type);
    g_variant_lookup(props, "label", "&s", &label);
    g_variant_lookup(props, "enabled", "b", &enabled);
    g_variant_lookup(props, "visible", "b", &visible);
    if (!out.empty()) out += ", ";
    if (type != nullptr && std::string_view(type) == "separator") {
      out += "---";
    } else {
      out += label;
      if (ids != nullptr) (*ids)[label] = id;
    }
    if (!enabled) out += " (off)";
    if (!visible) out += " (hidden)";
    GVariant* sub = g_variant_get_child_value(boxed, 2);
    if (g_variant_n_children(sub) > 0) out += " {" + layoutText(boxed, ids) + "}";
    g_variant_unref(sub);
    g_variant_unref(props);
    g_variant_unref(boxed);
  }
  g_variant_unref(children_v);
  return out;
}

std::string menuLayout(GDBusConnection* bus, const std::string& service, std::map<std::string, int>* ids = nullptr) {
  const std::string path = stringProperty(bus, service, "Menu");
  GVariant* reply = call(bus, service, path, "com.canonical.dbusmenu", "GetLayout",
                         g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  if (reply == nullptr) return "(no menu at " + path + ")";
  GVariant* root = g_variant_get_child_value(reply, 1);
  std::string out = layoutText(root, ids);
  g_variant_unref(root);
  g_variant_unref(reply);
  return out;
}

// An exported item's shortcuts as text: each one's keys joined by '+', shortcuts by ", ".
std::string shortcutText(GDBusConnection* bus, const std::string& service, int id) {
  GVariant* reply = call(bus, service, stringProperty(bus, service, "Menu"), "com.canonical.dbusmenu", "GetProperty",
                         g_variant_new("(is)", id, "shortcut"));
  if (reply == nullptr) return "(none)";
  GVariant* boxed = g_variant_get_child_value(reply, 0);
  GVariant* shortcuts = g_variant_get_variant(boxed);
  std::string out;
  for (gsize i = 0; i < g_variant_n_children(shortcuts); ++i) {
    if (!out.empty()) out += ", ";
    GVariant* keys = g_variant_get_child_value(shortcuts, i);
    for (gsize k = 0; k < g_variant_n_children(keys); ++k) {
      if (k > 0) out += '+';
      GVariant* key = g_variant_get_child_value(keys, k);
      out += g_variant_get_string(key, nullptr);
      g_variant_unref(key);
    }
    g_variant_unref(keys);
  }
  g_variant_unref(shortcuts);
  g_variant_unref(boxed);
  g_variant_unref(reply);
  return out;
}

bool press(GDBusConnection* bus, const std::string& service, const char* method) {
  GVariant* reply = call(bus, service, "/StatusNotifierItem", kItem, method, g_variant_new("(ii)", 10, 10));
  if (reply != nullptr) g_variant_unref(reply);
  return reply != nullptr;
}

// A 2 x 1 PNG: opaque red, then blue at half alpha.
std::vector<uint8_t> twoPixels() {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 2, 1);
  guchar* p = gdk_pixbuf_get_pixels(pixbuf);
  const guchar pixels[] = {255, 0, 0, 255, 0, 0, 255, 128};
  std::copy(std::begin(pixels), std::end(pixels), p);
  std::vector<uint8_t> out = tests::PngOf(pixbuf);
  g_object_unref(pixbuf);
  return out;
}

bool isRootMenu(GtkWidget* w) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
  return child != nullptr && GTK_IS_MENU(child) && gtk_menu_get_attach_widget(GTK_MENU(child)) == nullptr;
}

// The labels of the menu popped up on the display; none when none shows.
std::optional<std::vector<std::string>> shownMenu() {
  return tests::WhenShown<std::vector<std::string>>(isRootMenu, [](GtkWidget* w) {
    std::vector<std::string> labels;
    GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(w))));
    for (GList* l = children; l != nullptr; l = l->next) {
      if (GTK_IS_SEPARATOR_MENU_ITEM(l->data)) {
        labels.emplace_back("-");
      } else {
        labels.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)));
      }
    }
    g_list_free(children);
    return labels;
  });
}

// Whether the window with this number is mapped on the display.
bool mapped(int number) {
  return Driver::OnMain([number] {
    GtkWindow* w = tests::NativeWindowOf(number);
    return w != nullptr && gtk_widget_get_mapped(GTK_WIDGET(w));
  });
}

class EngineTray : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tests::StartPrivateDisplay(true);
    tests::StartPrivateSessionBus();
  }
};

TEST_F(EngineTray, AnItemFollowsTheTrayAnswersItsPressesAndMenuAndLeavesWhenDestroyed) {
  FakeWatcher watcher;
  GDBusConnection* bus = watcher.Bus();
  EngineApp engine({{"/", {"text/html", kPage}}});
  App* app = engine.App();
  std::atomic<int> clicks{0}, unavailable{0}, inner{0};
  auto menu = NewMenu();
  auto open = menu->Add("Open_Thing")->SetAccelerator("CmdOrCtrl+O");
  menu->AddSeparator();
  menu->Add("Unavailable")->SetEnabled(false)->OnClick([&](const Context&) { ++unavailable; });
  menu->AddSubmenu("More")->Add("Inner")->SetAccelerator("F5")->OnClick([&](const Context&) { ++inner; });
  // Given before the run: a right press opens the menu by default.
  auto tray = app->SystemTray.New();
  tray->SetLabel("Tolvy");
  tray->SetTooltip("Syncing");
  tray->SetIcon(twoPixels());
  tray->SetMenu(menu);
  tray->OnClick([&] { ++clicks; });
  engine.Run([&](toolkit::WebView& view) {
    ASSERT_TRUE(Driver::WaitForPage(view, "window.ready === true", kStart));
    // A second item answers under a name of its own.
    auto second = app->SystemTray.New();
    second->SetLabel("Second");
    ASSERT_TRUE(Driver::WaitFor([&] { return watcher.Registered().size() == 2; }));
    const std::string service = watcher.Registered()[0];
    const std::string other = watcher.Registered()[1];
    EXPECT_NE(service, other);
    EXPECT_EQ(stringProperty(bus, service, "Title"), "Tolvy");
    EXPECT_TRUE(Driver::WaitFor([&] { return stringProperty(bus, other, "Title") == "Second"; }));
    EXPECT_EQ(toolTipText(bus, service), "Syncing");
    EXPECT_EQ(stringProperty(bus, service, "Status"), "Active");
    // ARGB, most significant byte first.
    EXPECT_EQ(pixmapsText(bus, service), "2x1: ff ff 00 00 80 00 00 ff");
    EXPECT_EQ(menuLayout(bus, service), "Open__Thing, ---, Unavailable (off), More {Inner}");
    EXPECT_EQ(stringProperty(bus, other, "Menu"), "/NO_DBUSMENU");

    // The model's changes reach the tray.
    tray->SetLabel("Tolvy 2");
    tray->SetTooltip("Done");
    tray->Hide();
    EXPECT_TRUE(Driver::WaitFor([&] {
      return stringProperty(bus, service, "Title") == "Tolvy 2" && toolTipText(bus, service) == "Done" &&
             stringProperty(bus, service, "Status") == "Passive";
    }));
    tray->Show();
    EXPECT_TRUE(Driver::WaitFor([&] { return stringProperty(bus, service, "Status") == "Active"; }));
    open->SetLabel("Open Now");
    menu->Add("Added");
    menu->Update();
    EXPECT_TRUE(Driver::WaitFor([&] {
      return menuLayout(bus, service) == "Open Now, ---, Unavailable (off), More {Inner}, Added";
    })) << menuLayout(bus, service);

    // Activate is a left press: the click handler runs.
    ASSERT_TRUE(press(bus, service, "Activate"));
    EXPECT_TRUE(Driver::WaitFor([&] { return clicks == 1; }));
    // A middle click is no press of the tray's.
    ASSERT_TRUE(press(bus, service, "SecondaryActivate"));

    // An item chosen in the menu the tray draws runs its handler; a disabled one does not.
    std::map<std::string, int> ids;
    menuLayout(bus, service, &ids);
    // Shortcuts go out under the protocol's key names, a function key's included.
    EXPECT_EQ(shortcutText(bus, service, ids.at("Open Now")), "Control+o");
    EXPECT_EQ(shortcutText(bus, service, ids.at("Inner")), "F5");
    for (const char* label : {"Unavailable", "Inner"}) {
      GVariant* reply = call(bus, service, stringProperty(bus, service, "Menu"), "com.canonical.dbusmenu", "Event",
                             g_variant_new("(isvu)", ids.at(label), "clicked", g_variant_new_int32(0), 0u));
      ASSERT_NE(reply, nullptr) << label;
      g_variant_unref(reply);
    }
    // The clicks arrive in order: once the second ran, the first was refused.
    EXPECT_TRUE(Driver::WaitFor([&] { return inner == 1; }));
    EXPECT_EQ(unavailable, 0);

    // ContextMenu is a right press: the tray's menu pops up on the display.
    ASSERT_TRUE(press(bus, service, "ContextMenu"));
    std::optional<std::vector<std::string>> shown = shownMenu();
    ASSERT_TRUE(shown);
    EXPECT_EQ(*shown, (std::vector<std::string>{"Open Now", "-", "Unavailable", "More", "Added"}));
    tests::PressKeys("Escape");
    EXPECT_TRUE(Driver::WaitFor([] { return Driver::OnMain([] { return tests::MappedToplevel(isRootMenu) == nullptr; }); }));
    EXPECT_EQ(clicks, 1);

    // Destroyed, the item's name leaves the bus and the tray drops it; the other stays.
    tray->Destroy();
    EXPECT_TRUE(Driver::WaitFor([&] { return watcher.Gone() == std::vector<std::string>{service}; }));
    EXPECT_EQ(stringProperty(bus, other, "Title"), "Second");
  });
}

TEST_F(EngineTray, AWindowHiddenToTheTrayComesBackFromIt) {
  FakeWatcher watcher;
  GDBusConnection* bus = watcher.Bus();
  EngineApp engine({{"/", {"text/html", kPage}}});
  App* app = engine.App();
  engine.Run(
      [&](toolkit::WebView& view) {
        ASSERT_TRUE(Driver::WaitForPage(view, "window.ready === true", kStart));
        auto tray = app->SystemTray.New();
        tray->SetLabel("Tolvy");
        tray->AttachWindow(engine.Window());
        ASSERT_TRUE(Driver::WaitFor([&] { return watcher.Registered().size() == 1; }));
        const std::string service = watcher.Registered()[0];
        const int number = engine.Page().number;
        ASSERT_FALSE(mapped(number));
        ASSERT_TRUE(press(bus, service, "Activate"));
        EXPECT_TRUE(Driver::WaitFor([&] { return mapped(number); }));
        EXPECT_TRUE(engine.Window()->IsVisible());
        ASSERT_TRUE(press(bus, service, "Activate"));
        EXPECT_TRUE(Driver::WaitFor([&] { return !mapped(number); }));
      },
      {.Hidden = true});
}

TEST_F(EngineTray, WithoutATrayTheApplicationWarnsOnceAndShowsItsWindow) {
  tests::StderrFile captured;
  EngineApp engine({{"/", {"text/html", kPage}}});
  App* app = engine.App();
  engine.Run(
      [&](toolkit::WebView& view) {
        ASSERT_TRUE(Driver::WaitForPage(view, "window.ready === true", kStart));
        ASSERT_FALSE(engine.Window()->IsVisible());
        app->SystemTray.New()->SetLabel("One");
        app->SystemTray.New()->SetLabel("Two");
        EXPECT_TRUE(Driver::WaitFor([&] { return engine.Window()->IsVisible(); }));
        EXPECT_TRUE(Driver::WaitFor([&] { return mapped(engine.Page().number); }));
        // The second item learns there is no tray in the same few turns of the main loop.
        Driver::OnMain([] {});
        Driver::OnMain([] {});
        const std::string text = captured.Text();
        const std::string warning = "the status item cannot be shown: this desktop has no tray";
        const size_t first = text.find(warning);
        EXPECT_NE(first, std::string::npos) << text;
        EXPECT_EQ(text.find(warning, first + 1), std::string::npos) << text;
      },
      {.Hidden = true});
}

}  // namespace
}  // namespace tolvy::application

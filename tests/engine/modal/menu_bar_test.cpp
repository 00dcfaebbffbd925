// The application menu on a display: every window shows it in a menu bar above the page, mirrored from the
// model as the application changes it, without the items that mean nothing here; its items are chosen with
// real clicks and their key equivalents with real keys, ahead of the page, and the editing roles reach the
// page's editing commands.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/engine/engine_app.hpp"
#include "tests/engine/modal/on_display.hpp"
#include "tests/engine/windows/picture.hpp"
#include "tests/engine/windows/private_display.hpp"
#include "tests/engine/windows/x_input.hpp"
#include "tolvy/application/menus/menu.hpp"
#include "tolvy/application/menus/role.hpp"
#include "tolvy/toolkit/gtk/webview.hpp"
#include "tolvy/toolkit/pasteboard.hpp"

namespace tolvy::application {
namespace {

using tests::EngineApp;
using tests::kStart;
using tests::SeenMenuItem;
using toolkit::Driver;

constexpr char kPage[] =
    "<!DOCTYPE html><html><body style='margin:0'>"
    "<input id=f value='hello world' style='position:fixed;left:10px;top:10px;width:300px'>"
    "<script>window.keys = [];"
    "document.addEventListener('keydown', e => { if (e.ctrlKey && e.key !== 'Control') window.keys.push(e.key); });"
    "document.getElementById('f').focus(); window.ready = true;</script></body></html>";

// The menu bar of the window with this number. Main thread.
GtkWidget* barOf(int windowNumber) {
  auto window = toolkit::Application::Shared().WindowWithNumber(windowNumber);
  GtkWindow* native = window ? toolkit::NativeWindow(*window) : nullptr;
  GtkWidget* box = native != nullptr ? gtk_bin_get_child(GTK_BIN(native)) : nullptr;
  if (box == nullptr || !GTK_IS_CONTAINER(box)) return nullptr;
  GtkWidget* bar = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(box));
  for (GList* l = children; l != nullptr; l = l->next) {
    if (GTK_IS_MENU_BAR(l->data)) bar = GTK_WIDGET(l->data);
  }
  g_list_free(children);
  return bar;
}

// The bar's item with this label. Main thread.
GtkWidget* barItem(int windowNumber, const std::string& label) {
  GtkWidget* bar = barOf(windowNumber);
  if (bar == nullptr) return nullptr;
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(bar));
  for (GList* l = children; l != nullptr; l = l->next) {
    const gchar* text = gtk_menu_item_get_label(GTK_MENU_ITEM(l->data));
    if (text != nullptr && label == text) found = GTK_WIDGET(l->data);
  }
  g_list_free(children);
  return found;
}

// The bar as the user sees it (none without one), and the menu under one of its items.
std::optional<std::vector<SeenMenuItem>> readBar(int windowNumber) {
  return Driver::OnMain([&]() -> std::optional<std::vector<SeenMenuItem>> {
    GtkWidget* bar = barOf(windowNumber);
    if (bar == nullptr || !gtk_widget_get_visible(bar)) return std::nullopt;
    return tests::ReadMenu(bar);
  });
}
std::vector<SeenMenuItem> readBarMenu(int windowNumber, const std::string& top) {
  return Driver::OnMain([&] {
    GtkWidget* item = barItem(windowNumber, top);
    GtkWidget* menu = item != nullptr ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)) : nullptr;
    return menu != nullptr ? tests::ReadMenu(menu) : std::vector<SeenMenuItem>{};
  });
}

// Waits until the menu under the bar's item reads as want; the last reading otherwise.
std::vector<SeenMenuItem> barMenuBecomes(int windowNumber, const std::string& top,
                                         const std::vector<SeenMenuItem>& want) {
  std::vector<SeenMenuItem> seen;
  Driver::WaitFor([&] {
    seen = readBarMenu(windowNumber, top);
    return seen == want;
  });
  return seen;
}

// The bar's menu under top while it is open on the display: its items as the user sees them.
std::optional<std::vector<SeenMenuItem>> openBarMenu(int windowNumber, const std::string& top,
                                                     std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
  return tests::WhenShown<std::vector<SeenMenuItem>>(
      [&](GtkWidget* w) {
        GtkWidget* menu = gtk_bin_get_child(GTK_BIN(w));
        return menu != nullptr && GTK_IS_MENU(menu) &&
               gtk_menu_get_attach_widget(GTK_MENU(menu)) == barItem(windowNumber, top);
      },
      [](GtkWidget* w) { return tests::ReadMenu(gtk_bin_get_child(GTK_BIN(w))); }, deadline);
}

// Opens the bar's menu with a click on its title: its items once it is open. The bar built anew is laid out
// at the display's next frame: the click waits for the title's place.
std::optional<std::vector<SeenMenuItem>> clickBarTitle(int windowNumber, const std::string& top) {
  tests::RootPoint title;
  const bool placed = Driver::WaitFor([&] {
    return Driver::OnMain([&] {
      GtkWidget* item = barItem(windowNumber, top);
      if (item == nullptr || !gtk_widget_get_mapped(item) || gtk_widget_get_allocated_width(item) <= 1) return false;
      title = tests::CentreOf(item);
      return true;
    });
  });
  if (!placed) return std::nullopt;
  tests::ClickAt(title.x, title.y);
  return openBarMenu(windowNumber, top);
}

// Opens the bar's menu with a click on its title, then clicks the item with this label in it.
void chooseWithClicks(int windowNumber, const std::string& top, const std::string& label) {
  const std::optional<std::vector<SeenMenuItem>> menu = clickBarTitle(windowNumber, top);
  ASSERT_TRUE(menu) << "the " << top << " menu did not open";
  const auto item = std::find_if(menu->begin(), menu->end(), [&](const SeenMenuItem& i) { return i.label == label; });
  ASSERT_NE(item, menu->end()) << "the " << top << " menu did not show " << label;
  tests::ClickAt(item->centre.x, item->centre.y);
}

// A picture's file bytes.
std::vector<uint8_t> pictureBytes() {
  return Driver::OnMain([] {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 24, 24);
    gdk_pixbuf_fill(pixbuf, 0x3366ccff);
    std::vector<uint8_t> bytes = tests::PngOf(pixbuf);
    g_object_unref(pixbuf);
    return bytes;
  });
}

// The page has loaded and its window has the keyboard, with its bar shown.
bool readyForInput(toolkit::WebView& view, int windowNumber) {
  return Driver::WaitForPage(view, "window.ready === true", kStart) && tests::WaitForDisplayFocus(windowNumber) &&
         Driver::WaitFor([&] { return readBar(windowNumber).has_value(); });
}

class EngineMenuBar : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tests::StartPrivateDisplay(true); }
};

TEST_F(EngineMenuBar, TheBarShowsTheApplicationMenuAboveThePageAndFollowsItsChanges) {
  EngineApp engine({{"/", {"text/html", kPage}}}, Options{.Name = "Demo"});
  App* app = engine.App();
  auto menu = app->NewMenu();
  menu->AddRole(Role::AppMenu);
  auto file = menu->AddSubmenu("File");
  auto open = file->Add("Open")->SetAccelerator("CmdOrCtrl+O");
  auto wrap = file->AddCheckbox("Wrap", true);
  file->AddSeparator();
  auto gone = file->Add("Gone")->SetEnabled(false);
  app->Menu.Set(menu);
  engine.Run([&](toolkit::WebView& view) {
    ASSERT_TRUE(Driver::WaitForPage(view, "window.ready === true", kStart));
    const int number = engine.Page().number;
    ASSERT_TRUE(Driver::WaitFor([&] { return readBar(number).has_value(); }));
    // The services, Hide Others and Show All mean nothing here; the separators around them go with them.
    const std::vector<SeenMenuItem> bar = {
        {"Demo", true, false, "", {"About Demo", "-", "Hide Demo", "-", "Quit Demo"}, {}},
        {"File", true, false, "", {"Open", "Wrap", "-", "Gone"}, {}},
    };
    EXPECT_EQ(*readBar(number), bar);
    EXPECT_EQ(readBarMenu(number, "Demo")[4].accel, "<Primary>q");

    // The page fills the window below the bar once the window is laid out, and the model's content is the
    // page's, without the bar.
    struct heights {
      int bar = 0, pageTop = 0, page = 0, window = 0;
    } h;
    const bool laidOut = Driver::WaitFor([&] {
      h = Driver::OnMain([&] {
        GtkAllocation b, p;
        gtk_widget_get_allocation(barOf(number), &b);
        gtk_widget_get_allocation(static_cast<toolkit::GtkWebView&>(view).NativeWidget(), &p);
        return heights{b.height, p.y, p.height,
                       gtk_widget_get_allocated_height(GTK_WIDGET(tests::NativeWindowOf(number)))};
      });
      return h.bar > 10 && h.window == h.bar + h.page && h.pageTop == h.bar;
    });
    EXPECT_TRUE(laidOut) << "bar " << h.bar << ", page " << h.pageTop << "+" << h.page << ", window " << h.window;
    const double content = Driver::ReadWindow(number, [](toolkit::Window* w) {
      return w->ContentRectForFrameRect(w->Frame()).Height;
    });
    EXPECT_EQ(content, h.page);

    // Each change the application makes shows, cumulatively.
    std::vector<SeenMenuItem> want = {
        {"Open", true, false, "<Primary>o", {}, {}},
        {"Wrap", true, true, "", {}, {}},
        {"-", false, false, "", {}, {}},
        {"Gone", false, false, "", {}, {}},
    };
    EXPECT_EQ(barMenuBecomes(number, "File", want), want);
    const std::vector<uint8_t> picture = pictureBytes();
    const std::vector<std::pair<std::function<void()>, std::function<void()>>> steps = {
        {[&] { open->SetLabel("Open File"); }, [&] { want[0].label = "Open File"; }},
        {[&] { open->SetAccelerator("CmdOrCtrl+Shift+O"); }, [&] { want[0].accel = "<Primary><Shift>o"; }},
        {[&] { wrap->SetChecked(false); }, [&] { want[1].checked = false; }},
        {[&] { open->SetEnabled(false); }, [&] { want[0].sensitive = false; }},
        {[&] { open->SetBitmap(picture); }, [&] { want[0].image = true; }},
        // With the last item hidden, the separator before it has nothing to separate.
        {[&] { gone->SetHidden(true); }, [&] { want.resize(2); }},
        {[&] {
           file->Add("Recent")->SetAccelerator("F5");
           menu->Update();
         },
         [&] {
           want.push_back({"-", false, false, "", {}, {}});
           want.push_back({"Recent", true, false, "F5", {}, {}});
         }},
    };
    for (const auto& [change, expect] : steps) {
      change();
      expect();
      EXPECT_EQ(barMenuBecomes(number, "File", want), want);
    }

    // A menu the user has open stays open while its items change.
    ASSERT_TRUE(tests::WaitForDisplayFocus(number));
    ASSERT_TRUE(clickBarTitle(number, "File"));
    open->SetLabel("Open Now");
    open->SetEnabled(true);
    const std::optional<std::vector<SeenMenuItem>> stillOpen = openBarMenu(number, "File");
    ASSERT_TRUE(stillOpen);
    want[0].label = "Open Now";
    want[0].sensitive = true;
    EXPECT_EQ(stillOpen->front(), want[0]);
    tests::PressKeys("Escape");
  });
}

TEST_F(EngineMenuBar, ItemsAreChosenWithClicksAndKeyEquivalentsFromRealKeysBeforeThePage) {
  std::atomic<int> opened{0}, refreshed{0}, quits{0};
  EngineApp engine({{"/", {"text/html", kPage}}}, Options{.Name = "Demo", .ShouldQuit = [&] {
                                                            ++quits;
                                                            return false;
                                                          }});
  App* app = engine.App();
  auto menu = app->NewMenu();
  menu->AddRole(Role::AppMenu);
  auto file = menu->AddSubmenu("File");
  file->Add("Open")->SetAccelerator("CmdOrCtrl+O")->OnClick([&](const Context&) { ++opened; });
  file->Add("Refresh")->SetAccelerator("F5")->OnClick([&](const Context&) { ++refreshed; });
  app->Menu.Set(menu);
  engine.Run([&](toolkit::WebView& view) {
    const int number = engine.Page().number;
    ASSERT_TRUE(readyForInput(view, number));
    chooseWithClicks(number, "File", "Open");
    ASSERT_TRUE(Driver::WaitFor([&] { return opened == 1; }));

    tests::PressKeys("ctrl+o");
    ASSERT_TRUE(Driver::WaitFor([&] { return opened == 2; }));
    // Quit asks the application, which says no here.
    tests::PressKeys("ctrl+q");
    ASSERT_TRUE(Driver::WaitFor([&] { return quits == 1; }));
    // A key no item has goes on to the page; the keys the menu took never reached it (keys come in order).
    tests::PressKeys("ctrl+k");
    ASSERT_TRUE(Driver::WaitForPage(view, "window.keys.includes('k')"));
    EXPECT_EQ(Driver::RunScript(view, "window.keys.join(',')").Value, "k");
    EXPECT_EQ(opened, 2);

    // A key without a modifier is the page's first; one the page passes on still reaches the menu.
    tests::PressKeys("F5");
    ASSERT_TRUE(Driver::WaitFor([&] { return refreshed == 1; }));

    // Hide minimises the application's windows: this desktop has nothing that would bring back a window
    // ordered out.
    tests::PressKeys("ctrl+h");
    EXPECT_TRUE(Driver::WaitFor([&] {
      return Driver::OnMain([&] {
        GdkWindow* g = tests::DisplayedWindow(number);
        auto w = toolkit::Application::Shared().WindowWithNumber(number);
        return g != nullptr && (gdk_window_get_state(g) & GDK_WINDOW_STATE_ICONIFIED) != 0 && w &&
               w->IsMiniaturized() && toolkit::Application::Shared().IsHidden();
      });
    }));
  });
}

TEST_F(EngineMenuBar, EditingRolesChosenInTheBarReachThePageAndCloseWindowClosesIt) {
  EngineApp engine({{"/", {"text/html", kPage}}}, Options{.Name = "Demo"});
  App* app = engine.App();
  auto menu = app->NewMenu();
  menu->AddRole(Role::AppMenu);
  menu->AddRole(Role::FileMenu);
  menu->AddRole(Role::EditMenu);
  app->Menu.Set(menu);
  engine.Run([&](toolkit::WebView& view) {
    const int number = engine.Page().number;
    ASSERT_TRUE(readyForInput(view, number));
    ASSERT_TRUE(Driver::WaitForPage(view, "document.activeElement.id === 'f'"));
    chooseWithClicks(number, "Edit", "Select All");
    ASSERT_TRUE(Driver::WaitForPage(view, "f.selectionStart === 0 && f.selectionEnd === 11"));
    chooseWithClicks(number, "Edit", "Cut");
    ASSERT_TRUE(Driver::WaitForPage(view, "f.value === ''"));
    EXPECT_TRUE(Driver::WaitFor([] {
      return Driver::OnMain([] { return toolkit::Pasteboard::General().String(); }) == "hello world";
    }));

    // Close Window, from its key.
    tests::PressKeys("ctrl+w");
    EXPECT_TRUE(Driver::WaitFor([&] {
      return Driver::OnMain([&] {
        auto w = toolkit::Application::Shared().WindowWithNumber(number);
        return w == nullptr || w->IsClosed();
      });
    }));
  });
}

// The state the display and the model agree the window is in. Main thread.
bool windowIs(int windowNumber, GdkWindowState state, bool (toolkit::Window::*model)() const) {
  auto w = toolkit::Application::Shared().WindowWithNumber(windowNumber);
  GdkWindow* g = tests::DisplayedWindow(windowNumber);
  return g != nullptr && (gdk_window_get_state(g) & state) != 0 && ((*w).*model)();
}

// The application sets no menu: the default one's window roles work from their keys and from the bar (Close
// Window is shown with the editing roles).
TEST_F(EngineMenuBar, TheDefaultMenusWindowRolesWorkFromTheirKeysAndTheBar) {
  EngineApp engine({{"/", {"text/html", kPage}}}, Options{.Name = "Demo"});
  engine.Run([&](toolkit::WebView& view) {
    const int number = engine.Page().number;
    ASSERT_TRUE(readyForInput(view, number));
    const auto is = [number](GdkWindowState state, bool (toolkit::Window::*model)() const) {
      return Driver::WaitFor([&] { return Driver::OnMain([&] { return windowIs(number, state, model); }); });
    };

    // Reload starts the page again.
    Driver::RunScript(view, "window.ready = false; true");
    tests::PressKeys("ctrl+r");
    ASSERT_TRUE(Driver::WaitForPage(view, "window.ready === true", kStart));

    // Full screen (the platform's Command-Control-F), which leaves no bar, and back.
    tests::PressKeys("ctrl+super+f");
    EXPECT_TRUE(is(GDK_WINDOW_STATE_FULLSCREEN, &toolkit::Window::IsFullScreen));
    EXPECT_TRUE(Driver::WaitFor([&] { return !readBar(number).has_value(); }));
    tests::PressKeys("ctrl+super+f");
    ASSERT_TRUE(Driver::WaitFor([&] { return readBar(number).has_value(); }));

    chooseWithClicks(number, "Window", "Zoom");
    EXPECT_TRUE(is(GDK_WINDOW_STATE_MAXIMIZED, &toolkit::Window::IsZoomed));

    tests::PressKeys("ctrl+m");
    EXPECT_TRUE(is(GDK_WINDOW_STATE_ICONIFIED, &toolkit::Window::IsMiniaturized));
  });
}

}  // namespace
}  // namespace tolvy::application

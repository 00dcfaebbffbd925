// A window without the window manager's frame on a real display (Xvfb with openbox): the page's drag region
// moves it and its edges resize it under a real pointer, and taking the frame away and giving it back at
// run time is what the window manager shows, the title staying for the task list.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "tests/engine/engine_app.hpp"
#include "tests/engine/windows/private_display.hpp"
#include "tests/engine/windows/x_input.hpp"
#include "tolvy/toolkit/gtk/webview.hpp"

// Xlib's macros come after every header of ours.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace tolvy::application {
namespace {

using namespace std::chrono_literals;
using tests::EngineApp;
using tests::kStart;
using toolkit::Driver;

class EngineFrameless : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tests::StartPrivateDisplay(true); }
};

// A bar that drags the window above a plain area that does not.
const std::map<std::string, tests::Asset> kPage{
    {"/",
     {"text/html",
      "<!DOCTYPE html><html><body style='margin:0'>"
      "<div style='--tolvy-draggable: drag; height: 60px; background: #345'></div>"
      "<div style='height: 200px'>content</div>"
      "<script type=module>import '/tolvy/runtime.js'; window.runtimeReady = true;</script></body></html>"}}};

// What X has of the window: its content's place on the screen, size and X window.
struct onDisplay {
  int x = 0, y = 0, width = 0, height = 0;
  unsigned long xid = 0;
};

onDisplay displayed(const tests::ProductWindow& page) {
  return Driver::OnMain([&] {
    GdkWindow* g = tests::DisplayedWindow(page.number);
    onDisplay d;
    if (g == nullptr) return d;
    gdk_window_get_origin(g, &d.x, &d.y);
    d.width = gdk_window_get_width(g);
    d.height = gdk_window_get_height(g);
    d.xid = gdk_x11_window_get_xid(g);
    return d;
  });
}

// The cursor the page's widget shows; GDK_BLANK_CURSOR standing for none set there.
GdkCursorType pageCursor(EngineApp& engine) {
  return Driver::OnMain([&] {
    auto* page = dynamic_cast<toolkit::GtkWebView*>(engine.Page().view.get());
    GdkWindow* g = page != nullptr ? gtk_widget_get_window(page->NativeWidget()) : nullptr;
    GdkCursor* cursor = g != nullptr ? gdk_window_get_cursor(g) : nullptr;
    return cursor != nullptr ? gdk_cursor_get_cursor_type(cursor) : GDK_BLANK_CURSOR;
  });
}

// Properties of a window as another client (the window manager, a task list) reads them.
struct xProperties {
  // _NET_FRAME_EXTENTS: left, right, top, bottom of the window manager's frame.
  long extents[4] = {-1, -1, -1, -1};
  std::string name;
};

xProperties readProperties(unsigned long xid) {
  xProperties p;
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return p;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, xid, XInternAtom(d, "_NET_FRAME_EXTENTS", False), 0, 4, False, XA_CARDINAL, &type,
                         &format, &count, &after, &data) == Success && count == 4) {
    for (int i = 0; i < 4; ++i) p.extents[i] = reinterpret_cast<long*>(data)[i];
  }
  if (data != nullptr) XFree(data);
  data = nullptr;
  if (XGetWindowProperty(d, xid, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    p.name.assign(reinterpret_cast<char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  XCloseDisplay(d);
  return p;
}

bool framed(const xProperties& p) { return p.extents[2] > 0; }
bool frameless(const xProperties& p) {
  return p.extents[0] == 0 && p.extents[1] == 0 && p.extents[2] == 0 && p.extents[3] == 0;
}

// Moves the held pointer in small steps, as a hand does.
void glide(int fromX, int fromY, int toX, int toY) { tests::GlidePointer(fromX, fromY, toX, toY, 12, 15ms); }

bool settles(const std::function<bool()>& cond) {
  return Driver::WaitFor(cond, 10s) && !Driver::WaitFor([&] { return !cond(); }, 1s);
}

// The window's size once the window manager has stopped placing it (it may take several steps).
std::pair<int, int> settledSize(Window& w) {
  std::pair<int, int> size = w.Size();
  while (Driver::WaitFor([&] { return w.Size() != size; }, 1s)) size = w.Size();
  return size;
}

// Runs body once the window shows its page and the window manager has placed it, with the window's size then.
void runShown(WebviewWindowOptions options,
              const std::function<void(EngineApp&, Window&, std::pair<int, int> size)>& body) {
  EngineApp engine(kPage);
  engine.Run([&](toolkit::WebView& view) {
    ASSERT_TRUE(Driver::WaitForPage(view, "window.runtimeReady === true", kStart));
    auto w = engine.Window();
    ASSERT_TRUE(Driver::WaitFor([&] { return w->IsVisible(); }, kStart));
    body(engine, *w, settledSize(*w));
  }, std::move(options));
}

TEST_F(EngineFrameless, TheDragRegionMovesTheWindowAndAnEdgeResizesIt) {
  runShown({.Width = 480, .Height = 360, .Frameless = true}, [](EngineApp& engine, Window& w, auto size) {
    const onDisplay before = displayed(engine.Page());
    EXPECT_TRUE(frameless(readProperties(before.xid)));
    // Created frameless, the window has no title of its own: the task list names it after the program.
    EXPECT_EQ(readProperties(before.xid).name, g_get_prgname());
    const std::pair<int, int> at = w.Position();
    const int number = engine.Page().number;
    const auto drags = [&] {
      return Driver::ReadWindow(number, [](toolkit::Window* win) { return win->WindowDragsStarted(); });
    };

    // A drag over the plain content selects, it does not move the window.
    tests::MovePointer(before.x + 100, before.y + 120);
    tests::SetButton(1, true);
    glide(before.x + 100, before.y + 120, before.x + 160, before.y + 160);
    tests::SetButton(1, false);
    EXPECT_FALSE(Driver::WaitFor([&] { return drags() > 0; }, 500ms));

    // The bar: the page starts the drag on the first moves, the window manager carries the window along.
    tests::MovePointer(before.x + 100, before.y + 20);
    tests::SetButton(1, true);
    glide(before.x + 100, before.y + 20, before.x + 106, before.y + 24);
    ASSERT_TRUE(Driver::WaitFor([&] { return drags() == 1; }, 5s));
    std::this_thread::sleep_for(300ms);
    glide(before.x + 106, before.y + 24, before.x + 180, before.y + 110);
    std::this_thread::sleep_for(300ms);
    tests::SetButton(1, false);
    const std::pair<int, int> moved{at.first + 80, at.second + 90};
    EXPECT_TRUE(settles([&] { return w.Position() == moved; }))
        << w.Position().first << "," << w.Position().second;
    const onDisplay after = displayed(engine.Page());
    EXPECT_EQ(std::make_pair(after.x, after.y), std::make_pair(before.x + 80, before.y + 90));
    EXPECT_EQ(w.Size(), size);

    // The bottom-right corner, two pixels in: the pointer shows the corner there (and the page's own cursor
    // further in), and the window grows with it, its top-left staying.
    const int cornerX = after.x + after.width - 2, cornerY = after.y + after.height - 2;
    tests::MovePointer(cornerX - 40, cornerY - 40);
    tests::MovePointer(cornerX, cornerY);
    EXPECT_TRUE(Driver::WaitFor([&] { return pageCursor(engine) == GDK_BOTTOM_RIGHT_CORNER; }));
    tests::MovePointer(cornerX - 40, cornerY - 40);
    EXPECT_TRUE(Driver::WaitFor([&] { return pageCursor(engine) != GDK_BOTTOM_RIGHT_CORNER; }));
    tests::MovePointer(cornerX, cornerY);
    tests::SetButton(1, true);
    std::this_thread::sleep_for(300ms);
    glide(cornerX, cornerY, cornerX + 60, cornerY + 40);
    std::this_thread::sleep_for(300ms);
    tests::SetButton(1, false);
    const std::pair<int, int> grown{size.first + 60, size.second + 40};
    EXPECT_TRUE(settles([&] { return w.Size() == grown; })) << w.Size().first << "x" << w.Size().second;
    EXPECT_EQ(w.Position(), moved);
    const onDisplay resized = displayed(engine.Page());
    EXPECT_EQ(std::make_pair(resized.width, resized.height), grown);
    // The edge was the window's, not the page's: the press did not start a drag.
    EXPECT_EQ(drags(), 1);
  });
}

TEST_F(EngineFrameless, TheFrameGoesAndComesBackAtRunTimeAndTheTitleStays) {
  runShown({.Title = "Notes", .Width = 480, .Height = 360}, [](EngineApp& engine, Window& w, auto size) {
    const unsigned long xid = displayed(engine.Page()).xid;
    ASSERT_TRUE(Driver::WaitFor([&] { return framed(readProperties(xid)); }));
    EXPECT_EQ(readProperties(xid).name, "Notes");
    const std::pair<int, int> at = w.Position();
    const onDisplay withFrame = displayed(engine.Page());

    // Without the frame the content fills the window where the title bar was; the window stays in place.
    w.SetFrameless(true);
    EXPECT_TRUE(Driver::WaitFor([&] { return frameless(readProperties(xid)); }));
    EXPECT_TRUE(settles([&] {
      const onDisplay d = displayed(engine.Page());
      return d.height == size.second && d.y < withFrame.y && d.x == withFrame.x;
    })) << displayed(engine.Page()).height;
    EXPECT_EQ(w.Size(), size);
    EXPECT_EQ(w.Position(), at);
    EXPECT_EQ(readProperties(xid).name, "Notes");

    w.SetFrameless(false);
    EXPECT_TRUE(Driver::WaitFor([&] { return framed(readProperties(xid)); }));
    EXPECT_TRUE(settles([&] {
      const onDisplay d = displayed(engine.Page());
      return d.height == withFrame.height && d.y == withFrame.y && d.x == withFrame.x;
    })) << displayed(engine.Page()).height;
    EXPECT_EQ(w.Size(), size);
    EXPECT_EQ(w.Position(), at);
    EXPECT_EQ(readProperties(xid).name, "Notes");
  });
}

}  // namespace
}  // namespace tolvy::application

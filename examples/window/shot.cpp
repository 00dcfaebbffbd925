// window-shot TITLE FILE [SECONDS]: waits until a window of the display with this title shows more than one
// colour (its page has drawn), saves a picture of it to FILE as PNG and exits 0; exits 1 when no such window
// drew within SECONDS (default 30), 2 on wrong arguments or no display. Windows come and go while it looks
// (the window manager's, the engine's own): one that vanished under a request is passed over, not an error.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::string titleOf(Display* d, ::Window w) {
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  return title;
}

// The first viewable window under w titled title, searched depth-first (a window manager nests clients).
::Window find(Display* d, ::Window w, const std::string& title) {
  XWindowAttributes a;
  if (titleOf(d, w) == title && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
  ::Window root, parent;
  ::Window* children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
  ::Window found = 0;
  for (unsigned int i = 0; i < n && found == 0; ++i) found = find(d, children[i], title);
  if (children != nullptr) XFree(children);
  return found;
}

// Whether the picture holds more than one colour.
bool drawn(GdkPixbuf* p) {
  const int channels = gdk_pixbuf_get_n_channels(p);
  const int stride = gdk_pixbuf_get_rowstride(p);
  const guchar* px = gdk_pixbuf_get_pixels(p);
  for (int y = 0; y < gdk_pixbuf_get_height(p); ++y) {
    for (int x = 0; x < gdk_pixbuf_get_width(p); ++x) {
      if (std::memcmp(px + y * stride + x * channels, px, 3) != 0) return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: window-shot TITLE FILE [SECONDS]\n");
    return 2;
  }
  if (!gdk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "window-shot: no display\n");
    return 2;
  }
  const std::string title = argv[1];
  const std::string file = argv[2];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(argc == 4 ? std::atoi(argv[3]) : 30);
  GdkDisplay* display = gdk_display_get_default();
  Display* xd = gdk_x11_display_get_xdisplay(display);
  while (std::chrono::steady_clock::now() < deadline) {
    // The X errors of a window gone meanwhile (BadWindow, BadMatch) are caught here, not by the default
    // handler that ends the program.
    gdk_x11_display_error_trap_push(display);
    GdkPixbuf* p = nullptr;
    if (::Window w = find(xd, DefaultRootWindow(xd), title)) {
      if (GdkWindow* g = gdk_x11_window_foreign_new_for_display(display, w)) {
        p = gdk_pixbuf_get_from_window(g, 0, 0, gdk_window_get_width(g), gdk_window_get_height(g));
        g_object_unref(g);
      }
    }
    gdk_x11_display_error_trap_pop_ignored(display);
    const bool done = p != nullptr && drawn(p) && gdk_pixbuf_save(p, file.c_str(), "png", nullptr, nullptr);
    if (p != nullptr) g_object_unref(p);
    if (done) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::fprintf(stderr, "window-shot: no window titled \"%s\" drew within the time\n", title.c_str());
  return 1;
}

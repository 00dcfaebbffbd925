// window-shot TITLE FILE [SECONDS [LOG TEXT]]: waits until a window of the display with this title shows
// more than one colour (its page has drawn) and has settled, saves a picture of it to FILE as PNG and exits 0;
// exits 1 when no such window drew within SECONDS (default 30), 2 on wrong arguments or no display. With LOG
// and TEXT the picture waits for TEXT to appear in the file LOG (a line the program prints when it sends the
// page something) and for the window to have drawn anew since. Windows come and go while it looks (the window
// manager's, the engine's own): one that vanished under a request is passed over, not an error.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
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

// Whether two pictures are the same, pixel for pixel.
bool same(GdkPixbuf* a, GdkPixbuf* b) {
  const int height = gdk_pixbuf_get_height(a);
  if (gdk_pixbuf_get_width(a) != gdk_pixbuf_get_width(b) || height != gdk_pixbuf_get_height(b) ||
      gdk_pixbuf_get_n_channels(a) != gdk_pixbuf_get_n_channels(b)) {
    return false;
  }
  const auto row = static_cast<size_t>(gdk_pixbuf_get_width(a)) * gdk_pixbuf_get_n_channels(a);
  for (int y = 0; y < height; ++y) {
    if (std::memcmp(gdk_pixbuf_get_pixels(a) + y * gdk_pixbuf_get_rowstride(a),
                    gdk_pixbuf_get_pixels(b) + y * gdk_pixbuf_get_rowstride(b), row) != 0) {
      return false;
    }
  }
  return true;
}

bool fileHas(const std::string& file, const std::string& text) {
  std::ifstream in(file);
  const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return content.find(text) != std::string::npos;
}

// Holds one picture at a time.
struct Picture {
  GdkPixbuf* p = nullptr;
  Picture() = default;
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  ~Picture() { reset(nullptr); }
  void reset(GdkPixbuf* next) {
    if (p != nullptr) g_object_unref(p);
    p = next;
  }
  void take(Picture& other) {
    reset(other.p);
    other.p = nullptr;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc == 5 || argc > 6) {
    std::fprintf(stderr, "usage: window-shot TITLE FILE [SECONDS [LOG TEXT]]\n");
    return 2;
  }
  if (!gdk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "window-shot: no display\n");
    return 2;
  }
  const std::string title = argv[1];
  const std::string file = argv[2];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(argc >= 4 ? std::atoi(argv[3]) : 30);
  const std::string log = argc == 6 ? argv[4] : "";
  const std::string mark = argc == 6 ? argv[5] : "";
  // The last picture before the mark reached the log, the one just before this one, and when the mark was seen.
  Picture before;
  Picture previous;
  std::chrono::steady_clock::time_point marked{};
  GdkDisplay* display = gdk_display_get_default();
  Display* xd = gdk_x11_display_get_xdisplay(display);
  while (std::chrono::steady_clock::now() < deadline) {
    // The log is read before the window: a picture taken while the mark was still missing was taken before
    // the program sent what the mark announces.
    const bool seen = mark.empty() || fileHas(log, mark);
    if (seen && marked == std::chrono::steady_clock::time_point{}) marked = std::chrono::steady_clock::now();
    // The X errors of a window gone meanwhile (BadWindow, BadMatch) are caught here, not by the default
    // handler that ends the program.
    gdk_x11_display_error_trap_push(display);
    Picture now;
    if (::Window w = find(xd, DefaultRootWindow(xd), title)) {
      if (GdkWindow* g = gdk_x11_window_foreign_new_for_display(display, w)) {
        now.reset(gdk_pixbuf_get_from_window(g, 0, 0, gdk_window_get_width(g), gdk_window_get_height(g)));
        g_object_unref(g);
      }
    }
    gdk_x11_display_error_trap_pop_ignored(display);
    if (now.p == nullptr) {
      previous.reset(nullptr);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    if (!seen) {
      before.take(now);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    // A picture counts once the next one, a moment later, is the same (not one caught halfway through a
    // paint), and, after a mark, once the window has drawn anew since (unless it had already drawn what the
    // mark announces before the mark reached the log: then after 3 s as it is).
    const bool changed = before.p == nullptr || !same(now.p, before.p) ||
                         std::chrono::steady_clock::now() - marked > std::chrono::seconds(3);
    const bool done = previous.p != nullptr && drawn(now.p) && same(now.p, previous.p) &&
                      changed && gdk_pixbuf_save(now.p, file.c_str(), "png", nullptr, nullptr);
    if (done) return 0;
    previous.take(now);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::fprintf(stderr, "window-shot: no window titled \"%s\" drew within the time\n", title.c_str());
  return 1;
}

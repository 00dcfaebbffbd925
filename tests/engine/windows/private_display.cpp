#include "tests/engine/windows/private_display.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tolvy/base/panic.hpp"

namespace tolvy::tests {
namespace {

// Starts argv in a child that the kernel ends when this process ends; fd stays open in it when >= 0.
void spawn(std::vector<std::string> argv, int fd) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) base::Panic("fork failed");
  if (pid != 0) return;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  for (int i = 3; i < 1024; ++i) {
    if (i != fd) ::close(i);
  }
  ::execvp(args[0], args.data());
  ::_exit(127);
}

// The display number Xvfb writes to fd once it accepts clients.
std::string readDisplayNumber(int fd) {
  std::string number;
  pollfd p{fd, POLLIN, 0};
  char c;
  while (::poll(&p, 1, 10000) == 1 && ::read(fd, &c, 1) == 1 && c != '\n') number += c;
  return number;
}

bool windowManagerRuns(Display* d) {
  Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type,
                                        &format, &count, &after, &data) == Success &&
                     count == 1;
  if (data != nullptr) XFree(data);
  return found;
}

}  // namespace

void StartPrivateDisplay(bool withWindowManager) {
  int fds[2];
  if (::pipe(fds) != 0) base::Panic("pipe failed");
  spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, fds[1]);
  ::close(fds[1]);
  const std::string number = readDisplayNumber(fds[0]);
  ::close(fds[0]);
  if (number.empty()) base::Panic("Xvfb did not start");
  ::setenv("DISPLAY", (":" + number).c_str(), 1);
  ::setenv("NO_AT_BRIDGE", "1", 1);
  // What widgets save (the file chooser its last folder) stays in the process: a bare display has no session
  // bus for the desktop's settings store, and writing there fails on every change.
  ::setenv("GSETTINGS_BACKEND", "memory", 1);
  if (!withWindowManager) return;
  spawn({"openbox", "--sm-disable"}, -1);
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) base::Panic("the private display cannot be opened");
  const bool ran = PumpUntil([d] { return windowManagerRuns(d); });
  XCloseDisplay(d);
  if (!ran) base::Panic("the window manager did not start");
}

namespace {

// Waits for a file to exist; false after ten seconds.
bool appears(const std::string& path) {
  for (int i = 0; i < 1000; ++i) {
    if (::access(path.c_str(), F_OK) == 0) return true;
    ::usleep(10000);
  }
  return false;
}

// The X display weston's log names once its X server listens ("xserver listening on display :N"); "" after
// ten seconds.
std::string xwaylandDisplay(const std::string& log) {
  constexpr char kListening[] = "xserver listening on display ";
  for (int i = 0; i < 1000; ++i) {
    if (FILE* f = std::fopen(log.c_str(), "r")) {
      std::string text;
      char buffer[4096];
      for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), f)) > 0;) text.append(buffer, n);
      std::fclose(f);
      if (const size_t at = text.find(kListening); at != std::string::npos) {
        const size_t start = at + sizeof(kListening) - 1;
        const size_t end = text.find_first_of("\r\n", start);
        if (end != std::string::npos) return text.substr(start, end - start);
      }
    }
    ::usleep(10000);
  }
  return "";
}

}  // namespace

void StartPrivateWaylandSession(bool withXWayland) {
  char folder[] = "/tmp/tolvy-wayland.XXXXXX";
  if (::mkdtemp(folder) == nullptr) base::Panic("no runtime folder for the compositor");
  static std::string runtime = folder;
  // The compositor's socket, lock and log go when the process ends.
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(runtime, ignored);
  });
  ::setenv("XDG_RUNTIME_DIR", folder, 1);
  const std::string log = runtime + "/weston.log";
  std::vector<std::string> argv{"weston", "--backend=headless-backend.so", "--socket=tolvy-wayland", "--width=1280",
                                "--height=800", "--idle-time=0", "--log=" + log};
  if (withXWayland) argv.push_back("--xwayland");
  spawn(argv, -1);
  if (!appears(runtime + "/tolvy-wayland")) base::Panic("weston did not start (is it installed?)");
  ::setenv("WAYLAND_DISPLAY", "tolvy-wayland", 1);
  ::unsetenv("DISPLAY");
  if (withXWayland) {
    const std::string display = xwaylandDisplay(log);
    if (display.empty()) base::Panic("weston started no X server (is xwayland installed?)");
    ::setenv("DISPLAY", display.c_str(), 1);
  }
  ::setenv("NO_AT_BRIDGE", "1", 1);
  ::setenv("GSETTINGS_BACKEND", "memory", 1);
}

bool PumpUntil(const std::function<bool()>& cond, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  // A timer wakes the context, so that conditions met by other processes (the X server) are seen too.
  const guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool met = cond();
  while (!met && std::chrono::steady_clock::now() < end) {
    g_main_context_iteration(nullptr, TRUE);
    met = cond();
  }
  g_source_remove(tick);
  return met;
}

void RequestSize(GdkWindow* window, int width, int height) {
  Display* d = gdk_x11_display_get_xdisplay(gdk_window_get_display(window));
  XResizeWindow(d, gdk_x11_window_get_xid(window), width, height);
  XFlush(d);
}

void ClickCloseButton(GdkWindow* window) {
  Display* d = gdk_x11_display_get_xdisplay(gdk_window_get_display(window));
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = gdk_x11_window_get_xid(window);
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
  XFlush(d);
}

void ResizeScreen(int width, int height) {
  Display* d = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  const ::Window root = DefaultRootWindow(d);
  XRRScreenResources* res = XRRGetScreenResources(d, root);
  RROutput output = res->outputs[0];
  // A size the server knows already (its first one, or one set before) has its mode; another gets one.
  RRMode mode = 0;
  for (int i = 0; i < res->nmode && mode == 0; ++i) {
    if (res->modes[i].width == static_cast<unsigned>(width) && res->modes[i].height == static_cast<unsigned>(height)) {
      mode = res->modes[i].id;
    }
  }
  if (mode == 0) {
    std::string name = std::to_string(width) + "x" + std::to_string(height);
    XRRModeInfo info{};
    info.width = static_cast<unsigned>(width);
    info.height = static_cast<unsigned>(height);
    info.name = name.data();
    info.nameLength = static_cast<unsigned>(name.size());
    mode = XRRCreateMode(d, root, &info);
    XRRAddOutputMode(d, output, mode);
  }
  // The monitor must lie within the screen at every step: it is off while the screen changes size, as
  // xrandr does it. About 96 dots an inch.
  XRRSetCrtcConfig(d, res, res->crtcs[0], CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0);
  XRRSetScreenSize(d, root, width, height, width * 254 / 960, height * 254 / 960);
  XRRSetCrtcConfig(d, res, res->crtcs[0], CurrentTime, 0, 0, mode, RR_Rotate_0, &output, 1);
  XRRFreeScreenResources(res);
  XFlush(d);
}

}  // namespace tolvy::tests

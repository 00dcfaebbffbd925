#include "tests/engine/windows/private_display.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tolvy/base/panic.hpp"

namespace tolvy::tests {
namespace {

// Starts argv in a child that the kernel ends when this process ends; fd stays open in it when >= 0.
pid_t spawn(std::vector<std::string> argv, int fd) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) base::Panic("fork failed");
  if (pid != 0) return pid;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  for (int i = 3; i < 1024; ++i) {
    if (i != fd) ::close(i);
  }
  ::execvp(args[0], args.data());
  ::_exit(127);
}

// A line a child writes to fd once it accepts clients (Xvfb its display number, the bus its address).
std::string readLine(int fd) {
  std::string line;
  pollfd p{fd, POLLIN, 0};
  char c;
  while (::poll(&p, 1, 10000) == 1 && ::read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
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

// Starts the X server of argv, which takes "-displayfd FD" to tell its display number, and points DISPLAY at it.
void startServer(std::vector<std::string> argv) {
  int fds[2];
  if (::pipe(fds) != 0) base::Panic("pipe failed");
  const std::string program = argv[0];
  argv.insert(argv.begin() + 1, {"-displayfd", std::to_string(fds[1])});
  spawn(std::move(argv), fds[1]);
  ::close(fds[1]);
  const std::string number = readLine(fds[0]);
  ::close(fds[0]);
  if (number.empty()) base::Panic(program + " did not start");
  ::setenv("DISPLAY", (":" + number).c_str(), 1);
}

// The dummy driver's configuration: a frame buffer room enough for a few monitors side by side, and the
// first output's size. The server asks for no input devices.
constexpr const char* kDummyConfig = R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 131072
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1280x800" 83.50 1280 1352 1480 1680 800 803 809 831
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1280x800"
    Virtual 4096 2048
  EndSubSection
EndSection
)";

// A directory of this process's own, removed when it exits.
std::string privateDirectory() {
  std::string dir = std::string(g_get_tmp_dir()) + "/tolvy-display.XXXXXX";
  if (g_mkdtemp(dir.data()) == nullptr) base::Panic("no temporary directory for the display");
  static std::vector<std::string> made;
  if (made.empty()) {
    std::atexit([] {
      for (const auto& d : made) {
        std::error_code ignored;
        std::filesystem::remove_all(d, ignored);
      }
    });
  }
  made.push_back(dir);
  return dir;
}

void setUpSession(bool withWindowManager) {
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

}  // namespace

void StartPrivateDisplay(bool withWindowManager) {
  startServer({"Xvfb", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
  setUpSession(withWindowManager);
}

void StartMultiMonitorDisplay(bool withWindowManager) {
  const std::string dir = privateDirectory();
  const std::string config = dir + "/xorg.conf";
  if (!g_file_set_contents(config.c_str(), kDummyConfig, -1, nullptr)) base::Panic("cannot write " + config);
  // -configdir: an empty one in place of the machine's configuration snippets; -noreset: the server stays
  // when its last client leaves, as Xvfb does.
  const std::string snippets = dir + "/xorg.conf.d";
  if (g_mkdir(snippets.c_str(), 0700) != 0) base::Panic("cannot make " + snippets);
  startServer({"Xorg", "-config", config, "-configdir", snippets, "-logfile", dir + "/xorg.log", "-quiet",
               "-noreset", "-nolisten", "tcp"});
  setUpSession(withWindowManager);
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
  const std::string runtime = privateDirectory();
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  const std::string log = runtime + "/weston.log";
  std::vector<std::string> argv{"weston", "--backend=headless-backend.so", "--socket=tolvy-wayland", "--width=1280",
                                "--height=800", "--idle-time=0", "--log=" + log};
  if (withXWayland) argv.push_back("--xwayland");
  static pid_t weston;
  weston = spawn(argv, -1);
  // The compositor ends with the process, taking its sockets and its X server's lock with it, before its
  // folder goes (exit handlers run last first).
  std::atexit([] {
    ::kill(weston, SIGTERM);
    ::waitpid(weston, nullptr, 0);
  });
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

void StartPrivateSessionBus() {
  int fds[2];
  if (::pipe(fds) != 0) base::Panic("pipe failed");
  // A bus that starts none of the machine's services: what a test does not play is not there.
  const std::string config = std::string(g_get_tmp_dir()) + "/tolvy-test-bus-" + std::to_string(::getpid()) + ".conf";
  const char kConfig[] =
      "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
      "<policy context='default'><allow send_destination='*' eavesdrop='true'/><allow eavesdrop='true'/>"
      "<allow own='*'/></policy></busconfig>";
  if (!g_file_set_contents(config.c_str(), kConfig, -1, nullptr)) base::Panic("the bus configuration cannot be written");
  spawn({"dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=" + std::to_string(fds[1])}, fds[1]);
  ::close(fds[1]);
  const std::string address = readLine(fds[0]);
  ::close(fds[0]);
  ::unlink(config.c_str());
  if (address.empty()) base::Panic("dbus-daemon did not start");
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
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

void ResizeScreen(int width, int height) { PlaceMonitors({{0, 0, 0, width, height}}); }

namespace {

// A mode of this size for output, made when the server has none.
RRMode modeFor(Display* d, XRRScreenResources* res, RROutput output, int width, int height) {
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
    mode = XRRCreateMode(d, DefaultRootWindow(d), &info);
  }
  // An output takes only the modes it lists.
  XRROutputInfo* o = XRRGetOutputInfo(d, res, output);
  bool listed = false;
  for (int i = 0; i < o->nmode && !listed; ++i) listed = o->modes[i] == mode;
  XRRFreeOutputInfo(o);
  if (!listed) XRRAddOutputMode(d, output, mode);
  return mode;
}

}  // namespace

void PlaceMonitors(const std::vector<Monitor>& monitors) {
  Display* d = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  const ::Window root = DefaultRootWindow(d);
  // Each output gets a mode of its size first: the resources read afterwards carry them.
  XRRScreenResources* res = XRRGetScreenResources(d, root);
  std::vector<RRMode> modes;
  for (const Monitor& m : monitors) modes.push_back(modeFor(d, res, res->outputs[m.output], m.width, m.height));
  XRRFreeScreenResources(res);
  res = XRRGetScreenResources(d, root);
  const auto crtcOf = [&](int output) {
    XRROutputInfo* o = XRRGetOutputInfo(d, res, res->outputs[output]);
    const RRCrtc crtc = o->crtc != None ? o->crtc : o->ncrtc > 0 ? o->crtcs[0] : None;
    XRRFreeOutputInfo(o);
    return crtc;
  };
  const auto set = [&](RRCrtc crtc, int x, int y, RRMode mode, RROutput* output) {
    const Status s = XRRSetCrtcConfig(d, res, crtc, CurrentTime, x, y, mode, RR_Rotate_0, output, output ? 1 : 0);
    if (s != RRSetConfigSuccess) base::Panic("the display refused a monitor's place: " + std::to_string(s));
  };
  // Every monitor must lie within the screen at every step: those that move or go are off first, then the
  // screen takes the new size, then the monitors come on at their places.
  for (int i = 0; i < res->noutput; ++i) {
    XRROutputInfo* o = XRRGetOutputInfo(d, res, res->outputs[i]);
    if (o->crtc != None) {
      XRRCrtcInfo* c = XRRGetCrtcInfo(d, res, o->crtc);
      const auto m = std::find_if(monitors.begin(), monitors.end(), [i](const Monitor& m) { return m.output == i; });
      const bool stays = m != monitors.end() && c->x == m->x && c->y == m->y &&
                         static_cast<int>(c->width) == m->width && static_cast<int>(c->height) == m->height;
      if (!stays) set(o->crtc, 0, 0, None, nullptr);
      XRRFreeCrtcInfo(c);
    }
    XRRFreeOutputInfo(o);
  }
  int width = 0, height = 0;
  for (const Monitor& m : monitors) {
    width = std::max(width, m.x + m.width);
    height = std::max(height, m.y + m.height);
  }
  // About 96 dots an inch.
  XRRSetScreenSize(d, root, width, height, width * 254 / 960, height * 254 / 960);
  for (size_t i = 0; i < monitors.size(); ++i) {
    const Monitor& m = monitors[i];
    RROutput output = res->outputs[m.output];
    set(crtcOf(m.output), m.x, m.y, modes[i], &output);
  }
  if (!monitors.empty()) XRRSetOutputPrimary(d, root, res->outputs[monitors.front().output]);
  XRRFreeScreenResources(res);
  // The server tells its clients of an output's new connection state once it has probed the outputs, as on
  // a monitor's plugging in: without this an output turned on here would still count as unplugged.
  XRRFreeScreenResources(XRRGetScreenResources(d, root));
  XFlush(d);
}

}  // namespace tolvy::tests

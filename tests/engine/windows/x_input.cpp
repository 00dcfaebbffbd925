/*
 * Fakes key, button and pointer events through the X server's test extension, so they reach
 * windows as real input would. Each public function opens its own connection, which panics when
 * there is no display or no XTest, and calls XSync before closing so the server has processed the
 * fake events by the time the function returns. PressKeys splits a chord on '+', holds every part
 * but the last as a modifier, taps the last key, then releases the modifiers in reverse order.
 * TypeText holds Shift only around characters that sit on a key's shifted level. GlidePointer is a
 * series of MovePointer calls, one connection per step.
 */
#include "tests/engine/windows/x_input.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <memory>
#include <thread>
#include <vector>

#include "tolvy/base/panic.hpp"

namespace tolvy::tests {
namespace {

// A client of its own for each gesture, as another program's input is.
struct connection {
  // Opened before the constructor body runs, so the null check there covers a failed open.
  Display* d = XOpenDisplay(nullptr);
  connection() {
    int event, error, major, minor;
    if (d == nullptr || !XTestQueryExtension(d, &event, &error, &major, &minor)) base::Panic("no XTest on the display");
  }
  ~connection() {
    // Waits until the server has handled every queued fake event, so none is lost when the display
    // closes.
    XSync(d, False);
    XCloseDisplay(d);
  }
  void key(KeySym sym, bool down) {
    const KeyCode code = XKeysymToKeycode(d, sym);
    // Keycode 0 means no key on the current keyboard map produces the symbol.
    if (code == 0) base::Panic("no key for the symbol");
    XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
  }
  // Whether typing sym needs Shift on the display's keyboard.
  bool shifted(KeySym sym) {
    const KeyCode code = XKeysymToKeycode(d, sym);
    // True only when the key's unshifted level is another symbol and its shifted level is sym: if
    // 'a' and 'A' share a key, typing 'A' needs Shift and typing 'a' does not.
    return code != 0 && XkbKeycodeToKeysym(d, code, 0, 0) != sym && XkbKeycodeToKeysym(d, code, 0, 1) == sym;
  }
};

KeySym modifierSym(const std::string& name) {
  if (name == "ctrl") return XK_Control_L;
  if (name == "shift") return XK_Shift_L;
  if (name == "alt") return XK_Alt_L;
  if (name == "super") return XK_Super_L;
  return NoSymbol;
}

}  // namespace

void PressKeys(const std::string& chord) {
  std::vector<std::string> parts;
  size_t start = 0;
  // "ctrl+shift+k" splits into "ctrl", "shift" and "k"; a chord without '+' gives one part, the
  // key alone.
  for (size_t plus; (plus = chord.find('+', start)) != std::string::npos; start = plus + 1) {
    parts.push_back(chord.substr(start, plus - start));
  }
  parts.push_back(chord.substr(start));
  connection c;
  std::vector<KeySym> held;
  // Every part but the last must name a modifier; the i + 1 test keeps a one-part chord from
  // holding any.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const KeySym m = modifierSym(parts[i]);
    if (m == NoSymbol) base::Panic("unknown modifier " + parts[i]);
    c.key(m, true);
    held.push_back(m);
  }
  const KeySym sym = XStringToKeysym(parts.back().c_str());
  if (sym == NoSymbol) base::Panic("unknown key " + parts.back());
  c.key(sym, true);
  c.key(sym, false);
  for (auto it = held.rbegin(); it != held.rend(); ++it) c.key(*it, false);
}

void TypeText(const std::string& text) {
  connection c;
  for (unsigned char ch : text) {
    // Printable ASCII characters are their own key symbols.
    const KeySym sym = ch;
    const bool shift = c.shifted(sym);
    if (shift) c.key(XK_Shift_L, true);
    c.key(sym, true);
    c.key(sym, false);
    if (shift) c.key(XK_Shift_L, false);
  }
}

void ClickAt(int rootX, int rootY, int button) {
  connection c;
  // Screen -1 places the pointer on the current screen, at root coordinates.
  XTestFakeMotionEvent(c.d, -1, rootX, rootY, CurrentTime);
  XTestFakeButtonEvent(c.d, static_cast<unsigned>(button), True, CurrentTime);
  XTestFakeButtonEvent(c.d, static_cast<unsigned>(button), False, CurrentTime);
}

void MovePointer(int rootX, int rootY) {
  connection c;
  XTestFakeMotionEvent(c.d, -1, rootX, rootY, CurrentTime);
}

void SetButton(int button, bool down) {
  connection c;
  XTestFakeButtonEvent(c.d, static_cast<unsigned>(button), down ? True : False, CurrentTime);
}

void GlidePointer(int fromX, int fromY, int toX, int toY, int steps, std::chrono::milliseconds pause) {
  for (int i = 1; i <= steps; ++i) {
    // Integer steps end exactly on the target: from 0 to 10 in 4 steps the pointer visits 2, 5, 7
    // and 10. When steps is zero or less, the pointer does not move.
    MovePointer(fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
    std::this_thread::sleep_for(pause);
  }
}

}  // namespace tolvy::tests

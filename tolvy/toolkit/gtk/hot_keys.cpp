#include "tolvy/toolkit/gtk/hot_keys.hpp"

#include <array>
#include <cstdio>
#include <map>
#include <utility>

#include "tolvy/toolkit/gtk/keys.hpp"

// Xlib's macros (Above, Below, None, ...) come after every header of ours.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace tolvy::toolkit {
namespace {

// The native hot-key modifier masks, and the platform's modifier each stands for.
constexpr std::pair<uint32_t, uint64_t> kHotKeyModifiers[] = {
    {0x100, kEventModifierFlagCommand},
    {0x200, kEventModifierFlagShift},
    {0x800, kEventModifierFlagOption},
    {0x1000, kEventModifierFlagControl},
};

// Key grabs on an X display's root window. A grab names the exact modifier state, so each combination is
// grabbed once for every state of the lock keys (Caps Lock, Num Lock) that does not change what is meant.
class x11Grabs final : public HotKeyGrabs {
 public:
  explicit x11Grabs(GdkDisplay* display) : display_(display) {
    gdk_window_add_filter(nullptr, &x11Grabs::filter, this);
  }
  ~x11Grabs() override { gdk_window_remove_filter(nullptr, &x11Grabs::filter, this); }

  OSStatus Grab(uint32_t keyCode, uint32_t modifiers, std::function<void()> pressed) override {
    std::optional<grab> g = resolve(keyCode, modifiers);
    if (!g) return eventHotKeyInvalidErr;
    Display* x = GDK_DISPLAY_XDISPLAY(display_);
    // Another client's grab of the same key answers BadAccess, which must not reach the default handler
    // (that ends the process); a refused variant undoes the others.
    gdk_x11_display_error_trap_push(display_);
    for (unsigned locks : lockVariants()) {
      XGrabKey(x, g->keycode, g->mask | locks, DefaultRootWindow(x), False, GrabModeAsync, GrabModeAsync);
    }
    XSync(x, False);
    if (gdk_x11_display_error_trap_pop(display_) != 0) {
      ungrab(*g);
      return eventHotKeyExistsErr;
    }
    grabs_[{g->keycode, g->mask}] = std::move(pressed);
    return noErr;
  }

  void Ungrab(uint32_t keyCode, uint32_t modifiers) override {
    std::optional<grab> g = resolve(keyCode, modifiers);
    if (!g || grabs_.erase({g->keycode, g->mask}) == 0) return;
    ungrab(*g);
  }

 private:
  struct grab {
    KeyCode keycode = 0;
    unsigned mask = 0;
  };

  // The display's key and real modifier mask of a native combination; none when the display has no such key
  // or the combination holds a modifier this desktop does not have.
  std::optional<grab> resolve(uint32_t keyCode, uint32_t modifiers) const {
    uint64_t flags = 0;
    for (const auto& [native, flag] : kHotKeyModifiers) {
      if (modifiers & native) {
        flags |= flag;
        modifiers &= ~native;
      }
    }
    if (modifiers != 0 || keyCode > 0xffff) return std::nullopt;
    std::optional<guint> keyval = KeyvalOf(static_cast<uint16_t>(keyCode));
    if (!keyval) return std::nullopt;
    Display* x = GDK_DISPLAY_XDISPLAY(display_);
    const KeyCode keycode = XKeysymToKeycode(x, *keyval);
    if (keycode == 0) return std::nullopt;
    // Super is a virtual modifier in GDK's mask; the grab needs the real one it sits on.
    guint state = ModifierMaskOf(flags);
    gdk_keymap_map_virtual_modifiers(gdk_keymap_get_for_display(display_), reinterpret_cast<GdkModifierType*>(&state));
    return grab{keycode, state & (ShiftMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask)};
  }

  std::array<unsigned, 4> lockVariants() const {
    const unsigned numLock = XkbKeysymToModifiers(GDK_DISPLAY_XDISPLAY(display_), XK_Num_Lock);
    return {0, LockMask, numLock, LockMask | numLock};
  }

  void ungrab(const grab& g) {
    Display* x = GDK_DISPLAY_XDISPLAY(display_);
    gdk_x11_display_error_trap_push(display_);
    for (unsigned locks : lockVariants()) XUngrabKey(x, g.keycode, g.mask | locks, DefaultRootWindow(x));
    gdk_x11_display_error_trap_pop_ignored(display_);
  }

  static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* self = static_cast<x11Grabs*>(data);
    const auto* e = static_cast<XEvent*>(native);
    if (e->type != KeyPress) return GDK_FILTER_CONTINUE;
    Display* x = GDK_DISPLAY_XDISPLAY(self->display_);
    if (e->xkey.window != DefaultRootWindow(x)) return GDK_FILTER_CONTINUE;
    const unsigned locks = LockMask | XkbKeysymToModifiers(x, XK_Num_Lock);
    auto it = self->grabs_.find({static_cast<KeyCode>(e->xkey.keycode), e->xkey.state & ~locks & 0xff});
    if (it == self->grabs_.end()) return GDK_FILTER_CONTINUE;
    // A copy: the handler may unregister this very key.
    std::function<void()> pressed = it->second;
    pressed();
    return GDK_FILTER_REMOVE;
  }

  GdkDisplay* display_;
  std::map<std::pair<KeyCode, unsigned>, std::function<void()>> grabs_;
};

// A display that gives no client the keys of the whole desktop (a Wayland session, natively or through
// XWayland, whose grabs see keys only while one of its own windows has the focus): every grab is refused.
class noGrabs final : public HotKeyGrabs {
 public:
  OSStatus Grab(uint32_t, uint32_t, std::function<void()>) override {
    if (!warned_) {
      std::fprintf(stderr, "tolvy: a Wayland session gives no application global hot keys; registering one fails\n");
      warned_ = true;
    }
    return eventHotKeyInvalidErr;
  }
  void Ungrab(uint32_t, uint32_t) override {}

 private:
  bool warned_ = false;
};

// XWayland names its outputs XWAYLAND0, XWAYLAND1, ...; GDK takes an output's name for its monitor's model.
bool isXWayland(GdkDisplay* display) {
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    const char* model = gdk_monitor_get_model(gdk_display_get_monitor(display, i));
    if (model != nullptr && g_str_has_prefix(model, "XWAYLAND")) return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<HotKeyGrabs> MakeGtkHotKeyGrabs() {
  GdkDisplay* display = gdk_display_get_default();
  if (display != nullptr && GDK_IS_X11_DISPLAY(display) && !isXWayland(display)) {
    return std::make_unique<x11Grabs>(display);
  }
  return std::make_unique<noGrabs>();
}

}  // namespace tolvy::toolkit

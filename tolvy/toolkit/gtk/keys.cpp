/*
 * Translates between GDK key events and the platform's key codes, modifier flags and
 * key-equivalent characters, using fixed tables. Each event is first reduced to its unmodified,
 * lowercased keyval. KeyPressOf then turns that keyval into a key-equivalent character and
 * KeyEventOf into a hardware code. KeyvalOfKeyEquivalent and KeyvalOf go the other way, so menus
 * and hot keys name keys the same way the events do.
 */
#include "tolvy/toolkit/gtk/keys.hpp"

#include <algorithm>
#include <iterator>

namespace tolvy::toolkit {
namespace {

// The hardware codes of the system's keyboard, by the key's unshifted symbol.
struct keyCode {
  guint keyval;
  uint16_t code;
};
// Searched linearly in both directions. A code with no entry, such as 10 or 52, has no keyval, and
// Return (36) and keypad Enter (76) stay distinct keys.
constexpr keyCode kKeyCodes[] = {
    {GDK_KEY_a, 0},          {GDK_KEY_s, 1},          {GDK_KEY_d, 2},          {GDK_KEY_f, 3},
    {GDK_KEY_h, 4},          {GDK_KEY_g, 5},          {GDK_KEY_z, 6},          {GDK_KEY_x, 7},
    {GDK_KEY_c, 8},          {GDK_KEY_v, 9},          {GDK_KEY_b, 11},         {GDK_KEY_q, 12},
    {GDK_KEY_w, 13},         {GDK_KEY_e, 14},         {GDK_KEY_r, 15},         {GDK_KEY_y, 16},
    {GDK_KEY_t, 17},         {GDK_KEY_1, 18},         {GDK_KEY_2, 19},         {GDK_KEY_3, 20},
    {GDK_KEY_4, 21},         {GDK_KEY_6, 22},         {GDK_KEY_5, 23},         {GDK_KEY_equal, 24},
    {GDK_KEY_9, 25},         {GDK_KEY_7, 26},         {GDK_KEY_minus, 27},     {GDK_KEY_8, 28},
    {GDK_KEY_0, 29},         {GDK_KEY_bracketright, 30}, {GDK_KEY_o, 31},      {GDK_KEY_u, 32},
    {GDK_KEY_bracketleft, 33}, {GDK_KEY_i, 34},       {GDK_KEY_p, 35},         {GDK_KEY_Return, 36},
    {GDK_KEY_l, 37},         {GDK_KEY_j, 38},         {GDK_KEY_apostrophe, 39}, {GDK_KEY_k, 40},
    {GDK_KEY_semicolon, 41}, {GDK_KEY_backslash, 42}, {GDK_KEY_comma, 43},     {GDK_KEY_slash, 44},
    {GDK_KEY_n, 45},         {GDK_KEY_m, 46},         {GDK_KEY_period, 47},    {GDK_KEY_Tab, 48},
    {GDK_KEY_space, 49},     {GDK_KEY_grave, 50},     {GDK_KEY_BackSpace, 51}, {GDK_KEY_Escape, 53},
    {GDK_KEY_F5, 96},        {GDK_KEY_F6, 97},        {GDK_KEY_F7, 98},        {GDK_KEY_F3, 99},
    {GDK_KEY_F8, 100},       {GDK_KEY_F9, 101},       {GDK_KEY_F11, 103},      {GDK_KEY_F10, 109},
    {GDK_KEY_F12, 111},      {GDK_KEY_Home, 115},     {GDK_KEY_Page_Up, 116},  {GDK_KEY_Delete, 117},
    {GDK_KEY_F4, 118},       {GDK_KEY_End, 119},      {GDK_KEY_F2, 120},       {GDK_KEY_Page_Down, 121},
    {GDK_KEY_F1, 122},       {GDK_KEY_Left, 123},     {GDK_KEY_Right, 124},    {GDK_KEY_Down, 125},
    {GDK_KEY_Up, 126},       {GDK_KEY_KP_Enter, 76},
};

// Keys that type no character of their own, by the character the platform's key equivalents name them with.
struct namedKey {
  guint keyval;
  char32_t character;
};
// Return and keypad Enter share 0x0D, so a lookup by character finds Return first.
constexpr namedKey kNamedKeys[] = {
    {GDK_KEY_BackSpace, 0x08}, {GDK_KEY_Tab, 0x09},        {GDK_KEY_Return, 0x0D},    {GDK_KEY_KP_Enter, 0x0D},
    {GDK_KEY_Escape, 0x1B},    {GDK_KEY_space, 0x20},      {GDK_KEY_Delete, 0x7F},    {GDK_KEY_Up, 0xF700},
    {GDK_KEY_Down, 0xF701},    {GDK_KEY_Left, 0xF702},     {GDK_KEY_Right, 0xF703},   {GDK_KEY_Home, 0x2196},
    {GDK_KEY_End, 0x2198},     {GDK_KEY_Page_Up, 0x21DE},  {GDK_KEY_Page_Down, 0x21DF}, {GDK_KEY_Num_Lock, 0xF739},
};
// F1 to F35 follow one another in both.
constexpr char32_t kFunctionKey1 = 0xF704;
constexpr int kFunctionKeys = 35;

struct modifier {
  uint64_t flag;
  GdkModifierType mask;
};
// Super is read as GDK's virtual modifier, which GDK adds to every key event's state beside the real one.
constexpr modifier kModifiers[] = {
    {kEventModifierFlagCommand, GDK_CONTROL_MASK},
    {kEventModifierFlagControl, GDK_SUPER_MASK},
    {kEventModifierFlagOption, GDK_MOD1_MASK},
    {kEventModifierFlagShift, GDK_SHIFT_MASK},
};

}  // namespace

uint64_t ModifierFlagsOf(guint state) {
  uint64_t flags = 0;
  // Command is read from Control and Control from Super, so Ctrl+C here is the platform's
  // Command-C. Several flags may come from one state.
  for (const modifier& m : kModifiers) {
    if (state & m.mask) flags |= m.flag;
  }
  return flags;
}

// The inverse of ModifierFlagsOf. Flags with no entry in the table are dropped.
GdkModifierType ModifierMaskOf(uint64_t flags) {
  guint mask = 0;
  for (const modifier& m : kModifiers) {
    if (flags & m.flag) mask |= m.mask;
  }
  return static_cast<GdkModifierType>(mask);
}

std::optional<guint> KeyvalOf(uint16_t code) {
  const auto* found =
      std::find_if(std::begin(kKeyCodes), std::end(kKeyCodes), [code](const keyCode& k) { return k.code == code; });
  if (found == std::end(kKeyCodes)) return std::nullopt;
  return found->keyval;
}

namespace {

// The key's own symbol, whatever the modifiers made of it ("!" is the key "1"), in the first layout, so that
// Ctrl+C is the same key in every layout.
guint unmodifiedKeyval(const GdkEventKey& e) {
  guint base = e.keyval;
  // The state and group are both 0, so Shift and the layout leave no mark. If translation fails,
  // base keeps the event's own keyval.
  gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(gdk_display_get_default()), e.hardware_keycode,
                                      static_cast<GdkModifierType>(0), 0, &base, nullptr, nullptr, nullptr);
  // Lowercasing makes Caps Lock's "A" the key a.
  return gdk_keyval_to_lower(base);
}

}  // namespace

guint KeyvalOfKeyEquivalent(char32_t c) {
  // Function keys come by offset: 0xF70B is 7 past 0xF704, so it gives GDK_KEY_F1 + 7, which is
  // F8.
  if (c >= kFunctionKey1 && c < kFunctionKey1 + kFunctionKeys) return GDK_KEY_F1 + (c - kFunctionKey1);
  for (const namedKey& k : kNamedKeys) {
    if (k.character == c) return k.keyval;
  }
  // Any other character is lowercased, so 'C' and 'c' name the same key.
  return gdk_keyval_to_lower(gdk_unicode_to_keyval(c));
}

std::optional<KeyPress> KeyPressOf(const GdkEventKey& e) {
  const guint base = unmodifiedKeyval(e);
  KeyPress press{.ModifierFlags = ModifierFlagsOf(e.state)};
  if (base >= GDK_KEY_F1 && base < GDK_KEY_F1 + kFunctionKeys) {
    press.Characters.push_back(kFunctionKey1 + (base - GDK_KEY_F1));
    return press;
  }
  for (const namedKey& k : kNamedKeys) {
    if (k.keyval == base) {
      press.Characters.push_back(k.character);
      return press;
    }
  }
  const gunichar c = gdk_keyval_to_unicode(base);
  // gdk_keyval_to_unicode gives 0 for a keyval with no character. That, like any other control
  // character, yields no press.
  if (c < 0x20 || c == 0x7f) return std::nullopt;
  press.Characters.push_back(c);
  return press;
}

std::optional<KeyEvent> KeyEventOf(const GdkEventKey& e) {
  // The code follows the key, not what the modifiers made of it.
  const guint base = unmodifiedKeyval(e);
  const auto* found = std::find_if(std::begin(kKeyCodes), std::end(kKeyCodes),
                                   [base](const keyCode& k) { return k.keyval == base; });
  // A key outside the code table, such as Num Lock, gives no event.
  if (found == std::end(kKeyCodes)) return std::nullopt;
  KeyEvent event{.KeyCode = found->code};
  // The characters follow the modified keyval, so Shift+1 types "!" while the code stays 18.
  const gunichar c = gdk_keyval_to_unicode(e.keyval);
  if (c >= 0x20 && c != 0x7f) {
    char utf8[6];
    event.Characters.assign(utf8, static_cast<size_t>(g_unichar_to_utf8(c, utf8)));
  }
  event.ModifierFlags = ModifierFlagsOf(e.state);
  return event;
}

}  // namespace tolvy::toolkit

// Keys on the GTK face, in one place: the system's key codes by GDK key symbol, and which modifier of this
// desktop stands for which of the platform's. The platform's Command key is Ctrl here (Ctrl+S saves, as
// Command-S does there) and its Control key is Super; Alt is its Option key. Key events, accelerators and
// hot keys all go through this table.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>
#include <optional>

#include "tolvy/toolkit/menu.hpp"
#include "tolvy/toolkit/window.hpp"

namespace tolvy::toolkit {

// The platform's modifier flags (kEventModifierFlag...) that a GDK modifier state holds.
uint64_t ModifierFlagsOf(guint state);

// The GDK modifier mask that stands for the platform's modifier flags (Super as GDK's virtual modifier).
GdkModifierType ModifierMaskOf(uint64_t flags);

// The GDK key symbol of the system's key code; none for a key the table does not have.
std::optional<guint> KeyvalOf(uint16_t code);

// The GDK key symbol of a key equivalent's character (the platform's private characters for the arrows and
// function keys included), for the accelerator shown beside a menu item.
guint KeyvalOfKeyEquivalent(char32_t c);

// The key press as key equivalents are matched against it: the key's character without the modifiers (a
// letter in lower case), in the platform's characters for keys that type none; none for a key that has no
// such character.
std::optional<KeyPress> KeyPressOf(const GdkEventKey& e);

// The key event as the system delivers it; none for a key the system's keyboard does not have.
std::optional<KeyEvent> KeyEventOf(const GdkEventKey& e);

}  // namespace tolvy::toolkit

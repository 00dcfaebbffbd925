// The native side of global shortcuts: system-wide hot keys on the application's event target under the
// signature "TVgs". A pressed hot key is reported to globalShortcutCallback by its ID on the main thread.
// Main thread only.
#pragma once

#include <cstdint>

namespace tolvy::application {

// The entry point native code calls with the ID of a pressed hot key (global_shortcuts_darwin.cpp).
void globalShortcutCallback(int32_t id);

namespace native {

// An opaque native hot-key reference.
using hotKeyRef = void*;

// Registers keyCode with modifiers under id; installs the hot-key handler the first time. Returns the
// native status, 0 on success, with the reference in *ref.
int32_t registerHotKey(uint32_t keyCode, uint32_t modifiers, int32_t id, hotKeyRef* ref);
// 0 for a null reference, otherwise the native status of the unregistration.
int32_t unregisterHotKey(hotKeyRef ref);

}  // namespace native
}  // namespace tolvy::application

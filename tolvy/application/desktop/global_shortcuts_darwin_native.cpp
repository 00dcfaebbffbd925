/*
 * Installs one hot-key event handler on the application event target at the first registration,
 * and registers and unregisters hot keys under a fixed signature. Presses whose signature matches
 * are forwarded by ID to globalShortcutCallback.
 */
#include "tolvy/application/desktop/global_shortcuts_darwin_native.hpp"

#include "tolvy/toolkit/hot_keys.hpp"

namespace tolvy::application::native {
namespace {

constexpr uint32_t kSignature = toolkit::FourCharCode("TVgs");

// Installed once per process, at the first registration.
toolkit::EventHandlerRef gHotKeyHandler = nullptr;

// Returns noErr in every case, whether or not the parameter could be read or the key was ours.
toolkit::OSStatus hotKeyHandlerProc(toolkit::EventHandlerCallRef, toolkit::EventRef event, void*) {
  toolkit::EventHotKeyID hotKeyID;
  toolkit::OSStatus status =
      toolkit::GetEventParameter(event, toolkit::kEventParamDirectObject, toolkit::typeEventHotKeyID, nullptr,
                                 sizeof hotKeyID, nullptr, &hotKeyID);
  // Another part of the process may register hot keys of its own under another signature.
  if (status == toolkit::noErr && hotKeyID.signature == kSignature) {
    globalShortcutCallback(static_cast<int32_t>(hotKeyID.id));
  }
  return toolkit::noErr;
}

}  // namespace

int32_t registerHotKey(uint32_t keyCode, uint32_t modifiers, int32_t id, hotKeyRef* ref) {
  // A failed install returns its status and registers nothing.
  if (gHotKeyHandler == nullptr) {
    const toolkit::EventTypeSpec type{.eventClass = toolkit::kEventClassKeyboard,
                                      .eventKind = toolkit::kEventHotKeyPressed};
    toolkit::OSStatus status = toolkit::InstallEventHandler(toolkit::GetApplicationEventTarget(), hotKeyHandlerProc,
                                                            1, &type, nullptr, &gHotKeyHandler);
    if (status != toolkit::noErr) return status;
  }
  toolkit::EventHotKeyRef hotKey = nullptr;
  toolkit::OSStatus status = toolkit::RegisterEventHotKey(
      keyCode, modifiers, toolkit::EventHotKeyID{.signature = kSignature, .id = static_cast<uint32_t>(id)},
      toolkit::GetApplicationEventTarget(), 0, &hotKey);
  // *ref is written only on success, so the caller's null stays on failure.
  if (status == toolkit::noErr) *ref = hotKey;
  return status;
}

int32_t unregisterHotKey(hotKeyRef ref) {
  // A null reference means there is nothing to release.
  if (ref == nullptr) return 0;
  return toolkit::UnregisterEventHotKey(static_cast<toolkit::EventHotKeyRef>(ref));
}

}  // namespace tolvy::application::native

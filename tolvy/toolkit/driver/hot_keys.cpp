/*
 * Forwards each Driver hot-key call to the HotKeyDesktop function of the same name, passing
 * arguments and results through unchanged; nothing is kept here, so any state or call order is
 * whatever HotKeyDesktop keeps.
 */
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::toolkit {

bool Driver::PressHotKey(uint32_t keyCode, uint32_t modifiers) { return HotKeyDesktop::PressHotKey(keyCode, modifiers); }

void Driver::HoldHotKeyElsewhere(uint32_t keyCode, uint32_t modifiers) {
  HotKeyDesktop::HoldHotKeyElsewhere(keyCode, modifiers);
}

void Driver::SetNextHotKeyStatus(OSStatus status) { HotKeyDesktop::SetNextHotKeyStatus(status); }

void Driver::PostHotKeyEvent(uint32_t signature, uint32_t id) { HotKeyDesktop::PostHotKeyEvent(signature, id); }

std::vector<RegisteredHotKey> Driver::RegisteredHotKeys() { return HotKeyDesktop::RegisteredHotKeys(); }

std::vector<std::vector<EventTypeSpec>> Driver::ApplicationEventHandlers() {
  return HotKeyDesktop::ApplicationEventHandlers();
}

}  // namespace tolvy::toolkit

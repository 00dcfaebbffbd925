// Key presses from the native window to the bindings: the record on the window-key-event queue, the
// native entry that queues it, and the canonicalising of option tables.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "tolvy/application/app/options.hpp"

namespace tolvy::application {

// The record on the window-key-event queue.
struct windowKeyEvent {
  uint64_t windowId = 0;
  std::string acceleratorString;  // as the native window built it
};

// The table keyed by canonical accelerator texts; invalid entries are reported ("invalid keybinding: %w")
// and skipped. Two ways of writing one combination collapse into one entry.
std::map<std::string, KeyBindingCallback> processKeyBindingOptions(
    const std::map<std::string, KeyBindingCallback>& bindings);

// The native window's entry for a key press, on the main thread: queues the press, waiting while the
// queue is full.
void processWindowKeyDownEvent(uint32_t windowID, const std::string& acceleratorText);

}  // namespace tolvy::application

// Which platform window events a window re-raises as common window events, per platform.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "tolvy/events/events.hpp"

namespace tolvy::events {

// Platform window event -> common window event.
using WindowEventMapping = std::map<WindowEventType, WindowEventType>;

// The mapping a window uses unless its options give their own, keyed by platform name ("darwin",
// "windows", "linux"). Built on first use and never changed or destroyed afterwards.
const std::map<std::string, WindowEventMapping, std::less<>>& defaultWindowEventMapping();

}  // namespace tolvy::events

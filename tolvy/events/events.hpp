// Identifiers of the application and window events of every platform, grouped as the native layers
// raise them: events::Common::ThemeChanged, events::Mac::ApplicationDidChangeTheme, ...
#pragma once

namespace tolvy::events {

// Two distinct types so that a window event cannot be registered where an application event is expected;
// both share one number space. Convert a native number with ApplicationEventType{id}.
enum class ApplicationEventType : unsigned {};
enum class WindowEventType : unsigned {};

// Events every platform maps its own onto (page prefix "common").
struct Common {
#define TOLVY_COMMON_EVENT(kind, name, id) static constexpr kind##EventType name{id};
#include "tolvy/events/event_list.inc"
};

// Page prefix "mac".
struct Mac {
#define TOLVY_MAC_EVENT(kind, name, id) static constexpr kind##EventType name{id};
#include "tolvy/events/event_list.inc"
};

// Page prefix "windows".
struct Windows {
#define TOLVY_WINDOWS_EVENT(kind, name, id) static constexpr kind##EventType name{id};
#include "tolvy/events/event_list.inc"
};

// Page prefix "linux".
struct Linux {
#define TOLVY_LINUX_EVENT(kind, name, id) static constexpr kind##EventType name{id};
#include "tolvy/events/event_list.inc"
};

}  // namespace tolvy::events

// The macOS application events that every platform raises under a common identifier.
#pragma once

#include <array>
#include <utility>

#include "tolvy/events/events.hpp"

namespace tolvy::application {

// macOS event, common event raised from it.
inline constexpr std::array<std::pair<events::ApplicationEventType, events::ApplicationEventType>, 4>
    commonApplicationEventMap{{
        {events::Mac::ApplicationDidFinishLaunching, events::Common::ApplicationStarted},
        {events::Mac::ApplicationDidChangeTheme, events::Common::ThemeChanged},
        {events::Mac::ApplicationWillSleep, events::Common::SystemWillSleep},
        {events::Mac::ApplicationDidWake, events::Common::SystemDidWake},
    }};

}  // namespace tolvy::application

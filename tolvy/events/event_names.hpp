// The page-side name of every event identifier: the group prefix, a colon and the identifier's name
// ("common:ThemeChanged", "mac:ApplicationDidChangeTheme"). Pages subscribe to system events by these names.
#pragma once

#include <cstddef>
#include <string_view>

namespace tolvy::events {

struct EventName {
  unsigned id;
  std::string_view group;     // page prefix: "common", "mac", "windows", "linux", "ios" or "android"
  std::string_view field;     // name within the group: "ThemeChanged"
  std::string_view pageName;  // "common:ThemeChanged"
};

// Every identifier of every group, in list order (group by group, each in declared order).
inline constexpr EventName kEventNames[] = {
#define TOLVY_EVENT(group, name, id) {id, group, #name, group ":" #name},
#include "tolvy/events/event_list.inc"
};

// Number of identifiers in a group, by page prefix; 0 for an unknown prefix.
constexpr std::size_t EventCount(std::string_view group) {
  std::size_t n = 0;
  for (const EventName& e : kEventNames) {
    n += e.group == group ? 1 : 0;
  }
  return n;
}

// The page-side name of an identifier; empty when the identifier has none.
std::string_view eventToJS(unsigned id);

}  // namespace tolvy::events

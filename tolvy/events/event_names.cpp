#include "tolvy/events/event_names.hpp"

#include <algorithm>
#include <array>
#include <iterator>

namespace tolvy::events {
namespace {

constexpr auto kById = [] {
  std::array<EventName, std::size(kEventNames)> byId{};
  std::copy(std::begin(kEventNames), std::end(kEventNames), byId.begin());
  std::sort(byId.begin(), byId.end(), [](const EventName& a, const EventName& b) { return a.id < b.id; });
  return byId;
}();

}  // namespace

std::string_view eventToJS(unsigned id) {
  auto it = std::lower_bound(kById.begin(), kById.end(), id,
                             [](const EventName& e, unsigned key) { return e.id < key; });
  if (it == kById.end() || it->id != id) {
    return {};
  }
  return it->pageName;
}

}  // namespace tolvy::events

// Accelerators: key combinations written as text ("CmdOrCtrl+Shift+q"). One parser for every caller (key
// bindings, menu items, global shortcuts) and one canonical printer, so that two ways of writing one
// combination meet under one table key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolvy/base/result.hpp"

namespace tolvy::application {

// A modifier's value is an identity, not a bit flag.
struct modifier {
  int64_t value = 0;

  // The display name on the running operating system; empty for a value that is not a modifier.
  std::string String() const;
  friend constexpr bool operator==(modifier, modifier) = default;
};

inline constexpr modifier CmdOrCtrlKey{0};
inline constexpr modifier OptionOrAltKey{2};
inline constexpr modifier ShiftKey{8};
inline constexpr modifier SuperKey{24};
inline constexpr modifier ControlKey{64};

struct accelerator {
  // Lower case; "+" for the plus key.
  std::string Key;
  // Without duplicates, in no particular order.
  std::vector<modifier> Modifiers;

  // The canonical text: modifier names in byte order, then the key upper-cased, joined by "+". It serves
  // as a table key only: the text printed for the plus key does not parse again.
  std::string String() const;
};

// The key a key text names, lower-cased, and whether it names one.
std::pair<std::string, bool> parseKey(std::string_view text);

// Parses "mod+mod+key"; the first invalid component, from the left, decides the error.
base::Result<accelerator> parseAccelerator(std::string_view text);

}  // namespace tolvy::application

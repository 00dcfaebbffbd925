// The plain line logger: one line on standard error behind the local date and time
// ("2009/01/23 01:23:23 message").
#pragma once

#include <string_view>

#include "tolvy/base/sprintf.hpp"

namespace tolvy::base::slog {

// Writes the text as one line (a line feed is added unless it ends with one).
void PrintLine(std::string_view text);

template <typename... Args>
void PrintLinef(std::string_view format, const Args&... args) {
  PrintLine(base::Sprintf(format, args...));
}

}  // namespace tolvy::base::slog

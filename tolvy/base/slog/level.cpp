/*
 * Converts a numeric level into its display name.
 */
#include "tolvy/base/slog/level.hpp"

#include <fmt/format.h>

namespace tolvy::base::slog {

std::string LevelString(Level level) {
  const int v = static_cast<int>(level);
  auto named = [v](const char* name, Level base) {
    const int offset = v - static_cast<int>(base);
    return offset == 0 ? std::string(name) : fmt::format("{}{:+d}", name, offset);
  };
  // The nearest named level at or below v is chosen. For example, 2 gives "INFO+2", -5 gives
  // "DEBUG-1" and 12 gives "ERROR+4".
  if (v < static_cast<int>(Level::Info)) return named("DEBUG", Level::Debug);
  if (v < static_cast<int>(Level::Warn)) return named("INFO", Level::Info);
  if (v < static_cast<int>(Level::Error)) return named("WARN", Level::Warn);
  return named("ERROR", Level::Error);
}

}  // namespace tolvy::base::slog

/*
 * Builds records with the logger's clock, falling back to the system clock when no clock was
 * given.
 */
#include "tolvy/base/slog/logger.hpp"

namespace tolvy::base::slog {

Record Logger::NewRecord(slog::Level level, std::string_view msg, std::vector<Attr> attrs) const {
  return Record{now_ ? now_() : std::chrono::system_clock::now(), std::string(msg), level, std::move(attrs)};
}

}  // namespace tolvy::base::slog

// The default log handler: one compact line per record, "9:41PM INF message k=v", optionally coloured.
#pragma once

#include <memory>
#include <string>

#include "tolvy/base/slog/handler.hpp"
#include "tolvy/base/slog/level.hpp"
#include "tolvy/base/slog/writer.hpp"

namespace tolvy::internal::tint {

struct Options {
  // The minimum level written; Info by default.
  base::slog::Leveler Level = {};
  // A Go time layout; empty means "Jan _2 15:04:05.000".
  std::string TimeFormat = {};
  // Leaves out the ANSI colour sequences; set it when the output is not a terminal.
  bool NoColor = false;
};

inline constexpr const char* kDefaultTimeFormat = "Jan _2 15:04:05.000";

std::shared_ptr<const base::slog::Handler> NewHandler(std::shared_ptr<base::slog::Writer> w, Options opts = {});

}  // namespace tolvy::internal::tint

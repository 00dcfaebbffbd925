// The standard key=value line format: time=2006-01-02T15:04:05.000-07:00 level=INFO msg="hello world" k=v
// Values and keys are quoted (Go's %q) when they are empty or hold spaces, '=', '"', control characters,
// invalid UTF-8 or non-printing runes; group members print under dotted keys (g.k=v).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "tolvy/base/slog/handler.hpp"
#include "tolvy/base/slog/writer.hpp"

namespace tolvy::base::slog {

struct HandlerOptions {
  // The minimum level handled; Info by default.
  Leveler Level;
};

std::shared_ptr<const Handler> NewTextHandler(std::shared_ptr<Writer> w, HandlerOptions opts = {});

// Whether the text form quotes s.
bool NeedsQuoting(std::string_view s);

}  // namespace tolvy::base::slog

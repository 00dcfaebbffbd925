// The default logger of an application that brings none.
#pragma once

#include <memory>

#include "tolvy/base/slog/logger.hpp"

namespace tolvy::application {

// A logger writing one compact line per record to standard error ("3:04PM INF message k=v"), coloured only
// when standard error is a terminal.
std::shared_ptr<base::slog::Logger> DefaultLogger(base::slog::Leveler level);

}  // namespace tolvy::application

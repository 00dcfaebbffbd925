// The example application: a greeting service and an embedded page, a listener for the pages' "broadcast"
// events and a ticker that emits "server-tick" to every page. It opens no window.
#pragma once

#include <memory>

#include "tolvy/application/app/app.hpp"
#include "tolvy/base/slog/logger.hpp"

namespace example {

inline constexpr int kServerPort = 8080;

// The options: name, description, the greeting service, the embedded front end, the given logger and the
// (unused) server settings.
tolvy::application::Options Options(std::shared_ptr<tolvy::base::slog::Logger> logger);

// After New: the banner, the "broadcast" listener and the "server-tick" task.
void Start(tolvy::application::App* app);

}  // namespace example

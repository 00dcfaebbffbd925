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

// The parts of Start that the other examples share: every "broadcast" from a page is printed with its sender;
// a task emits "server-tick" with the time to every page, first after 7 s, then every 5 s.
void PrintBroadcasts(tolvy::application::App* app);
void StartServerTick(tolvy::application::App* app);

// The greeting service and the embedded front end: what every example serves.
tolvy::application::Service GreetService();
tolvy::base::http::HandlerPtr Frontend();

}  // namespace example

// Development mode: a run whose front end comes from a development server (FRONTEND_DEVSERVER_URL).
#pragma once

#include <chrono>
#include <string>

#include "tolvy/base/error.hpp"

namespace tolvy::application {

// Whether this process waited for a development server; set once, never cleared.
bool devMode();

// One try of the development-server wait: a GET that any response answers. Only http and https are
// asked for, and a try gives up after timeout, so start-up cannot hang on it.
base::Error getDevServer(const std::string& url, std::chrono::milliseconds timeout = std::chrono::seconds(5));

}  // namespace tolvy::application

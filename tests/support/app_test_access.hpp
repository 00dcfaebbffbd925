// Reaches the application's internals that scenario tests check but no public operation shows.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tolvy/application/app.hpp"

namespace tolvy::application {

class AppTestAccess {
 public:
  // The routes of the services started so far, in start order, with their handlers.
  static std::vector<std::pair<std::string, base::http::HandlerPtr>> serviceRoutes(App& app) {
    std::lock_guard lock(app.runLock_);
    return app.serviceRoutes_;
  }
};

}  // namespace tolvy::application

#include "tolvy/application/app/app.hpp"
#include "tolvy/internal/signal/signal.hpp"

namespace tolvy::application {

void App::setupSignalHandler(const Options& options) {
  if (options.DisableDefaultSignalHandler) return;
  auto handler = std::make_shared<internal::signal::SignalHandler>(internal::signal::NewSignalHandler([this] { Quit(); }));
  handler->Logger = Logger;
  handler->ExitMessage = [](int) { return std::string("Quitting application..."); };
  // Kept, not started: interrupt and termination keep their default action.
  platformSignalHandler_ = std::move(handler);
}

}  // namespace tolvy::application

// The one call from the window code into the application's event manager.
#include "tolvy/application/app.hpp"
#include "tolvy/application/custom_event.hpp"

namespace tolvy::application {

bool emitCustomEvent(std::shared_ptr<CustomEvent> event) {
  App* app = globalApplication();
  if (app == nullptr) return false;
  // The event manager is not part of this build yet: the emission is refused openly.
  app->error("unable to emit event '%s': the event manager is not available", event->Name);
  return false;
}

}  // namespace tolvy::application

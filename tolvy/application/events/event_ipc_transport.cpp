/*
 * Forwards a custom event to each open window in the window table's order, stopping before the
 * next window once the event is cancelled.
 */
#include "tolvy/application/events/event_ipc_transport.hpp"

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/windows/window.hpp"

namespace tolvy::application {

void EventIPCTransport::DispatchTolvyEvent(const std::shared_ptr<const CustomEvent>& event) {
  if (!event) return;
  for (const std::shared_ptr<Window>& window : app_.Window.GetAll()) {
    if (event->IsCancelled()) return;
    window->DispatchTolvyEvent(event);
  }
}

}  // namespace tolvy::application

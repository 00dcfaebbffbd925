#include "tolvy/application/events/common_events_darwin.hpp"

#include <memory>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/application_darwin.hpp"
#include "tolvy/application/app/dispatch_queues.hpp"
#include "tolvy/application/windows/window.hpp"

namespace tolvy::application {

// Registered while the native application starts, so these macOS events always have a listener: their
// hooks always run, and each raises its common event as an event of its own, which is then dropped
// unless the application listens for it.
void macosApp::setupCommonEvents() {
  for (const auto& row : commonApplicationEventMap) {
    const events::ApplicationEventType common = row.second;
    parent_.Event.OnApplicationEvent(row.first, [common](const std::shared_ptr<const ApplicationEvent>& event) {
      // A copy of the context: the common event's listeners and hooks may change theirs.
      applicationEvents().Send(std::make_shared<ApplicationEvent>(common, event->Context()));
    });
  }

  // Clicking the Dock icon while no window is visible brings the hidden ones back.
  App* app = &parent_;
  parent_.Event.OnApplicationEvent(events::Mac::ApplicationShouldHandleReopen,
                                   [app](const std::shared_ptr<const ApplicationEvent>& event) {
                                     if (event->Context().HasVisibleWindows()) return;
                                     for (const auto& window : app->Window.GetAll()) {
                                       if (!window->IsVisible()) window->Show();
                                     }
                                   });
}

}  // namespace tolvy::application

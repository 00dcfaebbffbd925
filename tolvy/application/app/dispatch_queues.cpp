/*
 * Defines each queue accessor as a pointer allocated on the first call and never deleted, sized
 * from the header's capacity constants.
 */
#include "tolvy/application/app/dispatch_queues.hpp"

namespace tolvy::application {

// Process-wide and never destroyed: loops and native callbacks may use them until the process ends.
#define TOLVY_QUEUE(name, type, capacity)            \
  base::BoundedQueue<type>& name() {                 \
    static auto* q = new base::BoundedQueue<type>(capacity); \
    return *q;                                       \
  }

// E.g. applicationEvents holds at most 5 records; a sender past that waits.
TOLVY_QUEUE(applicationEvents, std::shared_ptr<ApplicationEvent>, kApplicationEventsCapacity)
TOLVY_QUEUE(windowEvents, std::shared_ptr<windowEvent>, kWindowEventsCapacity)
TOLVY_QUEUE(webviewRequests, std::shared_ptr<webViewAssetRequest>, kWebviewRequestsCapacity)
TOLVY_QUEUE(windowMessageBuffer, std::shared_ptr<windowMessage>, kWindowMessageBufferCapacity)
TOLVY_QUEUE(windowKeyEvents, std::shared_ptr<windowKeyEvent>, kWindowKeyEventsCapacity)
TOLVY_QUEUE(windowDragAndDropBuffer, std::shared_ptr<dragAndDropMessage>, kWindowDragAndDropBufferCapacity)
TOLVY_QUEUE(menuItemClicked, uint64_t, kMenuItemClickedCapacity)

#undef TOLVY_QUEUE

}  // namespace tolvy::application

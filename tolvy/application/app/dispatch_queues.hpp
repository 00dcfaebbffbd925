// The bounded queues between native callbacks (which run on the main thread and must return quickly) and
// application code. A native callback puts a small record on a queue, waiting while the queue is full; a
// loop started by App::Run hands every record to a new concurrent task.
#pragma once

#include <cstdint>
#include <memory>

#include "tolvy/base/queue.hpp"

namespace tolvy::application {

class ApplicationEvent;
struct windowEvent;
struct webViewAssetRequest;
struct windowMessage;
struct windowKeyEvent;
struct dragAndDropMessage;

inline constexpr size_t kApplicationEventsCapacity = 5;
inline constexpr size_t kWindowEventsCapacity = 5;
inline constexpr size_t kWebviewRequestsCapacity = 256;
inline constexpr size_t kWindowMessageBufferCapacity = 64;
inline constexpr size_t kWindowKeyEventsCapacity = 5;
inline constexpr size_t kWindowDragAndDropBufferCapacity = 5;
inline constexpr size_t kMenuItemClickedCapacity = 5;

base::BoundedQueue<std::shared_ptr<ApplicationEvent>>& applicationEvents();
base::BoundedQueue<std::shared_ptr<windowEvent>>& windowEvents();
base::BoundedQueue<std::shared_ptr<webViewAssetRequest>>& webviewRequests();
// Called after queueing a web-view request: starts the request loop when it is not running (once App::Run
// has started the loops; until then records wait).
void kickRequestLoop();
base::BoundedQueue<std::shared_ptr<windowMessage>>& windowMessageBuffer();
base::BoundedQueue<std::shared_ptr<windowKeyEvent>>& windowKeyEvents();
base::BoundedQueue<std::shared_ptr<dragAndDropMessage>>& windowDragAndDropBuffer();
base::BoundedQueue<uint64_t>& menuItemClicked();

}  // namespace tolvy::application

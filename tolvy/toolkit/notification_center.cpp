/*
 * Keeps name-keyed callbacks in a list guarded by a mutex and runs the ones that match each posted
 * name. Delivery always happens on the main thread.
 */
#include "tolvy/toolkit/notification_center.hpp"

#include <algorithm>

#include "tolvy/base/mainthread.hpp"
#include "tolvy/toolkit/runloop.hpp"

namespace tolvy::toolkit {

NotificationCenter& NotificationCenter::Workspace() {
  // Allocated once and never freed, so the centre stays usable during static destruction.
  static auto* center = new NotificationCenter;
  return *center;
}

uint64_t NotificationCenter::AddObserver(std::string name, std::function<void(const Notification&)> callback) {
  std::lock_guard lock(mu_);
  // IDs start at 1 and only increase, so ids handed out are distinct.
  const uint64_t id = nextID_++;
  observers_.push_back({id, std::move(name), std::move(callback)});
  return id;
}

void NotificationCenter::RemoveObserver(uint64_t id) {
  std::lock_guard lock(mu_);
  std::erase_if(observers_, [id](const observer& o) { return o.id == id; });
}

void NotificationCenter::Post(Notification n) {
  if (base::IsMainThread()) {
    deliver(n);
    return;
  }
  // The notification is moved into the posted closure; delivery happens later on the main thread.
  PostToMain([this, n = std::move(n)] { deliver(n); });
}

void NotificationCenter::deliver(const Notification& n) {
  // Matching callbacks are copied out under the lock and then called without it. A callback can
  // therefore add or remove observers without deadlock, though a removal does not stop the
  // delivery already in progress.
  std::vector<std::function<void(const Notification&)>> callbacks;
  {
    std::lock_guard lock(mu_);
    for (const auto& o : observers_) {
      if (o.name == n.Name) callbacks.push_back(o.callback);
    }
  }
  for (const auto& cb : callbacks) cb(n);
}

}  // namespace tolvy::toolkit

// Notifications within this process, by name, such as those of the shared workspace (sleep and wake of
// the machine and of its screens). Observers run on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolvy/toolkit/dictionary.hpp"

namespace tolvy::toolkit {

inline constexpr std::string_view kWorkspaceWillSleepNotification = "NSWorkspaceWillSleepNotification";
inline constexpr std::string_view kWorkspaceDidWakeNotification = "NSWorkspaceDidWakeNotification";
inline constexpr std::string_view kWorkspaceScreensDidSleepNotification = "NSWorkspaceScreensDidSleepNotification";
inline constexpr std::string_view kWorkspaceScreensDidWakeNotification = "NSWorkspaceScreensDidWakeNotification";

struct Notification {
  std::string Name;
  std::optional<Dictionary> UserInfo;
};

class NotificationCenter {
 public:
  // The shared workspace's centre.
  static NotificationCenter& Workspace();

  // Observes notifications named name; returns the observer's ID. Callable from any thread.
  uint64_t AddObserver(std::string name, std::function<void(const Notification&)> callback);
  void RemoveObserver(uint64_t id);
  // Runs every observer of the name in the order they were added: at once on the main thread, otherwise
  // posted there.
  void Post(Notification n);

 private:
  NotificationCenter() = default;
  void deliver(const Notification& n);

  struct observer {
    uint64_t id;
    std::string name;
    std::function<void(const Notification&)> callback;
  };
  std::mutex mu_;
  std::vector<observer> observers_;
  uint64_t nextID_ = 1;
};

}  // namespace tolvy::toolkit

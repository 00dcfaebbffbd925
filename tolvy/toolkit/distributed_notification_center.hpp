// Notifications across the processes of one user: a post by name, with an optional text object, reaches
// every observer of that name in every process of the user, on the observer's main thread. Nothing is
// kept: a post without an observer is lost. Each observing process listens on a Unix-domain socket in the
// user's temporary directory, under a name of its own that it removes when the process ends; a post
// connects to each, and a receiver takes only peers of its own user and messages up to kMaxNotification
// bytes. Neither side lets one slow peer hold it: a post gives each peer kPostTimeout, and a receiver reads
// up to kMaxConnections connections side by side, each within kReadTimeout.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tolvy/base/error.hpp"
#include "tolvy/base/result.hpp"

namespace tolvy::toolkit {

struct DistributedNotification {
  std::string Name;
  std::optional<std::string> Object;
};

class DistributedNotificationCenter {
 public:
  // Largest name plus object a receiver takes.
  static constexpr size_t kMaxNotification = 1 << 20;
  static constexpr std::chrono::milliseconds kPostTimeout{500};
  static constexpr std::chrono::milliseconds kReadTimeout{2000};
  static constexpr size_t kMaxConnections = 16;

  static DistributedNotificationCenter& Default();

  // Observes notifications named name; callback runs on the main thread. Returns the observer's ID. The
  // first observer makes this process listen.
  base::Result<uint64_t> AddObserver(std::string name, std::function<void(const DistributedNotification&)> callback);
  void RemoveObserver(uint64_t id);
  // Delivers to every observing process of this user (this one included) that takes it within
  // kPostTimeout, before it returns; fails when the name and object exceed kMaxNotification or the user's
  // directory is unusable.
  base::Error PostNotification(const std::string& name, const std::optional<std::string>& object);

 private:
  // The Driver's stand-ins for system notifications reach this process only.
  friend class Driver;
  DistributedNotificationCenter() = default;
  base::Error listen();
  void serve(int listener);
  void deliver(DistributedNotification n);

  struct observer {
    uint64_t id;
    std::string name;
    std::function<void(const DistributedNotification&)> callback;
  };
  std::mutex mu_;
  std::vector<observer> observers_;
  uint64_t nextID_ = 1;
  bool listening_ = false;
};

}  // namespace tolvy::toolkit

// The scheme requests that pages hold open at once. Every request is served on a task of its own, so that
// no request waits for another's handler, and a request that waits (a slow bound method, a dialog waiting
// for its click, a report on a full queue) holds its task's thread until it is answered. These limits bound
// those threads, and the memory with them: past them a new request is refused at once, with 503 and a text
// that names the limit, and the page rejects that call with it.
//
// Two limits. Every request counts against the process's, which bounds the threads. Only a window's runtime
// calls count against its share: its documents and assets do not (a reload still loads its page while its
// calls are open), and neither does a cancel, which holds no method and only frees. A call whose request the
// page stopped (a reload, a page gone) leaves its window's share at once; its method runs on, and its thread
// is still counted by the process's limit.
//
// The figures: a page holds a few calls open as a rule (a handful of long waits, a burst of a few dozen
// when it starts), and browsers keep a handful of connections per host and a few hundred in all. A blocked
// request's thread costs about 40 KiB of memory here and 8 MiB of address space for its stack. 128 per
// window leaves a busy page room to spare; 512 in all stays far below the few thousand threads a process
// may have on the target platform, at about 20 MiB, while four windows may each hold their maximum.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <unordered_map>

#include "tolvy/base/error.hpp"

namespace tolvy::application {

inline constexpr size_t kMaxWindowRequests = 128;
inline constexpr size_t kMaxOpenRequests = 512;

class openRequests {
 public:
  openRequests(size_t perWindow, size_t total) : perWindow_(perWindow), total_(total) {}
  // The process's limits, kMaxWindowRequests and kMaxOpenRequests.
  static openRequests& process();

  // Counts a request as open, or refuses it with the process's limit.
  base::Error take();
  // The request has been answered.
  void give();
  // Counts a runtime call of window within the window's share, or refuses it with the share's limit.
  base::Error takeCall(uint32_t window);
  // The call has ended, or its request was stopped.
  void giveCall(uint32_t window);
  size_t open() const;
  // The calls window holds in its share.
  size_t open(uint32_t window) const;

 private:
  const size_t perWindow_;
  const size_t total_;
  mutable std::mutex mu_;
  size_t open_ = 0;
  std::unordered_map<uint32_t, size_t> byWindow_;
};

// A runtime call's place in its window's share: held until the call ends, or given back at once when
// stopped fires (the page stopped the call's request).
class callShare {
 public:
  callShare(openRequests& limits, uint32_t window) : limits_(limits), window_(window) {}
  callShare(const callShare&) = delete;
  callShare& operator=(const callShare&) = delete;
  ~callShare();

  // Takes the place, or refuses with the share's limit.
  base::Error take(std::stop_token stopped);

 private:
  void leave();

  openRequests& limits_;
  const uint32_t window_;
  std::atomic<bool> held_{false};
  std::optional<std::stop_callback<std::function<void()>>> onStop_;
};

}  // namespace tolvy::application

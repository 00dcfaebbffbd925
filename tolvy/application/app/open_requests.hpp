// The scheme requests that pages hold open at once. Every request is served on a task of its own, so that
// no request waits for another's handler, and a request that waits (a slow bound method, a dialog waiting
// for its click, a report on a full queue) holds its task's thread until it is answered. These limits bound
// those threads, and the memory with them: past them a new request is refused at once, with 503 and a text
// that names the limit, and the page rejects that call with it.
//
// The figures: a page holds a few calls open as a rule (a handful of long waits, a burst of a few dozen
// when it starts), and browsers keep a handful of connections per host and a few hundred in all. A blocked
// request's thread costs about 40 KiB of memory here and 8 MiB of address space for its stack. 128 per
// window leaves a busy page room to spare; 512 in all stays far below the few thousand threads a process
// may have on the target platform, at about 20 MiB, while four windows may each hold their maximum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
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

  // Counts a request of window as open, or refuses it with the limit it would pass.
  base::Error take(uint32_t window);
  // The request of window has been answered.
  void give(uint32_t window);
  size_t open() const;
  size_t open(uint32_t window) const;

 private:
  const size_t perWindow_;
  const size_t total_;
  mutable std::mutex mu_;
  size_t open_ = 0;
  std::unordered_map<uint32_t, size_t> byWindow_;
};

}  // namespace tolvy::application

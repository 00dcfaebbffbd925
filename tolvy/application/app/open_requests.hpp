// The scheme requests that pages hold open at once. Every request is served on a task of its own, so that
// no request waits for another's handler, and a request that waits (a slow bound method, a dialog waiting
// for its click, a report on a full queue) holds its task's thread until it is answered. These limits bound
// those threads, and the memory with them.
//
// Two limits. Every request counts against the process's, which bounds the threads: past it a new request
// is refused at once, with 503 and a text that names the limit. Only a window's runtime calls count against
// its share: its documents and assets do not (a reload still loads its page while its calls are open), and
// neither does a cancel, which holds no method and only frees. A call past the share waits its turn in the
// window's queue, holding no thread (its request's reply is answered later), and starts, in the order the
// calls came, as a place in the share frees; only a call that finds the queue at its count or its bytes is
// refused, with 503 and the queue's limit. A call whose request the page stopped (a reload, a page gone)
// leaves its window's share, or the queue, at once; a method that runs goes on, and its thread is still
// counted by the process's limit.
//
// The figures: a page holds a few calls open as a rule (a handful of long waits, a burst of a few dozen
// when it starts), and browsers keep a handful of connections per host and a few hundred in all. A blocked
// request's thread costs about 40 KiB of memory here and 8 MiB of address space for its stack. 128 per
// window leaves a busy page room to spare; 512 in all stays far below the few thousand threads a process
// may have on the target platform, at about 20 MiB, while four windows may each hold their maximum. A
// waiting call costs its body and a small record: 1024 calls or 16 MiB of bodies per window take a burst of
// several hundred calls of a slow method.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <unordered_map>

#include "tolvy/base/error.hpp"
#include "tolvy/base/result.hpp"

namespace tolvy::application {

inline constexpr size_t kMaxWindowRequests = 128;
inline constexpr size_t kMaxOpenRequests = 512;
inline constexpr size_t kMaxQueuedCalls = 1024;
inline constexpr size_t kMaxQueuedBytes = size_t{16} << 20;

class openRequests {
 public:
  openRequests(size_t perWindow, size_t total, size_t queuedCalls = kMaxQueuedCalls,
               size_t queuedBytes = kMaxQueuedBytes)
      : perWindow_(perWindow), total_(total), queuedCalls_(queuedCalls), queuedBytes_(queuedBytes) {}
  // The process's limits, kMaxWindowRequests, kMaxOpenRequests and the queue's.
  static openRequests& process();

  // Counts a request as open, or refuses it with the process's limit.
  base::Error take();
  // Counts a request as open whatever the limit: a waiting call that starts on a thread of its own takes
  // the place its predecessor is about to give back.
  void hold();
  // The request has been answered.
  void give();

  // Counts a runtime call of window within the window's share; false when the share is full.
  bool tryTakeCall(uint32_t window);
  // Where a call of a window stands.
  enum class Turn { Now, Queued };
  // Counts a runtime call of window within the window's share (Now); or, when the share is full, queues it
  // with its bytes (Queued; start runs, on the thread that frees a place, once the place is the call's);
  // or refuses it with the queue's limit. ticket names a queued call for dropQueued.
  base::Result<Turn> takeCall(uint32_t window, size_t bytes, std::function<void()> start, uint64_t& ticket);
  // The call has ended, or its request was stopped: its place goes to the window's first waiting call.
  void giveCall(uint32_t window);
  // Takes a waiting call out of the queue; false when it is not there (it started).
  bool dropQueued(uint32_t window, uint64_t ticket);

  size_t open() const;
  // The calls window holds in its share.
  size_t open(uint32_t window) const;
  // The calls of window that wait their turn.
  size_t queued(uint32_t window) const;

 private:
  struct waiting {
    uint64_t ticket;
    size_t bytes;
    std::function<void()> start;
  };
  struct share {
    size_t open = 0;
    std::deque<waiting> queue;
    size_t queuedBytes = 0;
  };
  void forgetIfIdle(std::unordered_map<uint32_t, share>::iterator it);

  const size_t perWindow_;
  const size_t total_;
  const size_t queuedCalls_;
  const size_t queuedBytes_;
  mutable std::mutex mu_;
  size_t open_ = 0;
  uint64_t nextTicket_ = 0;
  std::unordered_map<uint32_t, share> byWindow_;
};

// A runtime call's place in its window's share: held until the call ends, or given back at once when
// stopped fires (the page stopped the call's request). A call that waits for its place in the queue leaves
// the queue when stopped fires, and is never started.
class callShare : public std::enable_shared_from_this<callShare> {
 public:
  callShare(openRequests& limits, uint32_t window) : limits_(limits), window_(window) {}
  callShare(const callShare&) = delete;
  callShare& operator=(const callShare&) = delete;
  ~callShare();

  // Takes the place; false when the share is full.
  bool tryTake(std::stop_token stopped);
  // Takes the place (Now), or queues the call (Queued: start runs once the place is the call's, dropped
  // runs instead when stopped fires first), or refuses with the queue's limit. The share must be owned by
  // a shared pointer while the call waits.
  base::Result<openRequests::Turn> take(std::stop_token stopped, size_t bytes, std::function<void()> start,
                                        std::function<void()> dropped);

 private:
  enum class State { Idle, Queued, Held, Left };
  void onStop();
  void started();

  openRequests& limits_;
  const uint32_t window_;
  std::mutex mu_;
  State state_ = State::Idle;
  uint64_t ticket_ = 0;
  std::function<void()> start_;
  std::function<void()> dropped_;
  std::optional<std::stop_callback<std::function<void()>>> onStop_;
};

}  // namespace tolvy::application

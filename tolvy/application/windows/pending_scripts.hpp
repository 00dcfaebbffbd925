// Scripts for a page that has not yet reported its runtime ready. A page that never does (an external
// site, a failed load) must not make the process hold every script sent to it, so the queue is bounded by
// count and bytes and drops its oldest entries past the bound.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace tolvy::application {

inline constexpr size_t kMaxPendingScripts = 10000;
inline constexpr size_t kMaxPendingScriptBytes = 32 << 20;

// Not synchronised: the window guards it together with its ready flag.
class pendingScripts {
 public:
  pendingScripts(size_t maxCount = kMaxPendingScripts, size_t maxBytes = kMaxPendingScriptBytes)
      : maxCount_(maxCount), maxBytes_(maxBytes) {}

  // Queues script behind the others and drops the oldest until the queue is within its bound again; a
  // script larger than the whole byte bound is itself dropped. Returns how many this call dropped.
  size_t push(std::string script);
  // The queued scripts in the order they came; the queue is empty afterwards and its drop count zero.
  std::vector<std::string> take();
  // Scripts dropped since the last take.
  size_t dropped() const { return dropped_; }
  size_t size() const { return scripts_.size(); }
  size_t bytes() const { return bytes_; }
  size_t maxCount() const { return maxCount_; }
  size_t maxBytes() const { return maxBytes_; }

 private:
  size_t maxCount_;
  size_t maxBytes_;
  std::deque<std::string> scripts_;
  size_t bytes_ = 0;
  size_t dropped_ = 0;
};

}  // namespace tolvy::application

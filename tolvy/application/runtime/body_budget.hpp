// The bytes the runtime endpoint may hold at once for request bodies being read and chunked calls not yet
// complete, across every window. Whatever a page sends, the endpoint's memory stays within it; a request
// that would pass it is refused, and what was already accepted stays. One window's bodies hold at most a
// share of it, so that the calls of the others still fit; and a body that makes no progress for a while
// is refused and its part given back, so that a page cannot keep the budget by stalling.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "tolvy/base/error.hpp"
#include "tolvy/base/http/body.hpp"

namespace tolvy::application {

inline constexpr size_t kBodyBudget = size_t{256} << 20;
// Half for one window: room for its largest call, joined from pieces, while the others keep the rest.
inline constexpr size_t kWindowBodyShare = kBodyBudget / 2;
// A body read that brings no byte for this long is refused (the same span as a chunked call's expiry).
inline constexpr std::chrono::seconds kBodyStallTimeout{30};

class stallWatch;

class bodyBudget {
 public:
  // windowShare: what one window may hold (the whole limit when 0); stallTimeout: how long a read may wait
  // for bytes.
  explicit bodyBudget(size_t limit, size_t windowShare = 0,
                      std::chrono::steady_clock::duration stallTimeout = kBodyStallTimeout);
  ~bodyBudget();
  // The one budget of the process.
  static const std::shared_ptr<bodyBudget>& process();

  // Takes n bytes for window when they fit in the budget and in the window's share, all or nothing.
  bool take(size_t n, uint32_t window);
  void give(size_t n, uint32_t window);
  size_t held() const { return held_.load(std::memory_order_acquire); }
  // What window's bodies hold.
  size_t held(uint32_t window) const;
  size_t limit() const { return limit_; }

  // Reads from body like body.Read, but a read that waits past the stall timeout is ended (the body is
  // closed under it) and fails with ErrBodyBudgetSpent.
  base::Result<size_t> read(base::http::Body& body, char* buf, size_t n);

 private:
  const size_t limit_;
  const size_t windowShare_;
  std::atomic<size_t> held_{0};
  // What each window holds, by its ID (IDs are never reused); a window holding nothing has no entry.
  mutable std::mutex windowsMu_;
  std::unordered_map<uint32_t, size_t> windows_;
  std::shared_ptr<stallWatch> watch_;
};

// The part of a budget held for one body or one call of one window; it goes back when the share is
// destroyed. A share made without a budget counts its bytes and limits nothing.
class budgetShare {
 public:
  budgetShare() = default;
  budgetShare(std::shared_ptr<bodyBudget> budget, uint32_t window) : budget_(std::move(budget)), window_(window) {}
  budgetShare(budgetShare&& other) noexcept;
  budgetShare& operator=(budgetShare&& other) noexcept;
  budgetShare(const budgetShare&) = delete;
  budgetShare& operator=(const budgetShare&) = delete;
  ~budgetShare() { reset(); }

  // Holds n bytes more; false (and nothing held) when the budget cannot take them.
  bool grow(size_t n);
  // Gives back n of the bytes held.
  void shrink(size_t n);
  // Holds exactly n bytes: grows or shrinks; false when growing fails.
  bool resize(size_t n) { return n >= held_ ? grow(n - held_) : (shrink(held_ - n), true); }
  // Takes over what other holds (both must draw on the same budget for the same window).
  void absorb(budgetShare&& other);
  void reset();
  size_t size() const { return held_; }
  // An empty share of the same budget and window.
  budgetShare sibling() const { return budgetShare(budget_, window_); }
  // Reads from body through the budget's stall watch (a plain read without a budget).
  base::Result<size_t> read(base::http::Body& body, char* buf, size_t n);

 private:
  std::shared_ptr<bodyBudget> budget_;
  uint32_t window_ = 0;
  size_t held_ = 0;
};

// The error of a request refused because the budget is spent, or because its body stalled; answered 503.
const base::Error& ErrBodyBudgetSpent();

}  // namespace tolvy::application

// The bytes the runtime endpoint may hold at once for request bodies being read and chunked calls not yet
// complete, across every window. Whatever a page sends, the endpoint's memory stays within it; a request
// that would pass it is refused, and what was already accepted stays.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "tolvy/base/error.hpp"

namespace tolvy::application {

inline constexpr size_t kBodyBudget = size_t{256} << 20;

class bodyBudget {
 public:
  explicit bodyBudget(size_t limit) : limit_(limit) {}
  // The one budget of the process.
  static const std::shared_ptr<bodyBudget>& process();

  // Takes n bytes when they fit, all or nothing.
  bool take(size_t n);
  void give(size_t n) { held_.fetch_sub(n, std::memory_order_acq_rel); }
  size_t held() const { return held_.load(std::memory_order_acquire); }
  size_t limit() const { return limit_; }

 private:
  const size_t limit_;
  std::atomic<size_t> held_{0};
};

// The part of a budget held for one body or one call; it goes back when the share is destroyed. A share
// made without a budget counts its bytes and limits nothing.
class budgetShare {
 public:
  budgetShare() = default;
  explicit budgetShare(std::shared_ptr<bodyBudget> budget) : budget_(std::move(budget)) {}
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
  // Takes over what other holds (both must draw on the same budget).
  void absorb(budgetShare&& other);
  void reset();
  size_t size() const { return held_; }

 private:
  std::shared_ptr<bodyBudget> budget_;
  size_t held_ = 0;
};

// The error of a request refused because the budget is spent; answered 503.
const base::Error& ErrBodyBudgetSpent();

}  // namespace tolvy::application

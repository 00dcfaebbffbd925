/*
 * Keeps request-body bytes within one limit for the whole budget and a share per window, and ends
 * body reads that stall. take checks the window's share before the global atomic count, and
 * changes neither when either check fails; give returns bytes to both. budgetShare counts one
 * body's or call's bytes and gives them back on reset or destruction. Each read registers a stack
 * ticket with a stallWatch, whose detached thread closes bodies waiting past the timeout, so the
 * read fails with ErrBodyBudgetSpent.
 */
#include "tolvy/application/runtime/body_budget.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace tolvy::application {

// The reads that wait for bytes, and one thread that ends those waiting past the timeout. The thread
// starts with the first read and ends with the budget.
class stallWatch : public std::enable_shared_from_this<stallWatch> {
 public:
  using clock = std::chrono::steady_clock;
  explicit stallWatch(clock::duration timeout) : timeout_(timeout) {}

  // Lives on the stack of bodyBudget::read. The watch thread touches it only while it is in
  // reads_, and done removes it under the lock that tick holds, so it is never reached after read
  // returns.
  struct ticket {
    base::http::Body* body;
    clock::time_point since;
    bool expired = false;
  };

  // Watches a read of body; the caller ends it with done.
  void begin(ticket& t) {
    std::lock_guard lock(mu_);
    reads_.emplace(&t, &t);
    if (!started_) {
      started_ = true;
      // The thread holds only a weak pointer, so it never keeps the watch alive; it ends when the
      // watch is gone or stopped.
      std::thread([weak = weak_from_this()] { run(weak); }).detach();
    }
  }
  // Ends the watch of t; true when the read was ended for stalling.
  bool done(ticket& t) {
    std::lock_guard lock(mu_);
    reads_.erase(&t);
    return t.expired;
  }
  void stop() {
    std::lock_guard lock(mu_);
    stopped_ = true;
    wake_.notify_all();
  }

 private:
  static void run(const std::weak_ptr<stallWatch>& weak) {
    for (;;) {
      std::shared_ptr<stallWatch> self = weak.lock();
      if (!self || !self->tick()) return;
    }
  }
  // Waits a fraction of the timeout, then ends the reads waiting past it; false once stopped.
  bool tick() {
    std::unique_lock lock(mu_);
    // With the default 30-second timeout, 30s / 4 = 7.5s is clamped to 1s; a 20ms timeout gives
    // 5ms, raised to 10ms. A stalled read is thus ended at most one step after it passes the
    // timeout.
    const clock::duration step = std::clamp<clock::duration>(timeout_ / 4, std::chrono::milliseconds(10),
                                                             std::chrono::seconds(1));
    if (wake_.wait_for(lock, step, [&] { return stopped_; })) return false;
    const clock::time_point now = clock::now();
    for (auto& [key, t] : reads_) {
      if (t->expired || now - t->since <= timeout_) continue;
      t->expired = true;
      // The body's Close wakes a read that waits for bytes; the reader then sees its ticket expired.
      (void)t->body->Close();
    }
    return true;
  }

  const clock::duration timeout_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::unordered_map<ticket*, ticket*> reads_;
  bool started_ = false;
  bool stopped_ = false;
};

bodyBudget::bodyBudget(size_t limit, size_t windowShare, std::chrono::steady_clock::duration stallTimeout)
    : limit_(limit),
      windowShare_(windowShare == 0 ? limit : windowShare),
      watch_(std::make_shared<stallWatch>(stallTimeout)) {}

// Wakes the thread's wait so that it returns false and exits at once rather than sleeping out its
// step.
bodyBudget::~bodyBudget() { watch_->stop(); }

const std::shared_ptr<bodyBudget>& bodyBudget::process() {
  static const auto* budget =
      new std::shared_ptr<bodyBudget>(std::make_shared<bodyBudget>(kBodyBudget, kWindowBodyShare));
  return *budget;
}

namespace {

bool takeWithin(std::atomic<size_t>& held, size_t n, size_t limit) {
  size_t now = held.load(std::memory_order_relaxed);
  do {
    // Room left is limit minus held, floored at zero when held already exceeds limit. With limit
    // 1000 and 900 held, n = 200 fails because 200 > 100.
    if (n > limit - std::min(now, limit)) return false;
  } while (!held.compare_exchange_weak(now, now + n, std::memory_order_acq_rel, std::memory_order_relaxed));
  return true;
}

}  // namespace

bool bodyBudget::take(size_t n, uint32_t window) {
  std::lock_guard lock(windowsMu_);
  auto [it, added] = windows_.try_emplace(window, 0);
  // With share 400 and 400 already held by the window, take(1) fails because 1 > 0, before the
  // global count is touched.
  if (n > windowShare_ - std::min(it->second, windowShare_) || !takeWithin(held_, n, limit_)) {
    // Removes an entry made only for this attempt, so a window holding nothing keeps no entry.
    if (added) windows_.erase(it);
    return false;
  }
  it->second += n;
  return true;
}

void bodyBudget::give(size_t n, uint32_t window) {
  {
    std::lock_guard lock(windowsMu_);
    if (auto it = windows_.find(window); it != windows_.end()) {
      // Clamped, so giving back more than the window holds leaves zero instead of wrapping.
      it->second -= std::min(it->second, n);
      if (it->second == 0) windows_.erase(it);
    }
  }
  held_.fetch_sub(n, std::memory_order_acq_rel);
}

size_t bodyBudget::held(uint32_t window) const {
  std::lock_guard lock(windowsMu_);
  auto it = windows_.find(window);
  return it == windows_.end() ? 0 : it->second;
}

base::Result<size_t> bodyBudget::read(base::http::Body& body, char* buf, size_t n) {
  stallWatch::ticket t{&body, stallWatch::clock::now()};
  watch_->begin(t);
  base::Result<size_t> got = body.Read(buf, n);
  // An expired ticket fails the read even when body.Read returned bytes, because the body was
  // closed under it.
  if (watch_->done(t)) return ErrBodyBudgetSpent();
  return got;
}

budgetShare::budgetShare(budgetShare&& other) noexcept
    : budget_(std::move(other.budget_)), window_(other.window_), held_(std::exchange(other.held_, 0)) {}

budgetShare& budgetShare::operator=(budgetShare&& other) noexcept {
  if (this != &other) {
    // This share's own bytes go back to its old budget before it takes over other's.
    reset();
    budget_ = std::move(other.budget_);
    window_ = other.window_;
    // Zeroing other's count keeps its destructor from giving the moved bytes back a second time.
    held_ = std::exchange(other.held_, 0);
  }
  return *this;
}

bool budgetShare::grow(size_t n) {
  if (n == 0) return true;
  if (budget_ && !budget_->take(n, window_)) return false;
  held_ += n;
  return true;
}

void budgetShare::shrink(size_t n) {
  n = std::min(n, held_);
  if (n == 0) return;
  if (budget_) budget_->give(n, window_);
  held_ -= n;
}

void budgetShare::absorb(budgetShare&& other) {
  // A share without a budget adopts other's budget and window, so the absorbed bytes are given
  // back there later.
  if (!budget_) {
    budget_ = other.budget_;
    window_ = other.window_;
  }
  held_ += std::exchange(other.held_, 0);
}

void budgetShare::reset() {
  if (budget_ && held_ > 0) budget_->give(held_, window_);
  held_ = 0;
}

base::Result<size_t> budgetShare::read(base::http::Body& body, char* buf, size_t n) {
  return budget_ ? budget_->read(body, buf, n) : body.Read(buf, n);
}

const base::Error& ErrBodyBudgetSpent() {
  static const auto* err =
      new base::Error(base::NewError("runtime endpoint busy: the request bodies it holds are at their limit"));
  return *err;
}

}  // namespace tolvy::application

#include "tolvy/base/timer.hpp"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace tolvy::base {
namespace {

class timerImpl final : public Timer {
 public:
  explicit timerImpl(Task fn) : fn_(std::move(fn)) {}
  bool Stop() override;
  // Claims the timer for running; false when it was stopped.
  bool claim() {
    bool expected = false;
    return done_.compare_exchange_strong(expected, true);
  }
  Task fn_;

 private:
  std::atomic<bool> done_{false};
};

// Deadlines in order; the thread sleeps until the earliest one or a new earlier one. Leaked with the
// process, like every process-wide table.
class scheduler {
 public:
  static scheduler& get() {
    static auto* s = new scheduler;
    return *s;
  }

  void add(std::chrono::steady_clock::time_point at, std::shared_ptr<timerImpl> t) {
    {
      std::lock_guard lock(mu_);
      due_.emplace(at, std::move(t));
      if (!started_) {
        started_ = true;
        std::thread([this] { loop(); }).detach();
      }
    }
    cv_.notify_one();
  }

  void remove(const timerImpl* t) {
    std::lock_guard lock(mu_);
    std::erase_if(due_, [t](const auto& entry) { return entry.second.get() == t; });
  }

 private:
  void loop() {
    std::unique_lock lock(mu_);
    for (;;) {
      if (due_.empty()) {
        cv_.wait(lock);
        continue;
      }
      auto first = due_.begin();
      // A copy: the wait reads the deadline again once it wakes, and a Stop meanwhile may have erased the
      // entry that holds it.
      const std::chrono::steady_clock::time_point at = first->first;
      if (std::chrono::steady_clock::now() < at) {
        cv_.wait_until(lock, at);
        continue;
      }
      std::shared_ptr<timerImpl> t = std::move(first->second);
      due_.erase(first);
      lock.unlock();
      if (t->claim()) GoGuarded(std::move(t->fn_));
      lock.lock();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::multimap<std::chrono::steady_clock::time_point, std::shared_ptr<timerImpl>> due_;
  bool started_ = false;
};

bool timerImpl::Stop() {
  if (!claim()) return false;
  scheduler::get().remove(this);
  return true;
}

}  // namespace

std::shared_ptr<Timer> AfterFunc(std::chrono::nanoseconds d, Task fn) {
  auto t = std::make_shared<timerImpl>(std::move(fn));
  scheduler::get().add(std::chrono::steady_clock::now() + d, t);
  return t;
}

}  // namespace tolvy::base

// A bounded, blocking queue between threads (a Go channel without close): Send waits while the queue is
// full, Receive waits while it is empty. Capacity 0 is a rendezvous: Send returns once a receiver has
// taken the value.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace tolvy::base {

template <typename T>
class BoundedQueue {
 public:
  explicit BoundedQueue(size_t capacity) : capacity_(capacity) {}
  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  size_t Capacity() const noexcept { return capacity_; }

  // Blocks while the queue is full (for capacity 0: until a receiver has taken the value).
  void Send(T value);
  // Sends only when that needs no waiting: there is room, or (capacity 0) a receiver is waiting.
  bool TrySend(T value);
  // Blocks while the queue is empty.
  T Receive();
  std::optional<T> TryReceive();
  // Waits at most timeout for a value.
  std::optional<T> ReceiveFor(std::chrono::nanoseconds timeout);
  // Values queued now (never more than the capacity; always 0 for a rendezvous queue).
  size_t Size() const;

 private:
  // Takes the front value (the queue is not empty) and wakes the sender waiting for it or for room.
  T take(std::unique_lock<std::mutex>& lock);

  const size_t capacity_;
  mutable std::mutex mu_;
  std::condition_variable notEmpty_;
  std::condition_variable notFull_;
  std::deque<T> items_;
  size_t waitingReceivers_ = 0;
  // Rendezvous bookkeeping: values handed over so far and values taken so far.
  unsigned long long sent_ = 0, taken_ = 0;
};

template <typename T>
void BoundedQueue<T>::Send(T value) {
  std::unique_lock lock(mu_);
  if (capacity_ == 0) {
    items_.push_back(std::move(value));
    const unsigned long long ticket = ++sent_;
    notEmpty_.notify_one();
    notFull_.wait(lock, [&] { return taken_ >= ticket; });
    return;
  }
  notFull_.wait(lock, [&] { return items_.size() < capacity_; });
  items_.push_back(std::move(value));
  lock.unlock();
  notEmpty_.notify_one();
}

template <typename T>
bool BoundedQueue<T>::TrySend(T value) {
  std::unique_lock lock(mu_);
  if (capacity_ == 0) {
    // Only when a receiver is waiting and no earlier value is still waiting for one.
    if (waitingReceivers_ <= items_.size()) return false;
    items_.push_back(std::move(value));
    ++sent_;
    lock.unlock();
    notEmpty_.notify_one();
    return true;
  }
  if (items_.size() >= capacity_) return false;
  items_.push_back(std::move(value));
  lock.unlock();
  notEmpty_.notify_one();
  return true;
}

template <typename T>
T BoundedQueue<T>::Receive() {
  std::unique_lock lock(mu_);
  ++waitingReceivers_;
  notEmpty_.wait(lock, [&] { return !items_.empty(); });
  --waitingReceivers_;
  return take(lock);
}

template <typename T>
std::optional<T> BoundedQueue<T>::TryReceive() {
  std::unique_lock lock(mu_);
  if (items_.empty()) return std::nullopt;
  return take(lock);
}

template <typename T>
std::optional<T> BoundedQueue<T>::ReceiveFor(std::chrono::nanoseconds timeout) {
  std::unique_lock lock(mu_);
  ++waitingReceivers_;
  const bool ready = notEmpty_.wait_for(lock, timeout, [&] { return !items_.empty(); });
  --waitingReceivers_;
  if (!ready) return std::nullopt;
  return take(lock);
}

template <typename T>
T BoundedQueue<T>::take(std::unique_lock<std::mutex>& lock) {
  T value = std::move(items_.front());
  items_.pop_front();
  if (capacity_ == 0) {
    ++taken_;
    notFull_.notify_all();  // each sender waits for its own ticket
    return value;
  }
  lock.unlock();
  notFull_.notify_one();
  return value;
}

template <typename T>
size_t BoundedQueue<T>::Size() const {
  std::lock_guard lock(mu_);
  return capacity_ == 0 ? 0 : items_.size();
}

}  // namespace tolvy::base

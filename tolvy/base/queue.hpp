// A bounded, blocking queue between threads (a Go channel): Send waits while the queue is full, Receive
// waits while it is empty. Capacity 0 is a rendezvous: Send returns once a receiver has taken the value.
// A closed queue still hands out what it holds, then tells receivers that it is closed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "tolvy/base/panic.hpp"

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

  // Closes the queue: every waiting receiver wakes. Sending on a closed queue, or closing it twice, panics.
  // Receive on a closed, drained queue returns a value-initialised T; TryReceive and ReceiveFor nothing.
  void Close();
  bool Closed() const;
  // Blocks until a value arrives or the queue is closed and drained; nothing then.
  std::optional<T> ReceiveOrClosed();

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
  bool closed_ = false;
};

template <typename T>
void BoundedQueue<T>::Send(T value) {
  std::unique_lock lock(mu_);
  if (closed_) Panic("send on closed queue");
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
  if (closed_) Panic("send on closed queue");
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
  notEmpty_.wait(lock, [&] { return !items_.empty() || closed_; });
  --waitingReceivers_;
  if (items_.empty()) {
    if constexpr (std::is_default_constructible_v<T>) {
      return T{};
    } else {
      Panic("receive on closed queue");
    }
  }
  return take(lock);
}

template <typename T>
std::optional<T> BoundedQueue<T>::ReceiveOrClosed() {
  std::unique_lock lock(mu_);
  ++waitingReceivers_;
  notEmpty_.wait(lock, [&] { return !items_.empty() || closed_; });
  --waitingReceivers_;
  if (items_.empty()) return std::nullopt;
  return take(lock);
}

template <typename T>
void BoundedQueue<T>::Close() {
  {
    std::lock_guard lock(mu_);
    if (closed_) Panic("close of closed queue");
    closed_ = true;
  }
  notEmpty_.notify_all();
}

template <typename T>
bool BoundedQueue<T>::Closed() const {
  std::lock_guard lock(mu_);
  return closed_;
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
  notEmpty_.wait_for(lock, timeout, [&] { return !items_.empty() || closed_; });
  --waitingReceivers_;
  if (items_.empty()) return std::nullopt;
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

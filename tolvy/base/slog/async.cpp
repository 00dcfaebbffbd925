/*
 * Runs log handlers on one dedicated writer thread. State holds the FIFO queue, a pending count
 * and two condition variables, and is shared by the writer object, the thread and the exit drain.
 * push enqueues under the mutex and wakes the thread. run takes items in order and handles each
 * one outside the lock. flush waits until pending reaches zero, and the destructor stops the
 * thread only after the queue is empty.
 */
#include "tolvy/base/slog/async.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>

#include "tolvy/base/exit.hpp"

namespace tolvy::base::slog {

struct AsyncWriter::State {
  struct Item {
    std::shared_ptr<const Handler> handler;
    Record record;
  };

  explicit State(Recover r) : recover(std::move(r)) {}

  void run() {
    for (;;) {
      std::unique_lock lock(mu);
      wake.wait(lock, [&] { return !queue.empty() || stopping; });
      // The loop returns only once the queue is empty, so a stop request still lets every queued
      // record be handled first.
      if (queue.empty()) return;
      Item item = std::move(queue.front());
      queue.pop_front();
      // The handler runs unlocked, so callers pushing records never wait on output.
      lock.unlock();
      try {
        (void)item.handler->Handle(item.record);
      } catch (...) {
        if (recover) recover(std::current_exception());
      }
      lock.lock();
      // pending drops only after the handler finishes, so a flush also waits for the record in
      // progress.
      if (--pending == 0) idle.notify_all();
    }
  }

  bool flush(std::chrono::nanoseconds timeout) {
    std::unique_lock lock(mu);
    // On the writer thread, pending counts the record being handled, so waiting there would never
    // end.
    if (std::this_thread::get_id() == writer) return pending == 0;
    return idle.wait_for(lock, timeout, [&] { return pending == 0; });
  }

  const Recover recover;
  std::mutex mu;
  std::condition_variable wake;
  std::condition_variable idle;
  std::deque<Item> queue;
  size_t pending = 0;  // queued or being handled
  bool stopping = false;
  std::thread::id writer;
};

AsyncWriter::AsyncWriter(Recover recover) : state_(std::make_shared<State>(std::move(recover))) {
  // The drain holds only a weak reference, so it does nothing once the state is gone.
  std::weak_ptr<State> weak = state_;
  AddExitDrain([weak] {
    if (auto s = weak.lock()) s->flush(kExitDrainTimeout);
  });
  // The lock keeps any flush from reading writer before the thread id is stored.
  std::lock_guard lock(state_->mu);
  thread_ = std::thread([s = state_] { s->run(); });
  state_->writer = thread_.get_id();
}

// stopping is set under the lock so run cannot miss it between its predicate check and its wait.
AsyncWriter::~AsyncWriter() {
  {
    std::lock_guard lock(state_->mu);
    state_->stopping = true;
  }
  state_->wake.notify_all();
  thread_.join();
}

bool AsyncWriter::Flush(std::chrono::nanoseconds timeout) { return state_->flush(timeout); }

// pending rises under the same lock as the enqueue, so a Flush that starts after push returns will
// wait for this record.
void AsyncWriter::push(std::shared_ptr<const Handler> handler, Record record) {
  {
    std::lock_guard lock(state_->mu);
    state_->queue.push_back(State::Item{std::move(handler), std::move(record)});
    ++state_->pending;
  }
  state_->wake.notify_one();
}

}  // namespace tolvy::base::slog

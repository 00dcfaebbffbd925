#include "tolvy/base/go.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <tuple>
#include <thread>
#include <utility>
#include <vector>

#include "tolvy/base/error.hpp"
#include "tolvy/base/exit.hpp"
#include "tolvy/base/try_go.hpp"
#include "tolvy/base/sprintf.hpp"

namespace tolvy::base {
namespace {

constexpr auto kIdleRetirement = std::chrono::seconds(10);
// A thread that finished its task sleeps at once; it does not watch for the next one. A watch saves one
// wake-up of a sleeping thread (about 10-20 µs on a virtual machine) only when a task comes during it, and
// while it lasts it holds a CPU that the threads doing the work (the main thread, the page's process) would
// take: with a page's 64 calls in flight, threads that watched spent about a quarter of the pool's CPU time
// doing so, and the process answered fewer calls per second than without any watch.

// Longer waits are treated as "forever"; it keeps deadline arithmetic clear of overflow.
constexpr auto kLongestWait = std::chrono::hours(24 * 365);

using PanicHandler = void (*)(std::exception_ptr);

// One pool thread. Its task is handed over under Pool::mu and the thread sleeps on its own condition
// variable, so a start wakes exactly the thread it chose.
struct Worker {
  std::condition_variable wake;
  // Under Pool::mu.
  bool hasTask = false;
  Task task;
  PanicHandler onPanic = nullptr;
};

struct Pool {
  std::mutex mu;
  // Idle threads, most recently idle last: reusing that one finds its stack and caches warm, and lets the
  // coldest ones at the front retire.
  std::vector<std::shared_ptr<Worker>> idle;
  std::atomic<size_t> running{0};
  std::atomic<size_t> threads{0};
  std::condition_variable tasksIdle;
  size_t idleWaiters = 0;

  // Tasks started while no thread was idle and the system would make no new one; the next thread that
  // finishes a task takes them, oldest first.
  std::deque<std::pair<Task, PanicHandler>> overflow;

  std::mutex recoveryMu;
  std::shared_ptr<const std::function<void(std::exception_ptr)>> recovery;
};

Pool& pool() {
  static auto* p = new Pool;  // never destroyed: pool threads outlive static destruction
  return *p;
}

// Called with p.mu held.
void taskFinishedLocked(Pool& p) {
  if (p.running.fetch_sub(1) == 1 && p.idleWaiters > 0) p.tasksIdle.notify_all();
}

void runTask(Task& task, PanicHandler onPanic) {
  try {
    task();
  } catch (...) {
    onPanic(std::current_exception());
  }
  task = nullptr;  // the task's captures are released before the thread is offered again
}

void workerLoop(std::shared_ptr<Worker> self, Task task, PanicHandler onPanic) {
  Pool& p = pool();
  for (;;) {
    runTask(task, onPanic);
    std::unique_lock lock(p.mu);
    taskFinishedLocked(p);
    if (!p.overflow.empty()) {
      std::tie(task, onPanic) = std::move(p.overflow.front());
      p.overflow.pop_front();
      continue;
    }
    p.idle.push_back(self);
    if (!self->wake.wait_for(lock, kIdleRetirement, [&] { return self->hasTask; })) {
      // No task was handed over, so this thread is still on the idle list.
      p.idle.erase(std::find(p.idle.begin(), p.idle.end(), self));
      p.threads.fetch_sub(1);
      return;
    }
    // Whoever handed the task over is done with it: the list no longer holds this thread.
    self->hasTask = false;
    task = std::move(self->task);
    onPanic = self->onPanic;
  }
}

// Hands fn to an idle thread or a new one. When there is neither (the system refuses a thread), fn is
// left with the caller and the error says why.
Error tryStart(Task& fn, PanicHandler onPanic) {
  if (!fn) throw std::invalid_argument("go of nil func value");
  Pool& p = pool();
  std::unique_lock lock(p.mu);
  p.running.fetch_add(1);
  if (!p.idle.empty()) {
    std::shared_ptr<Worker> worker = std::move(p.idle.back());
    p.idle.pop_back();
    worker->task = std::move(fn);
    worker->onPanic = onPanic;
    worker->hasTask = true;
    lock.unlock();
    // Our reference keeps the worker alive even if it has already woken.
    worker->wake.notify_one();
    return nullptr;
  }
  p.threads.fetch_add(1);
  lock.unlock();
  // The task waits in the worker until the thread runs, so that a thread the system refuses leaves it
  // with the caller.
  auto worker = std::make_shared<Worker>();
  worker->task = std::move(fn);
  try {
    std::thread([worker, onPanic] { workerLoop(worker, std::move(worker->task), onPanic); }).detach();
    return nullptr;
  } catch (const std::system_error& e) {
    fn = std::move(worker->task);
    lock.lock();
    p.threads.fetch_sub(1);
    taskFinishedLocked(p);
    return Errorf("cannot start a task: %s", e.code().message());
  }
}

// A task that finds no thread waits for the next one to come free rather than ending the process.
void start(Task fn, PanicHandler onPanic) {
  if (!tryStart(fn, onPanic)) return;
  Pool& p = pool();
  std::lock_guard lock(p.mu);
  p.running.fetch_add(1);
  p.overflow.emplace_back(std::move(fn), onPanic);
}

std::string panicText(const std::exception_ptr& panic) {
  if (!panic) return "unknown exception";
  try {
    std::rethrow_exception(panic);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

void Go(Task fn) { start(std::move(fn), UnrecoveredPanic); }

void GoGuarded(Task fn) { start(std::move(fn), RecoverPanic); }

Error TryGoGuarded(Task& fn) { return tryStart(fn, RecoverPanic); }

void SetPanicRecovery(std::function<void(std::exception_ptr)> handler) {
  std::shared_ptr<const std::function<void(std::exception_ptr)>> installed;
  if (handler) installed = std::make_shared<const std::function<void(std::exception_ptr)>>(std::move(handler));
  Pool& p = pool();
  std::lock_guard lock(p.recoveryMu);
  p.recovery.swap(installed);
}

void RecoverPanic(std::exception_ptr panic) {
  std::shared_ptr<const std::function<void(std::exception_ptr)>> recovery;
  {
    Pool& p = pool();
    std::lock_guard lock(p.recoveryMu);
    recovery = p.recovery;
  }
  if (!recovery) UnrecoveredPanic(std::move(panic));
  try {
    (*recovery)(std::move(panic));
  } catch (...) {
    UnrecoveredPanic(std::current_exception());  // a recovery that panics is not recovered again
  }
}

void UnrecoveredPanic(std::exception_ptr panic) {
  fmt::print(stderr, "panic: {}\n", panicText(panic));
  Exit(2);
}

size_t RunningTasks() noexcept { return pool().running.load(); }

bool WaitTasksIdle(std::chrono::nanoseconds timeout) {
  Pool& p = pool();
  std::unique_lock lock(p.mu);
  ++p.idleWaiters;
  const bool idle = p.tasksIdle.wait_for(lock, std::min<std::chrono::nanoseconds>(timeout, kLongestWait),
                                         [&] { return p.running.load() == 0; });
  --p.idleWaiters;
  return idle;
}

size_t PoolThreads() noexcept { return pool().threads.load(); }

}  // namespace tolvy::base

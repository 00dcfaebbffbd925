#include "tolvy/base/go.hpp"

#include <fmt/format.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <cstdio>
#include <limits>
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
// A thread that just finished a task watches for the next one this long before it sleeps: a task started
// in that window costs no wake-up. Bounded, and done by at most half as many threads as there are CPUs the
// process may run on: a spinner on a small machine takes the CPU from the threads that do the work. And only
// while one of the last few tasks started soon after the task finish before it (kSpinForWaitsUnder): when
// tasks come further apart, a watch saves less than it costs. It would save one wake-up of a sleeping thread
// (about 10-20 µs on a virtual machine), and while it lasts it holds a CPU that the thread that will start
// the next task may be woken onto, which then waits for the watch to end: a page's calls one at a time come
// some tens of microseconds after the last finish, and watching for them made each call slower, not faster.
constexpr auto kSpinBeforeSleep = std::chrono::microseconds(50);
constexpr auto kSpinForWaitsUnder = std::chrono::microseconds(15);
// A wait from a finish to a start not seen yet.
constexpr int64_t kNoWait = std::numeric_limits<int64_t>::max();
// Longer waits are treated as "forever"; it keeps deadline arithmetic clear of overflow.
constexpr auto kLongestWait = std::chrono::hours(24 * 365);

using PanicHandler = void (*)(std::exception_ptr);

// The CPUs this process may run on (a CPU set or affinity limits them), not those the machine has.
unsigned usableCPUs() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  return std::max(1u, std::thread::hardware_concurrency());
}

enum WorkerState : int { kAwake, kSleeping, kHasTask };

// One pool thread. Its task is handed over under Pool::mu and the thread sleeps on its own condition
// variable, so a start wakes exactly the thread it chose, and only when it is asleep.
struct Worker {
  std::condition_variable wake;
  // Written under Pool::mu; read without it while the thread spins.
  std::atomic<int> state{kAwake};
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
  std::atomic<unsigned> spinning{0};
  // When a task last finished, the last few waits from a finish to the next start (what a spin would have
  // had to wait) and the shortest of them, in nanoseconds.
  std::chrono::steady_clock::time_point lastFinish{};
  std::array<int64_t, 4> waits{kNoWait, kNoWait, kNoWait, kNoWait};
  size_t nextWait = 0;
  std::atomic<int64_t> shortestWaitNs{kNoWait};
  // A quarter of the CPUs, none on fewer than four: a spinner holds a CPU that the threads doing the work
  // (the main thread, the page's process) would take, and on a small machine that costs more than the
  // wake-up it saves. Measured on 8 CPUs with 64 calls in flight, half of them spinning spent about a
  // quarter of the pool's CPU time watching.
  const unsigned maxSpinning = usableCPUs() / 4;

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

// Called with p.mu held, at each start.
void noteStartLocked(Pool& p, std::chrono::steady_clock::time_point now) {
  p.waits[p.nextWait] = std::chrono::nanoseconds(now - p.lastFinish).count();
  p.nextWait = (p.nextWait + 1) % p.waits.size();
  p.shortestWaitNs.store(*std::min_element(p.waits.begin(), p.waits.end()), std::memory_order_relaxed);
}

// Called with p.mu held.
void taskFinishedLocked(Pool& p) {
  p.lastFinish = std::chrono::steady_clock::now();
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

void cpuRelax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  __asm__ __volatile__("yield");
#endif
}

// Watches for a task for a short while; true when one was handed over.
bool spinForTask(Pool& p, const Worker& self) {
  if (p.shortestWaitNs.load(std::memory_order_relaxed) > std::chrono::nanoseconds(kSpinForWaitsUnder).count()) {
    return false;
  }
  if (p.spinning.fetch_add(1) >= p.maxSpinning) {
    p.spinning.fetch_sub(1);
    return false;
  }
  const auto until = std::chrono::steady_clock::now() + kSpinBeforeSleep;
  bool handed = false;
  for (int i = 1; !handed; ++i) {
    handed = self.state.load(std::memory_order_acquire) == kHasTask;
    if (i % 64 == 0 && std::chrono::steady_clock::now() >= until) break;
    cpuRelax();
  }
  p.spinning.fetch_sub(1);
  return handed;
}

void workerLoop(std::shared_ptr<Worker> self, Task task, PanicHandler onPanic) {
  Pool& p = pool();
  for (;;) {
    runTask(task, onPanic);
    {
      std::lock_guard lock(p.mu);
      taskFinishedLocked(p);
      if (!p.overflow.empty()) {
        std::tie(task, onPanic) = std::move(p.overflow.front());
        p.overflow.pop_front();
        continue;
      }
      self->state.store(kAwake, std::memory_order_relaxed);
      p.idle.push_back(self);
    }
    if (!spinForTask(p, *self)) {
      std::unique_lock lock(p.mu);
      if (self->state.load(std::memory_order_relaxed) != kHasTask) {
        self->state.store(kSleeping, std::memory_order_relaxed);
        const bool handed = self->wake.wait_for(
            lock, kIdleRetirement, [&] { return self->state.load(std::memory_order_relaxed) == kHasTask; });
        if (!handed) {
          // No task was handed over, so this thread is still on the idle list.
          p.idle.erase(std::find(p.idle.begin(), p.idle.end(), self));
          p.threads.fetch_sub(1);
          return;
        }
      }
    }
    // Whoever handed the task over is done with it: the list no longer holds this thread.
    task = std::move(self->task);
    onPanic = self->onPanic;
  }
}

// Hands fn to an idle thread or a new one. When there is neither (the system refuses a thread), fn is
// left with the caller and the error says why.
Error tryStart(Task& fn, PanicHandler onPanic) {
  if (!fn) throw std::invalid_argument("go of nil func value");
  Pool& p = pool();
  const auto now = std::chrono::steady_clock::now();
  std::unique_lock lock(p.mu);
  p.running.fetch_add(1);
  noteStartLocked(p, now);
  if (!p.idle.empty()) {
    // A thread still awake (watching for a task, or not yet asleep) takes it without a wake-up. The threads
    // that watch went idle just before those that found no room to watch and sleep, so one is looked for
    // among the few most recently idle; else the most recently idle one is woken.
    auto chosen = p.idle.end() - 1;
    const auto nearest = p.idle.end() - std::min<ptrdiff_t>(p.idle.size(), p.maxSpinning + 1);
    for (auto it = p.idle.end(); it != nearest;) {
      --it;
      if ((*it)->state.load(std::memory_order_relaxed) == kAwake) {
        chosen = it;
        break;
      }
    }
    std::shared_ptr<Worker> worker = std::move(*chosen);
    p.idle.erase(chosen);
    worker->task = std::move(fn);
    worker->onPanic = onPanic;
    const int was = worker->state.exchange(kHasTask, std::memory_order_acq_rel);
    lock.unlock();
    // A spinning thread sees the task by itself. Our reference keeps the worker alive even if it has
    // already woken.
    if (was == kSleeping) worker->wake.notify_one();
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

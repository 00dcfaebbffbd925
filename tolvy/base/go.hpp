// Tasks: Go(fn) runs fn concurrently on an elastic pool of threads. An idle thread is reused; when none is
// idle a thread is added, without a cap, so a blocked task never delays another. Idle threads retire after
// a while.
#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>

#include "tolvy/base/function.hpp"

namespace tolvy::base {

using Task = UniqueFunction<void()>;

// Runs fn on a task of its own. An exception escaping fn is an unrecovered panic: it is reported on
// standard error and the process ends with status 2.
void Go(Task fn);

// Runs fn on a task of its own under panic recovery: an exception escaping fn is handed, on the task's
// thread, to the handler installed with SetPanicRecovery; without a handler it is an unrecovered panic.
void GoGuarded(Task fn);

// Installs the recovery used by GoGuarded (and by anything else that recovers panics through
// RecoverPanic). The application installs its own when it is created.
void SetPanicRecovery(std::function<void(std::exception_ptr)> handler);

// Hands a caught exception to the installed recovery, or treats it as an unrecovered panic.
void RecoverPanic(std::exception_ptr panic);

// Reports an exception nobody recovers ("panic: <text>" on standard error) and exits with status 2.
[[noreturn]] void UnrecoveredPanic(std::exception_ptr panic);

// Tasks started with Go or GoGuarded that have not finished yet.
size_t RunningTasks() noexcept;

// Waits until no task is running; false when the timeout passed first. For tests, in place of sleeps.
bool WaitTasksIdle(std::chrono::nanoseconds timeout);

// Threads currently owned by the pool (busy or idle).
size_t PoolThreads() noexcept;

}  // namespace tolvy::base

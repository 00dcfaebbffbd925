// Starting a task that must not wait. Go's pool grows without a cap, but the system may refuse a thread:
// then Go keeps the task until a pool thread comes free, and a caller that would rather refuse the work
// (the request loop, which answers instead of queueing) uses TryGoGuarded.
#pragma once

#include "tolvy/base/error.hpp"
#include "tolvy/base/go.hpp"

namespace tolvy::base {

// GoGuarded, unless no thread is idle and the system refuses a new one: then fn is not run, stays with the
// caller, and the error says why ("cannot start a task: Resource temporarily unavailable").
Error TryGoGuarded(Task& fn);

}  // namespace tolvy::base

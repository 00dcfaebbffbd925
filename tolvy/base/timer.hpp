// One-shot timers: AfterFunc runs a function on a task of its own once a duration has passed, unless the
// timer was stopped first. One scheduler thread serves every timer of the process.
#pragma once

#include <chrono>
#include <memory>

#include "tolvy/base/go.hpp"

namespace tolvy::base {

class Timer {
 public:
  virtual ~Timer() = default;
  // Prevents the function from running; false when it already started or the timer was stopped before.
  virtual bool Stop() = 0;
};

// Runs fn under panic recovery (GoGuarded) after d.
std::shared_ptr<Timer> AfterFunc(std::chrono::nanoseconds d, Task fn);

}  // namespace tolvy::base

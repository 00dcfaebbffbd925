// Where exceptions were thrown. Every throw in the process records the call stack of the code that throws
// (program counters only, in a small ring per thread, nothing allocated), so that a recovery point, which
// runs after the stack has unwound, can still report the function that threw. Names are resolved only
// when a report is written (Stack::Frames).
#pragma once

#include <exception>

#include "tolvy/base/stack.hpp"

namespace tolvy::base {

// How many of a thread's latest throws are remembered, and how deep each stack is kept.
inline constexpr size_t kThrowRing = 8;
inline constexpr size_t kThrowDepth = 64;

// The stack recorded when the exception held by panic was thrown, innermost first: its first frame is the
// function that threw. Empty when that throw was not seen on the calling thread: the exception was thrown
// on another thread, made without a throw (std::make_exception_ptr), or pushed out of the ring by
// kThrowRing later throws.
Stack ThrownStack(const std::exception_ptr& panic);

}  // namespace tolvy::base

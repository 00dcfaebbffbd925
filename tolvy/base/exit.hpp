// Ending the process: drain what is queued for output, flush the standard streams, and _exit without
// running static destructors while tasks may still be alive.
#pragma once

#include <functional>

namespace tolvy::base {

// Registers a function that Exit runs before flushing (the logger drains its queue here). Drains run in
// registration order; each is given a bounded chance to finish and must not call Exit.
void AddExitDrain(std::function<void()> drain);

[[noreturn]] void Exit(int code);

}  // namespace tolvy::base

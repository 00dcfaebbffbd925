// The main thread's run loop, hosted in GLib's default main context so that a GLib-based web view can share
// it. Posted functions run on the main thread in the order they were posted.
#pragma once

#include <chrono>

#include "tolvy/base/function.hpp"

namespace tolvy::toolkit {

using MainFunction = base::UniqueFunction<void()>;

// Queues fn to run on the main thread. Callable from any thread, also before the loop runs: what is posted
// early runs once the loop runs.
void PostToMain(MainFunction fn);

// Queues fn to run on the main thread once the delay has passed.
void PostToMainAfter(std::chrono::nanoseconds delay, MainFunction fn);

// Runs the loop on the main thread until StopMain. Runs may nest (modal sessions); StopMain ends the
// innermost one.
void RunMain();

// Ends the innermost RunMain once the functions posted before it have run. Callable from any thread; a stop
// requested while no loop runs ends the next RunMain.
void StopMain();

// Nesting depth of RunMain (0 when no loop runs). Main thread only.
int MainRunDepth();

}  // namespace tolvy::toolkit

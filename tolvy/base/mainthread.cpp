#include "tolvy/base/mainthread.hpp"

#include <unistd.h>

namespace tolvy::base {
namespace {

std::thread::id& mainThreadSlot() {
  static std::thread::id id;
  return id;
}

// Runs while the executable is initialised, on the initial thread, before any static object of the
// program can start a thread.
__attribute__((constructor(101))) void recordMainThread() { mainThreadSlot() = std::this_thread::get_id(); }

}  // namespace

std::thread::id MainThreadID() noexcept { return mainThreadSlot(); }

bool IsMainThread() noexcept { return std::this_thread::get_id() == mainThreadSlot(); }

}  // namespace tolvy::base

// The process's main thread: the initial thread, recorded before main runs. The toolkit's run loop lives
// there and every native call is made there.
#pragma once

#include <thread>

namespace tolvy::base {

std::thread::id MainThreadID() noexcept;
bool IsMainThread() noexcept;

}  // namespace tolvy::base

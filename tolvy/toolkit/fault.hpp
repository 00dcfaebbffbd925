// Faults that end a native program at once (a message to a released object, a call off the main thread):
// the toolkit ends the process the same way, so that tests cannot pass over them.
#pragma once

#include <string_view>

namespace tolvy::toolkit {

[[noreturn]] void Fault(std::string_view what);

// Faults unless called on the main thread.
void RequireMainThread(std::string_view op);

}  // namespace tolvy::toolkit

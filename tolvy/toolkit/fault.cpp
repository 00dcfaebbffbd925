/*
 * Prints a toolkit fault to stderr and aborts, flushing first so the message survives; %.*s prints
 * a string_view that need not end in a null.
 */
#include "tolvy/toolkit/fault.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tolvy/base/mainthread.hpp"

namespace tolvy::toolkit {

void Fault(std::string_view what) {
  std::fprintf(stderr, "toolkit fault: %.*s\n", static_cast<int>(what.size()), what.data());
  std::fflush(stderr);
  std::abort();
}

void RequireMainThread(std::string_view op) {
  if (!base::IsMainThread()) Fault(std::string(op) + " called off the main thread");
}

}  // namespace tolvy::toolkit

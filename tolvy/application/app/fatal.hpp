// Fatal errors and panic recovery.
#pragma once

#include <exception>
#include <string_view>

#include "tolvy/base/error.hpp"
#include "tolvy/base/panic.hpp"
#include "tolvy/base/sprintf.hpp"

namespace tolvy::application {

using PanicDetails = base::PanicDetails;
using FatalError = base::FatalError;

// The package-level fatal path: the framed report, with the line asking to report it, goes to the
// application's error path, or to standard output when no application exists; the process exits with 1.
[[noreturn]] void fatalError(base::Error err);

template <typename... Args>
[[noreturn]] void Fatal(std::string_view format, const Args&... args) {
  fatalError(base::Errorf(format, args...));
}

// The recovery point of a guarded task, given the exception that escaped it. The details go to the
// PanicHandler option; without one the panic is fatal. Returns the panic as an error.
[[gnu::noinline]] base::Error handlePanic(const std::exception_ptr& panic, size_t skipEnd = 0);

// Hands the details to the PanicHandler option, or ends the process with the framed report.
void processPanic(const PanicDetails& details);

}  // namespace tolvy::application

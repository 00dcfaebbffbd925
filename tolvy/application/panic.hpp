// Fatal errors and panic recovery.
#pragma once

#include <chrono>
#include <exception>
#include <string>

#include "tolvy/base/error.hpp"
#include "tolvy/base/sprintf.hpp"

namespace tolvy::application {

struct PanicDetails {
  std::string StackTrace;
  base::Error Error;
  std::chrono::system_clock::time_point Time;
  std::string FullStackTrace;
};

// A condition the runtime cannot continue from. Its text is the framed report.
class FatalError final : public base::ErrorValue {
 public:
  FatalError(base::Error err, bool internal) : err_(std::move(err)), internal_(internal) {}
  std::string Message() const override;
  std::vector<base::Error> Causes() const override { return {err_}; }
  const base::Error& Unwrap() const { return err_; }
  bool Internal() const { return internal_; }

 private:
  base::Error err_;
  bool internal_;
};

// The package-level fatal path: the framed report (with the tracker line) goes to the application's error
// path, or to standard output when no application exists; then the process exits with status 1.
[[noreturn]] void fatalError(base::Error err);

template <typename... Args>
[[noreturn]] void Fatal(std::string_view format, const Args&... args) {
  fatalError(base::Errorf(format, args...));
}

// The recovery point of a guarded task, given the exception that escaped it: the panic goes to the
// PanicHandler option, or is fatal without one. Returns the panic as an error.
base::Error handlePanic(std::exception_ptr panic, int skipEnd = 0);

}  // namespace tolvy::application

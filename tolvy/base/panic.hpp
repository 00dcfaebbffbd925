// Panics and fatal errors. A panic is any exception that escapes application code; Panic raises one on
// purpose and records the stack where it was called. Recovery points turn whatever they caught into an
// error and a stack (PanicDetails); a fatal error prints as a framed report.
#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "tolvy/base/error.hpp"
#include "tolvy/base/stack.hpp"

namespace tolvy::base {

// The exception Panic throws.
class PanicError : public std::exception {
 public:
  PanicError(base::Error err, base::Stack stack);
  const base::Error& Err() const noexcept { return err_; }
  // Where Panic was called: the first frame is Panic's caller.
  const base::Stack& Stack() const noexcept { return stack_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  base::Error err_;
  base::Stack stack_;
  std::string what_;
};

// Throws a PanicError with the stack of the caller.
[[noreturn, gnu::noinline]] void Panic(std::string_view text);
[[noreturn, gnu::noinline]] void Panic(base::Error err);

// The panic value of a caught exception as an error: a Panic's error, a thrown base::Error itself, the
// what() of a std::exception, a thrown string's text, otherwise "thrown value of type T" with the
// thrown type's name. No error for no exception.
base::Error PanicValue(const std::exception_ptr& panic);

// The best stack for a caught exception: where Panic was called; otherwise where it was thrown, when the
// throw happened on this thread (ThrownStack); otherwise the stack at this call, starting at its caller
// after leaving out skip frames of the caller's recovery machinery.
[[gnu::noinline]] base::Stack PanicStack(const std::exception_ptr& panic, size_t skip = 0);

struct PanicDetails {
  // At most kMaxTraceFrames frames as FormatStackTrace writes them, starting at the panicking function.
  std::string StackTrace;
  base::Error Error;
  std::chrono::system_clock::time_point Time;
  // Every frame captured, as FormatFullStack writes them.
  std::string FullStackTrace;
};

// Everything a recovery point reports about a caught exception, stamped now. skipStart is PanicStack's
// skip (for exceptions not raised by Panic, counted from the caller of NewPanicDetails); skipEnd leaves
// out that many outermost frames of StackTrace.
[[gnu::noinline]] PanicDetails NewPanicDetails(const std::exception_ptr& panic, size_t skipStart = 0,
                                               size_t skipEnd = 0);

// Line 3 of an internal fatal report names where to report it.
inline constexpr std::string_view kIssueTracker = "the Tolvy issue tracker";

// The framed report of a fatal error: lines of 72 characters under a FATAL banner, the error's text
// after "Error Details". Internal errors (raised by the runtime itself) ask to be reported.
std::string FatalReport(std::string_view errorText, bool internal);

// A fatal error: prints as its framed report and wraps the underlying error.
class FatalError final : public ErrorValue {
 public:
  FatalError(base::Error err, bool internal) : err_(std::move(err)), internal_(internal) {}
  std::string Message() const override { return FatalReport(err_.Message(), internal_); }
  std::vector<base::Error> Causes() const override { return {err_}; }
  const base::Error& Err() const noexcept { return err_; }
  bool Internal() const noexcept { return internal_; }

 private:
  base::Error err_;
  bool internal_;
};

base::Error NewFatalError(base::Error err, bool internal);

}  // namespace tolvy::base

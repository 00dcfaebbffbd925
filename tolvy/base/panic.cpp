/*
 * Turns a caught exception into an error and a stack, and builds the framed text of fatal errors.
 * Panic throws a PanicError that carries its caller's stack. PanicValue and PanicStack rethrow an
 * exception_ptr to learn what it holds, and NewPanicDetails joins their results with a trimmed
 * trace, a full trace and the current time. FatalReport writes the 72-character framed report that
 * FatalError's Message returns.
 */
#include "tolvy/base/panic.hpp"

#include <cxxabi.h>

#include <string>
#include <typeinfo>

#include "tolvy/base/throw_stack.hpp"

namespace tolvy::base {
namespace {

// Points into the exception object held by panic, and is null for no exception or for any type
// other than PanicError.
const PanicError* asPanicError(const std::exception_ptr& panic) {
  if (!panic) return nullptr;
  try {
    std::rethrow_exception(panic);
  } catch (const PanicError& e) {
    return &e;  // the object lives as long as the exception_ptr does
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

// what_ is built from err_ and not from err, because err may have been moved into err_ by then;
// err_ is declared first, so it is always initialised before what_.
PanicError::PanicError(base::Error err, base::Stack stack)
    : err_(err ? std::move(err) : NewError("panic called with nil error")),
      stack_(std::move(stack)),
      what_(err_.Message()) {}

// Capture(1) leaves out Panic's own frame, so the stack starts at Panic's caller.
void Panic(std::string_view text) { throw PanicError(NewError(std::string(text)), Stack::Capture(1)); }

void Panic(base::Error err) { throw PanicError(std::move(err), Stack::Capture(1)); }

base::Error PanicValue(const std::exception_ptr& panic) {
  if (!panic) return nullptr;
  try {
    std::rethrow_exception(panic);
  } catch (const PanicError& e) {
    return e.Err();
  } catch (const std::exception& e) {
    return NewError(e.what());
  } catch (const base::Error& e) {
    return e ? e : NewError("<nil>");
  } catch (const std::string& s) {
    return NewError(s);
  } catch (const char* s) {
    return NewError(s ? s : "<nil>");
  } catch (...) {
    // Not an exception: its value cannot be printed, its type can.
    const std::type_info* type = abi::__cxa_current_exception_type();
    return NewError(type != nullptr ? "thrown value of type " + Demangle(type->name()) : "unknown panic");
  }
}

Stack PanicStack(const std::exception_ptr& panic, size_t skip) {
  // Taken first, so that this call is never a tail call and the skip count holds.
  Stack here = Stack::Capture(skip + 1);
  // Order of preference: Panic's own stack, then the stack recorded at the throw, then the stack
  // captured above.
  if (const PanicError* e = asPanicError(panic)) return e->Stack();
  if (Stack thrown = ThrownStack(panic); !thrown.Empty()) return thrown;
  return here;
}

PanicDetails NewPanicDetails(const std::exception_ptr& panic, size_t skipStart, size_t skipEnd) {
  // The + 1 leaves out this function's own frame, so skipStart counts from the caller of
  // NewPanicDetails.
  const Stack stack = PanicStack(panic, skipStart + 1);
  const std::vector<Frame> frames = stack.Frames();
  // Only the trace is cut to kMaxTraceFrames; FullStackTrace keeps every frame.
  std::vector<Frame> trace(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(
                                                                  std::min(frames.size(), kMaxTraceFrames)));
  return PanicDetails{FormatStackTrace(trace, skipEnd), PanicValue(panic), std::chrono::system_clock::now(),
                      FormatFullStack(frames)};
}

std::string FatalReport(std::string_view errorText, bool internal) {
  constexpr size_t kWidth = 72;
  std::string out = "\n\n";
  // 32 + 7 + 33 = 72 characters.
  out.append(32, '*').append(" FATAL ").append(33, '*').append("\n");
  out += "*      There has been a catastrophic failure in your application.      *\n";
  if (internal) {
    std::string line = "* Please report this error at ";
    line += kIssueTracker;
    // The line is padded to 70 so that " *" ends it at 72. For example, 53 characters plus 17
    // spaces gives 70. A line already past 70 is left unpadded and runs wider.
    if (line.size() + 2 < kWidth) line.append(kWidth - 2 - line.size(), ' ');
    out.append(line).append(" *\n");
  }
  // 28 + 15 + 29 = 72 characters.
  out.append(28, '*').append(" Error Details ").append(29, '*').append("\n");
  out.append(errorText);
  out += "\n";
  out.append(kWidth, '*').append("\n");
  return out;
}

base::Error NewFatalError(base::Error err, bool internal) { return MakeError<FatalError>(std::move(err), internal); }

}  // namespace tolvy::base

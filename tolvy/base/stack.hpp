// Call stacks: program counters taken cheaply where something goes wrong, resolved into function, file
// and line (GCC's libbacktrace over the executable's debug information, names demangled) only when a
// report is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tolvy::base {

// The most frames a panic's trace shows.
inline constexpr size_t kMaxTraceFrames = 32;

struct Frame {
  std::string Function;  // demangled; "?" when unknown
  std::string File;      // "?" when unknown
  int Line = 0;
};

class Stack {
 public:
  Stack() = default;
  // A stack of program counters taken elsewhere, innermost first, as Capture stores them.
  explicit Stack(std::vector<uintptr_t> pcs) : pcs_(std::move(pcs)) {}

  // The stack of the calling thread, innermost first. skip leaves out that many frames of the caller's
  // own machinery: 0 starts at the function that calls Capture. At most max program counters are kept.
  [[gnu::noinline]] static Stack Capture(size_t skip = 0, size_t max = kMaxCapturedFrames);

  bool Empty() const noexcept { return pcs_.empty(); }
  const std::vector<uintptr_t>& PCs() const noexcept { return pcs_; }

  // The frames, innermost first, at most max of them. Calls inlined at a program counter become frames
  // of their own, as in a source-level view.
  std::vector<Frame> Frames(size_t max = SIZE_MAX) const;

  // How deep Capture looks by default: well past any trace shown, for the full stack text.
  static constexpr size_t kMaxCapturedFrames = 256;

 private:
  std::vector<uintptr_t> pcs_;
};

// The trace of a panic report: "function\n\tat file:line\n" for each frame, leaving out the last skipEnd
// frames when there are more than skipEnd. Empty for no frames.
std::string FormatStackTrace(const std::vector<Frame>& frames, size_t skipEnd = 0);

// A symbol's or type's name as written in source; the name itself when it cannot be demangled.
std::string Demangle(const char* name);

// The full stack text: "function\n\tfile:line\n" for each frame.
std::string FormatFullStack(const std::vector<Frame>& frames);

}  // namespace tolvy::base

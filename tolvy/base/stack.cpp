#include "tolvy/base/stack.hpp"

#include <backtrace.h>
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include <fmt/format.h>

namespace tolvy::base {
namespace {

// Errors of libbacktrace (no debug information, an unreadable executable) leave frames unresolved.
void ignoreError(void*, const char*, int) {}

backtrace_state* state() {
  // Created once and kept: libbacktrace caches the debug information it reads in the state.
  static backtrace_state* s = backtrace_create_state(nullptr, /*threaded=*/1, ignoreError, nullptr);
  return s;
}

struct Collector {
  std::vector<uintptr_t>* pcs;
  size_t max;
};

int collect(void* data, uintptr_t pc) {
  auto* c = static_cast<Collector*>(data);
  if (pc == 0 || pc == static_cast<uintptr_t>(-1)) return 1;  // the end of the stack
  c->pcs->push_back(pc);
  return c->pcs->size() >= c->max ? 1 : 0;
}

// The frames of one program counter, innermost (inlined) first.
int onPcInfo(void* data, uintptr_t, const char* file, int line, const char* function) {
  auto* frames = static_cast<std::vector<Frame>*>(data);
  if (function == nullptr && file == nullptr) return 0;
  frames->push_back(Frame{Demangle(function), file ? file : "?", line});
  return 0;
}

void onSymInfo(void* data, uintptr_t, const char* symbol, uintptr_t, uintptr_t) {
  if (symbol != nullptr) *static_cast<std::string*>(data) = Demangle(symbol);
}

}  // namespace

std::string Demangle(const char* name) {
  if (name == nullptr) return "?";
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && out ? std::string(out.get()) : std::string(name);
}

Stack Stack::Capture(size_t skip, size_t max) {
  std::vector<uintptr_t> pcs;
  pcs.reserve(std::min<size_t>(max, 64));
  Collector c{&pcs, max};
  // libbacktrace's own frame is skipped by it; +1 leaves out this function.
  if (max > 0 && state() != nullptr) backtrace_simple(state(), static_cast<int>(skip + 1), collect, ignoreError, &c);
  Stack s;
  s.pcs_ = std::move(pcs);
  return s;
}

std::vector<Frame> Stack::Frames(size_t max) const {
  std::vector<Frame> frames;
  backtrace_state* st = state();
  // One resolution at a time: the first reads the debug information, and concurrent first readers would
  // each read all of it. Reports are rare, so the wait costs nothing that matters.
  static std::mutex mu;
  std::lock_guard lock(mu);
  for (uintptr_t pc : pcs_) {
    if (frames.size() >= max) break;
    // A return address points after its call; the call itself is one byte before.
    const uintptr_t at = pc - 1;
    std::vector<Frame> here;
    if (st != nullptr) backtrace_pcinfo(st, at, onPcInfo, ignoreError, &here);
    // Debug information names a function briefly ("Run"); the symbol table has its qualified name
    // ("tolvy::application::App::Run()"), which is the one wanted for the function that owns the code.
    std::string symbol;
    if (st != nullptr) backtrace_syminfo(st, at, onSymInfo, ignoreError, &symbol);
    if (here.empty()) here.push_back(Frame{"?", "?", 0});
    if (!symbol.empty()) here.back().Function = std::move(symbol);
    for (Frame& f : here) {
      if (frames.size() >= max) break;
      frames.push_back(std::move(f));
    }
  }
  return frames;
}

std::string FormatStackTrace(const std::vector<Frame>& frames, size_t skipEnd) {
  const size_t n = frames.size() > skipEnd ? frames.size() - skipEnd : frames.size();
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    fmt::format_to(std::back_inserter(out), "{}\n\tat {}:{}\n", frames[i].Function, frames[i].File, frames[i].Line);
  }
  return out;
}

std::string FormatFullStack(const std::vector<Frame>& frames) {
  std::string out;
  for (const Frame& f : frames) fmt::format_to(std::back_inserter(out), "{}\n\t{}:{}\n", f.Function, f.File, f.Line);
  return out;
}

}  // namespace tolvy::base

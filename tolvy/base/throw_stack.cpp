// The throw hook: this program's own __cxa_throw, which every throw in the process reaches (the code of
// the executable binds to it directly, shared libraries such as the C++ library through their symbol
// lookup, which finds the executable first). It records the stack and hands the throw on unchanged.
#include "tolvy/base/throw_stack.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <typeinfo>
#include <vector>

namespace tolvy::base {
namespace {

using CxaThrow = void (*)(void*, std::type_info*, void (*)(void*));

struct ThrowRecord {
  const void* object;
  const std::type_info* type;
  uint32_t depth;
  uintptr_t pcs[kThrowDepth];
};

struct ThrowRing {
  ThrowRecord records[kThrowRing];
  uint32_t next;
};

// Zero-initialised and without a destructor, so it takes no allocation and no registration when a thread
// first throws.
thread_local ThrowRing ring;

struct Unwind {
  uintptr_t* pcs;
  uint32_t depth;
  uint32_t skip;
};

_Unwind_Reason_Code onFrame(_Unwind_Context* context, void* arg) {
  auto* u = static_cast<Unwind*>(arg);
  int beforeInstruction = 0;
  uintptr_t pc = _Unwind_GetIPInfo(context, &beforeInstruction);
  if (pc == 0) return _URC_END_OF_STACK;
  if (u->skip > 0) {
    --u->skip;
    return _URC_NO_REASON;
  }
  // Stored as Stack::Capture stores them: a return address moved back into its call.
  if (beforeInstruction == 0) --pc;
  u->pcs[u->depth++] = pc;
  return u->depth == kThrowDepth ? _URC_END_OF_STACK : _URC_NO_REASON;
}

[[noreturn]] void hookFailed(const char* why) {
  (void)::write(STDERR_FILENO, why, std::strlen(why));
  std::abort();
}

}  // namespace

Stack ThrownStack(const std::exception_ptr& panic) {
  if (!panic) return {};
  // The C++ library keeps an exception_ptr as one pointer to the thrown object, the pointer the throw
  // handed to __cxa_throw.
  static_assert(sizeof(std::exception_ptr) == sizeof(void*));
  const void* object = nullptr;
  std::memcpy(&object, &panic, sizeof object);
#if defined(__GLIBCXX__)
  // An object of a finished throw may have been freed and its address reused: the type must agree too.
  const std::type_info* type = panic.__cxa_exception_type();
#else
  const std::type_info* type = nullptr;
#endif
  const ThrowRing& r = ring;
  for (uint32_t i = 1; i <= kThrowRing && i <= r.next; ++i) {
    const ThrowRecord& rec = r.records[(r.next - i) % kThrowRing];
    if (rec.object != object || (type != nullptr && rec.type != nullptr && *rec.type != *type)) continue;
    return Stack(std::vector<uintptr_t>(rec.pcs, rec.pcs + rec.depth));
  }
  return {};
}

}  // namespace tolvy::base

// A sanitizer runtime that intercepts throws defines this; it is then the next in line.
extern "C" void __interceptor___cxa_throw(void*, std::type_info*, void (*)(void*)) __attribute__((weak));

namespace __cxxabiv1 {

extern "C" void __cxa_throw(void* object, std::type_info* type, void (*destroy)(void*)) {
  using namespace tolvy::base;
  static std::atomic<CxaThrow> next{nullptr};
  CxaThrow forward = next.load(std::memory_order_acquire);
  if (forward == nullptr) {
    forward = __interceptor___cxa_throw != nullptr
                  ? &__interceptor___cxa_throw
                  : reinterpret_cast<CxaThrow>(::dlsym(RTLD_NEXT, "__cxa_throw"));
    if (forward == nullptr || forward == &__cxa_throw) hookFailed("throw hook: no __cxa_throw to forward to\n");
    next.store(forward, std::memory_order_release);
  }

  ThrowRing& r = ring;
  ThrowRecord& rec = r.records[r.next % kThrowRing];
  // The first frame reported is this function's: leave it out, so the thrower comes first.
  Unwind u{rec.pcs, 0, 1};
  _Unwind_Backtrace(onFrame, &u);
  rec.depth = u.depth;
  rec.object = object;
  rec.type = type;
  ++r.next;

  forward(object, type, destroy);
  __builtin_unreachable();
}

}  // namespace __cxxabiv1

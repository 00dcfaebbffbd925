#include "tolvy/base/large_pages.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace tolvy::base {
namespace {
constexpr size_t kLargePageSize = size_t{2} << 20;

uintptr_t alignUp(uintptr_t at) { return (at + kLargePageSize - 1) & ~uintptr_t{kLargePageSize - 1}; }
[[maybe_unused]] uintptr_t alignDown(uintptr_t at) { return at & ~uintptr_t{kLargePageSize - 1}; }
size_t mappedSize(size_t size) { return alignUp(size); }
}  // namespace

void PreferLargePages(void* data, size_t size) {
#ifdef MADV_HUGEPAGE
  if (size < kLargePagesFrom) return;
  const uintptr_t begin = alignUp(reinterpret_cast<uintptr_t>(data));
  const uintptr_t end = alignDown(reinterpret_cast<uintptr_t>(data) + size);
  // A failure (no transparent large pages) leaves the buffer as the allocator gave it.
  if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

void LargeBufferDeleter::operator()(char* data) const {
  if (data == nullptr) return;
  if (size < kLargePagesFrom) {
    ::operator delete[](data);
    return;
  }
  (void)munmap(data, mappedSize(size));
}

LargeBuffer NewLargeBuffer(size_t size) {
  if (size < kLargePagesFrom) {
    return LargeBuffer(static_cast<char*>(::operator new[](size, std::nothrow)), LargeBufferDeleter{size});
  }
  // Mapped one large page over, then trimmed to an aligned start.
  const size_t mapped = mappedSize(size);
  void* raw = mmap(nullptr, mapped + kLargePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return LargeBuffer(nullptr, LargeBufferDeleter{size});
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = alignUp(start);
  if (aligned > start) (void)munmap(raw, aligned - start);
  const uintptr_t end = start + mapped + kLargePageSize;
  if (end > aligned + mapped) (void)munmap(reinterpret_cast<void*>(aligned + mapped), end - (aligned + mapped));
#ifdef MADV_HUGEPAGE
  (void)madvise(reinterpret_cast<void*>(aligned), mapped, MADV_HUGEPAGE);
#endif
  return LargeBuffer(reinterpret_cast<char*>(aligned), LargeBufferDeleter{size});
}

}  // namespace tolvy::base

#include "tolvy/base/large_pages.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace tolvy::base {
namespace {
constexpr size_t kLargePageSize = size_t{2} << 20;

uintptr_t alignUp(uintptr_t at) { return (at + kLargePageSize - 1) & ~uintptr_t{kLargePageSize - 1}; }
[[maybe_unused]] uintptr_t alignDown(uintptr_t at) { return at & ~uintptr_t{kLargePageSize - 1}; }
size_t mappedSize(size_t size) { return alignUp(size); }

// size bytes mapped at a large-page boundary, large pages asked for from offset hugeFrom on (rounded up to
// a large page). Null on failure.
char* mapAligned(size_t size, size_t hugeFrom) {
  // Mapped one large page over, then trimmed to an aligned start. Buffers are mapped for the most they may
  // hold and mostly hold far less: the mapping reserves no memory, which is taken as pages are written.
  const size_t mapped = mappedSize(size);
  void* raw = mmap(nullptr, mapped + kLargePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = alignUp(start);
  if (aligned > start) (void)munmap(raw, aligned - start);
  const uintptr_t end = start + mapped + kLargePageSize;
  if (end > aligned + mapped) (void)munmap(reinterpret_cast<void*>(aligned + mapped), end - (aligned + mapped));
#ifdef MADV_HUGEPAGE
  hugeFrom = alignUp(hugeFrom);
  if (hugeFrom < mapped) (void)madvise(reinterpret_cast<void*>(aligned + hugeFrom), mapped - hugeFrom, MADV_HUGEPAGE);
#else
  (void)hugeFrom;
#endif
  return reinterpret_cast<char*>(aligned);
}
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

void ReleasePages(void* data, size_t size) {
  const uintptr_t pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + pageSize - 1) & ~(pageSize - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(pageSize - 1);
  if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

BufferCache::BufferCache(size_t size, size_t keep, size_t warm)
    : size_(size), keep_(keep), warm_(std::min(alignUp(warm), mappedSize(size))) {}

BufferCache::~BufferCache() {
  for (char* data : kept_) (void)munmap(data, mappedSize(size_));
}

std::shared_ptr<char> BufferCache::Take() {
  char* data = nullptr;
  {
    std::lock_guard lock(mu_);
    if (!kept_.empty()) {
      data = kept_.back();
      kept_.pop_back();
    }
  }
  if (data == nullptr) data = mapAligned(size_, warm_);
  if (data == nullptr) return nullptr;
  return std::shared_ptr<char>(data, [this](char* released) { give(released); });
}

size_t BufferCache::kept() const {
  std::lock_guard lock(mu_);
  return kept_.size();
}

void BufferCache::give(char* data) {
  // Past the warm part the pages go back now, outside the lock; the mapping stays for the next taker.
  const size_t mapped = mappedSize(size_);
  if (warm_ < mapped) (void)madvise(data + warm_, mapped - warm_, MADV_DONTNEED);
  {
    std::lock_guard lock(mu_);
    if (kept_.size() < keep_) {
      kept_.push_back(data);
      return;
    }
  }
  (void)munmap(data, mapped);
}

}  // namespace tolvy::base

// Large buffers and their memory: a buffer of many megabytes written for the first time costs one page fault
// per 4 KiB, which on a virtual machine can cost more than the bytes themselves, unless it takes large pages
// or its memory is already in place.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace tolvy::base {

// Below this, a buffer is left to the allocator as it is.
inline constexpr size_t kLargePagesFrom = size_t{4} << 20;

// Asks the kernel to back the large-page-aligned part of [data, data + size) with large pages when it is
// first written. Only advice: contents are unchanged, and where the system has no such pages nothing
// happens. Call it before the buffer is written; buffers below kLargePagesFrom are skipped.
void PreferLargePages(void* data, size_t size);

// Hands the whole pages within [data, data + size) back to the system: the memory is freed at once and
// reads as zeros when next touched. For buffers of a mapping of their own (BufferCache's); where the system
// cannot, nothing happens.
void ReleasePages(void* data, size_t size);

// Buffers of one size, each filled from its front, kept for the next taker when released: memory used
// again is already in place, where fresh memory costs a fault for every page written. The first `warm`
// bytes of a buffer are faulted in normal pages and kept when it is released; past them it takes large
// pages, which go back to the system on release. At most `keep` released buffers are kept; the others are
// unmapped. Safe for concurrent use; it must outlive the buffers it hands out.
class BufferCache {
 public:
  BufferCache(size_t size, size_t keep, size_t warm);
  BufferCache(const BufferCache&) = delete;
  BufferCache& operator=(const BufferCache&) = delete;
  ~BufferCache();

  size_t size() const noexcept { return size_; }
  // A buffer of size() bytes, contents unspecified; it comes back when its last owner lets go. Null when
  // the memory cannot be had.
  std::shared_ptr<char> Take();
  // The released buffers kept now.
  size_t kept() const;

 private:
  void give(char* data);

  const size_t size_;
  const size_t keep_;
  const size_t warm_;
  mutable std::mutex mu_;
  std::vector<char*> kept_;
};

}  // namespace tolvy::base

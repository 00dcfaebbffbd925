// Large buffers faulted in large pages: a buffer of many megabytes written for the first time otherwise
// costs one page fault per 4 KiB, which on a virtual machine can cost more than the bytes themselves.
#pragma once

#include <cstddef>
#include <memory>

namespace tolvy::base {

// Below this, a buffer is left to the allocator as it is.
inline constexpr size_t kLargePagesFrom = size_t{4} << 20;

// Asks the kernel to back the large-page-aligned part of [data, data + size) with large pages when it is
// first written. Only advice: contents are unchanged, and where the system has no such pages nothing
// happens. Call it before the buffer is written; buffers below kLargePagesFrom are skipped.
void PreferLargePages(void* data, size_t size);

// Frees a buffer from NewLargeBuffer.
struct LargeBufferDeleter {
  size_t size = 0;
  void operator()(char* data) const;
};
using LargeBuffer = std::unique_ptr<char[], LargeBufferDeleter>;

// An uninitialised buffer of size bytes. From kLargePagesFrom on it is mapped on its own, aligned to a large
// page so that all of it can be faulted in large pages (a buffer from the allocator may sit in memory that
// was handed back and must be faulted in again 4 KiB at a time); smaller ones come from the allocator.
// Null when the memory cannot be had.
LargeBuffer NewLargeBuffer(size_t size);

}  // namespace tolvy::base

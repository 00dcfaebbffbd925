// Large buffers faulted in large pages: a buffer of many megabytes written for the first time otherwise
// costs one page fault per 4 KiB, which on a virtual machine can cost more than the bytes themselves.
#pragma once

#include <cstddef>

namespace tolvy::base {

// Below this, a buffer is left to the allocator as it is.
inline constexpr size_t kLargePagesFrom = size_t{4} << 20;

// Asks the kernel to back the large-page-aligned part of [data, data + size) with large pages when it is
// first written. Only advice: contents are unchanged, and where the system has no such pages nothing
// happens. Call it before the buffer is written; buffers below kLargePagesFrom are skipped.
void PreferLargePages(void* data, size_t size);

}  // namespace tolvy::base

// Reading the bodies of runtime requests. A body of up to kStagingSize bytes is read into the thread's
// staging buffer and copied once to a buffer of its own size; a longer one goes on into a body buffer
// from bodyBuffers(), mapped for the largest body and reused, so that large calls write into memory that
// is already in place. Whichever road a body takes, every read goes through its budget share: the budget
// is taken as bytes arrive (staged bytes too), never as a header announces, and a read that stalls past
// the budget's timeout is ended.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>

#include "tolvy/application/runtime/body_budget.hpp"
#include "tolvy/base/http/body.hpp"
#include "tolvy/base/json.hpp"
#include "tolvy/base/large_pages.hpp"
#include "tolvy/base/result.hpp"

namespace tolvy::application {

// Bounds of a call sent in pieces, and of a plain body (the same bound as a whole chunked call).
inline constexpr int kMaxChunks = 1024;
inline constexpr size_t kMaxChunkSize = 1 << 20;
inline constexpr size_t kMaxAssembledSize = 64 << 20;

// A body's bytes, followed by base::json::kReadPadding blanks, and what holds them.
struct bodyBytes {
  std::shared_ptr<const void> owner;
  std::string_view text;
};

// Requests run on pool threads, one at a time per thread: each thread reads the start of a body into a
// staging buffer of its own. The bytes staged are drawn from the budget while they are held.
inline constexpr size_t kStagingSize = 64 * 1024;
char* stagingBuffer();

// What a body buffer holds at most: a whole call, or a chunked call assembled in place with its last
// piece read one byte past its bound, then the parser's padding.
inline constexpr size_t kBodyBufferSize = kMaxAssembledSize + kMaxChunkSize + 1 + base::json::kReadPadding;
// The process's body buffers.
base::BufferCache& bodyBuffers();

// Reads from body into staging until cap bytes are there or the body ends; the bytes read, which share
// then holds. Fails with ErrBodyBudgetSpent when the budget cannot take them or the body stalls.
base::Result<size_t> readStaged(base::http::Body& body, char* staging, size_t cap, budgetShare& share);

// Reads the rest of body into buffer after the filled bytes there, limit bytes in all (more fail with
// base::http::ErrBodyTooLarge). Room is paid for from share in steps that grow with what has arrived;
// granted is how much of buffer is paid for, and the buffer must hold limit + 1 bytes. A step the budget
// cannot take, or a read that stalls, fails with ErrBodyBudgetSpent.
base::Error readOn(base::http::Body& body, char* buffer, size_t& filled, size_t& granted, size_t limit,
                   budgetShare& share);

// A call's whole body, at most limit bytes (no more than kMaxAssembledSize), followed by the padding; share
// holds the budget for what out holds.
base::Error readCallBody(base::http::Body& body, bodyBytes& out, size_t limit, budgetShare& share);

// What a block of n bytes costs on the heap: the allocator's header and its rounding to 16 bytes.
constexpr size_t heapCost(size_t n) { return std::max<size_t>(32, (n + 8 + 15) / 16 * 16); }

// bytes with the padding after them, in a buffer of their own size; cost is what that takes on the heap.
bodyBytes copyBody(std::string_view bytes, size_t* cost = nullptr);

}  // namespace tolvy::application

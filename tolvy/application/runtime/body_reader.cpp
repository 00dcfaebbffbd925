#include "tolvy/application/runtime/body_reader.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace tolvy::application {
namespace {

constexpr size_t kMaxStep = 4 << 20;

// How much room the next step takes, with filled bytes in: it grows with what has arrived, between the
// staging size and kMaxStep, and never past one byte over limit.
size_t nextStep(size_t filled, size_t limit) {
  return std::min(std::clamp(filled, kStagingSize, kMaxStep), limit + 1 - filled);
}

}  // namespace

char* stagingBuffer() {
  thread_local const std::unique_ptr<char[]> staging = std::make_unique_for_overwrite<char[]>(kStagingSize);
  return staging.get();
}

base::BufferCache& bodyBuffers() {
  // Two are kept, each with the first 4 MiB of its memory: what calls of a few megabytes need again and
  // again. The cache lives as long as the process, as do the bodies it hands out.
  static auto* cache = new base::BufferCache(kBodyBufferSize, 2, size_t{4} << 20);
  return *cache;
}

base::Result<size_t> readStaged(base::http::Body& body, char* staging, size_t cap, budgetShare& share) {
  size_t filled = 0;
  while (filled < cap) {
    base::Result<size_t> n = share.read(body, staging + filled, cap - filled);
    if (!n) return n.Err();
    if (*n == 0) break;
    if (!share.grow(*n)) return ErrBodyBudgetSpent();
    filled += *n;
  }
  return filled;
}

base::Error readOn(base::http::Body& body, char* buffer, size_t& filled, size_t& granted, size_t limit,
                   budgetShare& share) {
  for (;;) {
    if (filled == granted) {
      const size_t step = nextStep(filled, limit);
      if (!share.grow(step)) return ErrBodyBudgetSpent();
      granted += step;
    }
    base::Result<size_t> n = share.read(body, buffer + filled, granted - filled);
    if (!n) return n.Err();
    if (*n == 0) return nullptr;
    filled += *n;
    if (filled > limit) return base::http::ErrBodyTooLarge();
  }
}

bodyBytes copyBody(std::string_view bytes, size_t* cost) {
  auto copy = std::make_shared<std::string>();
  copy->reserve(bytes.size() + base::json::kReadPadding);
  copy->append(bytes);
  copy->append(base::json::kReadPadding, ' ');
  // The string with the shared pointer's count in one block, and its characters in another.
  if (cost != nullptr) *cost = heapCost(sizeof(std::string) + 16) + heapCost(copy->capacity() + 1);
  return {copy, std::string_view(copy->data(), bytes.size())};
}

base::Error readCallBody(base::http::Body& body, bodyBytes& out, size_t limit, budgetShare& share) {
  constexpr size_t padding = base::json::kReadPadding;
  char* staging = stagingBuffer();
  base::Result<size_t> staged = readStaged(body, staging, std::min(kStagingSize, limit + 1), share);
  if (!staged) return staged.Err();
  if (*staged > limit) return base::http::ErrBodyTooLarge();
  if (*staged < kStagingSize) {
    // The whole body is staged: its copy takes over the staged bytes' part of the budget, and holds what
    // the copy costs while the call runs.
    size_t cost = 0;
    out = copyBody(std::string_view(staging, *staged), &cost);
    if (!share.resize(std::max(cost, share.size()))) {
      out = {};
      return ErrBodyBudgetSpent();
    }
    return nullptr;
  }
  std::shared_ptr<char> buffer = bodyBuffers().Take();
  if (!buffer) return ErrBodyBudgetSpent();
  size_t filled = *staged;
  size_t granted = filled + nextStep(filled, limit);
  if (!share.grow(granted - filled)) return ErrBodyBudgetSpent();
  std::memcpy(buffer.get(), staging, filled);
  if (base::Error err = readOn(body, buffer.get(), filled, granted, limit, share)) return err;
  if (!share.resize(filled + padding)) return ErrBodyBudgetSpent();
  std::memset(buffer.get() + filled, ' ', padding);
  out.text = std::string_view(buffer.get(), filled);
  out.owner = std::move(buffer);
  return nullptr;
}

}  // namespace tolvy::application

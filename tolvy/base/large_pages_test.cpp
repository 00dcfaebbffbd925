#include "tolvy/base/large_pages.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace tolvy::base {
namespace {

constexpr size_t kMiB = size_t{1} << 20;

TEST(BufferCacheTest, AReleasedBufferComesBackWithItsWarmPartAndTheRestGivenBack) {
  BufferCache cache(16 * kMiB, 1, 4 * kMiB);
  char* first = nullptr;
  {
    std::shared_ptr<char> buffer = cache.Take();
    ASSERT_TRUE(buffer);
    first = buffer.get();
    std::memset(buffer.get(), 'w', 4 * kMiB);
    std::memset(buffer.get() + 4 * kMiB, 'c', 12 * kMiB);
  }
  EXPECT_EQ(cache.kept(), 1u);
  std::shared_ptr<char> again = cache.Take();
  ASSERT_EQ(again.get(), first);
  EXPECT_EQ(cache.kept(), 0u);
  // The warm part is the memory it had; past it the pages went back and read as zeros.
  EXPECT_EQ(again.get()[0], 'w');
  EXPECT_EQ(again.get()[4 * kMiB - 1], 'w');
  EXPECT_EQ(again.get()[4 * kMiB], 0);
  EXPECT_EQ(again.get()[16 * kMiB - 1], 0);
}

TEST(BufferCacheTest, NoMoreThanKeepBuffersAreKeptAndEachTakerHasItsOwn) {
  BufferCache cache(kMiB, 2, kMiB);
  std::shared_ptr<char> buffers[] = {cache.Take(), cache.Take(), cache.Take()};
  EXPECT_NE(buffers[0].get(), buffers[1].get());
  EXPECT_NE(buffers[1].get(), buffers[2].get());
  for (auto& buffer : buffers) buffer.reset();
  EXPECT_EQ(cache.kept(), 2u);
}

TEST(ReleasePagesTest, OnlyWholePagesWithinTheRangeAreGivenBack) {
  BufferCache cache(8 * kMiB, 0, 0);
  std::shared_ptr<char> buffer = cache.Take();
  ASSERT_TRUE(buffer);
  std::memset(buffer.get(), 'x', 8 * kMiB);
  // From the middle of one page to the middle of another: the pages cut by the ends keep their bytes.
  ReleasePages(buffer.get() + 100, 3 * 4096);
  EXPECT_EQ(buffer.get()[100], 'x');
  EXPECT_EQ(buffer.get()[4095], 'x');
  EXPECT_EQ(buffer.get()[4096], 0);
  EXPECT_EQ(buffer.get()[3 * 4096 - 1], 0);
  EXPECT_EQ(buffer.get()[3 * 4096], 'x');
}

}  // namespace
}  // namespace tolvy::base

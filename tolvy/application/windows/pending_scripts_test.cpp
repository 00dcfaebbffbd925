#include "tolvy/application/windows/pending_scripts.hpp"

#include <gtest/gtest.h>

namespace tolvy::application {
namespace {

TEST(PendingScriptsTest, TheOldestAreDroppedPastEitherBoundAndTheRestKeepTheirOrder) {
  pendingScripts byCount(3, 1000);
  for (const char* s : {"a", "b", "c"}) EXPECT_EQ(byCount.push(s), 0u);
  EXPECT_EQ(byCount.push("d"), 1u);
  EXPECT_EQ(byCount.take(), (std::vector<std::string>{"b", "c", "d"}));
  EXPECT_EQ(byCount.dropped(), 0u);

  pendingScripts byBytes(100, 10);
  EXPECT_EQ(byBytes.push("1234"), 0u);
  EXPECT_EQ(byBytes.push("5678"), 0u);
  // Six bytes more pass ten; dropping the oldest brings the queue back to ten.
  EXPECT_EQ(byBytes.push("abcdef"), 1u);
  EXPECT_EQ(byBytes.bytes(), 10u);
  EXPECT_EQ(byBytes.push("0123456789X"), 1u);  // larger than the whole bound: dropped itself
  EXPECT_EQ(byBytes.dropped(), 2u);
  EXPECT_EQ(byBytes.take(), (std::vector<std::string>{"5678", "abcdef"}));
}

}  // namespace
}  // namespace tolvy::application

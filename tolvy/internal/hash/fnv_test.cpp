#include "tolvy/internal/hash/fnv.hpp"

#include <gtest/gtest.h>

namespace tolvy::internal::hash {
namespace {

TEST(Fnv, KnownValues) {
  EXPECT_EQ(Fnv(""), 0x811c9dc5u);
  EXPECT_EQ(Fnv("a"), 0xe40c292cu);
  EXPECT_EQ(Fnv("main.GreetService.Greet"), 0x541c9805u);
  // Bytes above 0x7f are hashed as unsigned bytes, not sign-extended chars.
  EXPECT_EQ(Fnv("\xff"), 0x7a0b824eu);
  static_assert(Fnv("a") == 0xe40c292cu);
}

}  // namespace
}  // namespace tolvy::internal::hash

#include "tolvy/application/runtime/body_budget.hpp"

#include <gtest/gtest.h>

namespace tolvy::application {
namespace {

// Window IDs are never reused, so an application that opened many windows over its life has IDs far apart:
// each window's share is its own, whatever its number.
TEST(BodyBudgetTest, EachWindowHasAShareOfItsOwnWhateverItsID) {
  bodyBudget budget(1000, 400);
  ASSERT_TRUE(budget.take(400, 1));
  EXPECT_FALSE(budget.take(1, 1));
  for (uint32_t other : {2u, 65u, 129u, 1u + (1u << 31)}) {
    SCOPED_TRACE(other);
    ASSERT_TRUE(budget.take(200, other));
    EXPECT_EQ(budget.held(other), 200u);
    budget.give(200, other);
    EXPECT_EQ(budget.held(other), 0u);
  }
  EXPECT_EQ(budget.held(1), 400u);
  // The whole budget still bounds them all together.
  ASSERT_TRUE(budget.take(400, 2));
  EXPECT_FALSE(budget.take(201, 3));
  EXPECT_EQ(budget.held(3), 0u);
  EXPECT_TRUE(budget.take(200, 3));
  budget.give(400, 1);
  budget.give(400, 2);
  budget.give(200, 3);
  EXPECT_EQ(budget.held(), 0u);
}

}  // namespace
}  // namespace tolvy::application

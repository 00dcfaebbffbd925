/*
 * Checks that Var tells a value set to zero or false apart from one never set, and that Unset
 * brings back both the unset state and the zero value.
 */
#include "tolvy/internal/optional/optional.hpp"

#include <gtest/gtest.h>

namespace tolvy::internal::optional {
namespace {

TEST(VarTest, SetZeroIsDistinctFromUnset) {
  Var<double> size;
  EXPECT_FALSE(size.IsSet());
  EXPECT_EQ(size.Get(), 0.0);
  size.Set(0.0);
  EXPECT_TRUE(size.IsSet());
  size.Set(12.5);
  EXPECT_EQ(size.Get(), 12.5);
  size.Unset();
  EXPECT_FALSE(size.IsSet());
  EXPECT_EQ(size.Get(), 0.0);

  Var<bool> flag;
  flag.Set(false);
  EXPECT_TRUE(flag.IsSet());
  EXPECT_FALSE(flag.Get());
}

}  // namespace
}  // namespace tolvy::internal::optional

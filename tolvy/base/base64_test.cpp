/*
 * Round trips of known vectors through Base64Encode and Base64Decode, and refusals of input that
 * is not padded standard Base64.
 */
#include "tolvy/base/base64.hpp"

#include <gtest/gtest.h>

namespace tolvy::base {
namespace {

TEST(Base64Test, RoundTripsTheStandardVectors) {
  // RFC 4648 section 10, plus bytes that need '+' and '/'.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xfb\xff\0", 3), "+/8A"},
  };
  // Each pair is encoded and then decoded back, so both directions are checked on the same vector.
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(Base64Encode(plain), encoded);
    auto decoded = Base64Decode(encoded);
    ASSERT_TRUE(decoded.Ok()) << encoded;
    EXPECT_EQ(*decoded, plain);
  }
}

TEST(Base64Test, RefusesWhatIsNotPaddedStandardBase64) {
  // In order: missing padding, a character outside the alphabet, a space, the URL-safe alphabet,
  // data after padding, a partial group.
  for (std::string_view bad : {"Zg", "Zm9v!", "Zm 9v", "-_8A", "Zg==Zg==", "Zm9vY"}) {
    EXPECT_FALSE(Base64Decode(bad).Ok()) << bad;
  }
}

}  // namespace
}  // namespace tolvy::base

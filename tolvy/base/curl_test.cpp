#include "tolvy/base/curl.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>

namespace tolvy::base::curl {
namespace {

// Whether a library whose file name starts with name is mapped into this process.
bool mapped(std::string_view name) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const size_t slash = line.rfind('/');
    if (slash != std::string::npos && std::string_view(line).substr(slash + 1).starts_with(name)) return true;
  }
  return false;
}

// This program, like the product, does not link the library: it comes in with the first Load, once.
TEST(CurlTest, TheLibraryComesInWithTheFirstLoadOnly) {
  EXPECT_FALSE(mapped("libcurl.so"));
  Result<const Library*> first = Load();
  ASSERT_TRUE(first) << first.Err().Message();
  EXPECT_TRUE(mapped("libcurl.so"));
  Result<const Library*> again = Load();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  CURL* handle = (*first)->easy_init();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ((*first)->easy_setopt(handle, CURLOPT_URL, "http://127.0.0.1:1/"), CURLE_OK);
  (*first)->easy_cleanup(handle);
}

}  // namespace
}  // namespace tolvy::base::curl

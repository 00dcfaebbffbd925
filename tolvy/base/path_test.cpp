/*
 * Table-driven checks of the lexical path helpers, including the empty, root and leading ".." edge
 * cases.
 */
#include "tolvy/base/path.hpp"

#include <gtest/gtest.h>

namespace tolvy::base {
namespace {

TEST(PathTest, Clean) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "."},          {".", "."},           {"/", "/"},        {"a//b/./c/", "a/b/c"},
      {"a/../..", ".."},  {"../../x", "../../x"}, {"/../x", "/x"},  {"a/b/../../c", "c"},
      {"./a/.", "a"},     {"/a/b/..", "/a"},    {"..", ".."},      {"a/..", "."},
  };
  // Streaming the input into the failure message names the failing case, since every case shares
  // this one expectation.
  for (const auto& [in, want] : cases) EXPECT_EQ(CleanPath(in), want) << in;
}

TEST(PathTest, JoinDirBaseExt) {
  EXPECT_EQ(JoinPath(".", "index.html"), "index.html");
  EXPECT_EQ(JoinPath("sub", "index.html"), "sub/index.html");
  EXPECT_EQ(JoinPath("", ""), "");
  // An empty second segment adds no slash, and cleaning then removes the trailing one.
  EXPECT_EQ(JoinPath("a/", ""), "a");

  EXPECT_EQ(PathDir("dist/index.html"), "dist");
  EXPECT_EQ(PathDir("index.html"), ".");
  EXPECT_EQ(PathDir("/index.html"), "/");
  // The prefix "a//b/" goes through CleanPath, which folds the doubled slash.
  EXPECT_EQ(PathDir("a//b/c"), "a/b");

  EXPECT_EQ(PathBase("dist/app.js"), "app.js");
  EXPECT_EQ(PathBase("dist/sub/"), "sub");
  EXPECT_EQ(PathBase(""), ".");
  EXPECT_EQ(PathBase("///"), "/");

  EXPECT_EQ(PathExt("dist/app.min.js"), ".js");
  EXPECT_EQ(PathExt("v1.2/readme"), "");
  EXPECT_EQ(PathExt("archive.tar.gz"), ".gz");
  // A leading dot counts as the start of an extension, so a dotfile's whole name comes back.
  EXPECT_EQ(PathExt(".env"), ".env");
  EXPECT_EQ(PathExt("noext"), "");
}

}  // namespace
}  // namespace tolvy::base

/*
 * Tests for CanonicalHeaderKey and Header: canonical spelling, several values under one name,
 * insertion-ordered iteration, independent clones, names left as given, and an empty value list.
 */
#include "tolvy/base/http/header.hpp"

#include <gtest/gtest.h>

namespace tolvy::base::http {
namespace {

TEST(HeaderTest, CanonicalKeys) {
  // Only the letter at the start or after a hyphen is uppercased and the rest are lowercased, so
  // an underscore starts no new word. Any non-token byte leaves the whole name unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"content-type", "Content-Type"},
      {"CONTENT-LENGTH", "Content-Length"},
      {"x-tolvy-window-id", "X-Tolvy-Window-Id"},
      {"etag", "Etag"},
      {"a--b-", "A--B-"},
      {"user_agent", "User_agent"},
      {"foo bar", "foo bar"},      // a space is not a token byte: kept as given
      {"content-type:", "content-type:"},
      {"caf\xc3\xa9-x", "caf\xc3\xa9-x"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(CanonicalHeaderKey(in), want) << in;
}

TEST(HeaderTest, MultiValuesUnderOneCanonicalName) {
  Header h;
  h.Add("accept", "text/html");
  h.Add("ACCEPT", "*/*");
  h.Set("content-type", "text/plain");
  h.Add("X-Empty", "");
  EXPECT_EQ(h.Get("Accept"), "text/html");
  EXPECT_EQ(h.Values("accept"), (std::vector<std::string>{"text/html", "*/*"}));
  // Len counts names, not values: five Add and Set calls give three names, and an empty value
  // still makes its name present.
  EXPECT_EQ(h.Len(), 3u);
  EXPECT_TRUE(h.Has("x-empty"));
  EXPECT_EQ(h.Get("x-missing"), "");
  EXPECT_TRUE(h.Values("x-missing").empty());

  // Set drops both earlier Accept values but keeps the name in its first position, as the
  // iteration below shows.
  h.Set("Accept", "application/json");
  EXPECT_EQ(h.Values("accept"), std::vector<std::string>{"application/json"});

  // Iteration follows first insertion, with canonical names.
  std::vector<std::string> names;
  for (const auto& [name, values] : h) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"Accept", "Content-Type", "X-Empty"}));

  Header copy = h.Clone();
  h.Del("ACCEPT");
  EXPECT_FALSE(h.Has("Accept"));
  EXPECT_EQ(copy.Get("Accept"), "application/json");
  EXPECT_NE(copy, h);
}

// Names left uncanonicalised are compared byte for byte, so two spellings make two entries.
TEST(HeaderTest, InvalidNamesMatchOnlyThemselves) {
  Header h;
  h.Add("foo bar", "1");
  h.Add("Foo Bar", "2");
  EXPECT_EQ(h.Len(), 2u);
  EXPECT_EQ(h.Get("foo bar"), "1");
  EXPECT_EQ(h.Get("Foo Bar"), "2");
  EXPECT_FALSE(h.Has("FOO BAR"));
}

TEST(HeaderTest, EmptyValueListKeepsNamePresent) {
  Header h{{"Content-Type", "text/html"}};
  h.SetValues("content-type", {});
  EXPECT_TRUE(h.Has("Content-Type"));
  EXPECT_EQ(h.Get("Content-Type"), "");
}

}  // namespace
}  // namespace tolvy::base::http

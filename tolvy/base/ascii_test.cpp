/*
 * Unit tests for the ASCII-only case folding: bytes outside A-Z keep their values, and the
 * substring search folds case.
 */
#include "tolvy/base/ascii.hpp"

#include <gtest/gtest.h>

namespace tolvy::base {
namespace {

TEST(ASCIITest, OnlyASCIILettersFold) {
  EXPECT_EQ(ToLowerASCII("Content-TYPE ÄÖ"), "content-type ÄÖ");
  EXPECT_TRUE(EqualFoldASCII("Content-Length", "content-LENGTH"));
  EXPECT_FALSE(EqualFoldASCII("Content-Length", "Content-Lengt"));
  // "Ä" and "ä" differ in a byte outside A-Z, so they stay apart.
  EXPECT_FALSE(EqualFoldASCII("Ä", "ä"));
  // '[' and '{' are 32 apart, like an upper and a lower letter, yet only letters fold.
  EXPECT_FALSE(EqualFoldASCII("[", "{"));
}

TEST(ASCIITest, FindFoldASCII) {
  struct Case {
    std::string_view text, needle;
    size_t want;
  };
  // An empty needle is found at 0, even in empty text; a text shorter than the needle gives npos.
  const Case cases[] = {
      {"<!DOCTYPE html><HEAD>", "<head", 15},
      {"<!doctype html>", "<!DocType", 0},
      {"<body>", "<head", std::string_view::npos},
      {"<he", "<head", std::string_view::npos},
      {"", "", 0},
      {"abc", "", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FindFoldASCII(c.text, c.needle), c.want) << c.text << " / " << c.needle;
}

}  // namespace
}  // namespace tolvy::base

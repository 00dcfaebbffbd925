#include "tolvy/toolkit/pasteboard.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::toolkit {
namespace {

using namespace std::string_literals;

TEST(PasteboardTest, HoldsAStringOtherContentOrNothing) {
  Pasteboard& board = Pasteboard::General();
  board.ClearContents();
  EXPECT_EQ(board.String(), std::nullopt);

  EXPECT_TRUE(board.SetString("a\0b"s));
  EXPECT_EQ(board.String(), "a\0b"s);  // whole, past the NUL
  EXPECT_EQ(Driver::PasteboardString(), "a\0b"s);

  // No string can be made of text that is not UTF-8: refused, and what was there stays.
  EXPECT_FALSE(board.SetString("\xff"));
  EXPECT_EQ(board.String(), "a\0b"s);

  Driver::PutPasteboardNonText();
  EXPECT_EQ(board.String(), std::nullopt);
  Driver::PutPasteboardText("from elsewhere");
  EXPECT_EQ(board.String(), "from elsewhere");
  EXPECT_TRUE(board.SetString(""));
  EXPECT_EQ(board.String(), "");
}

}  // namespace
}  // namespace tolvy::toolkit

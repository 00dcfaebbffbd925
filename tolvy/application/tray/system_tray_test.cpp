/*
 * Tests the default label parser stripANSI and the hook that replaces it. Each case must produce
 * one part with no error and no colours, whatever sequences it held. The second test installs a
 * parser, then passes nullptr and checks that stripping is back.
 */
#include "tolvy/application/tray/system_tray.hpp"

#include <gtest/gtest.h>

namespace tolvy::application {
namespace {

TEST(StripANSITest, DropsCompleteSequencesAndKeepsAnUnfinishedOne) {
  struct Case {
    std::string label;
    std::string want;
  };
  // Complete sequences, including several in a row and "\x1b[m" with no parameters, vanish. An
  // escape that is unfinished, or not followed by "[", is kept as text.
  const Case cases[] = {
      {"\x1b[31mRed\x1b[0m", "Red"},
      {"a\x1b[31", "a\x1b[31"},
      {"\x1b[1;32mGo\x1b[0m and \x1b[4mstop", "Go and stop"},
      {"\x1bx[m", "\x1bx[m"},      // an escape not followed by "[" is text
      {"\x1b[", "\x1b["},          // nothing after the bracket
      {"50% \x1b[m", "50% "},       // an empty sequence
      {"", ""},
  };
  for (const auto& c : cases) {
    auto [parts, err] = stripANSI(c.label);
    EXPECT_FALSE(err);
    // Even labels with colour sequences yield a single uncoloured part, so the default parser
    // drops colours rather than splitting into runs.
    ASSERT_EQ(parts.size(), 1u) << c.label;
    EXPECT_EQ(parts[0].Text, c.want) << c.label;
    EXPECT_EQ(parts[0].FgColor, "");
    EXPECT_EQ(parts[0].BgColor, "");
  }
}

TEST(StripANSITest, TheParserIsReplaceableAndNoneRestoresTheDefault) {
  SetSystemTrayLabelParser([](std::string_view label) {
    return std::pair{std::vector<SystemTrayLabelPart>{{std::string(label), "#ff0000", ""}}, base::Error()};
  });
  EXPECT_EQ(SystemTrayLabelParser()("\x1b[31mx").first[0].FgColor, "#ff0000");
  // Restores the default, so later tests see stripANSI again.
  SetSystemTrayLabelParser(nullptr);
  EXPECT_EQ(SystemTrayLabelParser()("\x1b[31mx").first[0].Text, "x");
}

}  // namespace
}  // namespace tolvy::application

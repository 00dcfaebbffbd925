/*
 * Tests the pure helpers behind the native window functions: the accelerator text of a key press,
 * the zoom-out step and bounded decimal writing.
 */
#include "tolvy/application/windows/webview_native_darwin_native.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace tolvy::application::native {
namespace {

// The modifier bits the cases combine; keyTextFromKey always names them shift, ctrl, option, cmd,
// in that order.
constexpr uint64_t kShift = 1ULL << 17, kCtrl = 1ULL << 18, kOption = 1ULL << 19, kCmd = 1ULL << 20;

TEST(NativeKeyTextTest, ModifiersThenTheKeyNameByControlCharacterOrKeyCode) {
  struct Case {
    uint16_t code;
    std::string chars;
    uint64_t flags;
    std::string want;
  };
  // Each case gives key code, characters, flags and expected text; a key with no name leaves only
  // the modifiers.
  for (const Case& c : std::vector<Case>{
           {18, "!", kShift | kCmd, "shift+cmd+1"},
           {0, "A", kShift | kCmd, "shift+cmd+a"},       // the key code decides letters
           {0, "\xc3\xa5", kOption, "option+a"},         // an option-modified letter gives its plain letter
           {36, "\r", 0, "enter"},
           {53, "\x1b", 0, "escape"},
           {51, "\x08", kCtrl, "ctrl+backspace"},
           {117, "\xef\x9c\xa8", 0, "forward delete"},
           {71, "\x0c", 0, "clear"},
           {83, "1", kCmd, "cmd"},                       // a keypad digit has no name
           {200, "x", 0, ""},                            // beyond the table
           {0, "", kShift, "shift"},                     // no characters: no name
           {122, "\xef\x9c\x84", kShift | kCtrl | kOption | kCmd, "shift+ctrl+option+cmd+f1"},
           {42, "\\", 0, "\\"},
       }) {
    // Streaming the key code marks which case failed.
    EXPECT_EQ(keyTextFromKey(c.code, c.chars, c.flags), c.want) << c.code;
  }
}

TEST(NativeZoomTest, ZoomOutStopsAtExactlyOne) {
  EXPECT_EQ(zoomOutFrom(1.04), 1.0);
  EXPECT_EQ(zoomOutFrom(1.05), 1.0);
  // 2.0 minus 0.05 is not exact in binary, so this compares with a tolerance.
  EXPECT_DOUBLE_EQ(zoomOutFrom(2.0), 1.95);
  EXPECT_EQ(zoomOutFrom(0.5), 1.0);
}

TEST(NativeWriteIntTest, WritesDecimalsIncludingTheMostNegativeAndRefusesWhatDoesNotFit) {
  char buf[32];
  // Builds a string from the byte count writeInt returns, so a refused write gives "".
  const auto text = [&](int64_t v, size_t n) { return std::string(buf, writeInt(buf, n, v)); };
  EXPECT_EQ(text(0, sizeof buf), "0");
  EXPECT_EQ(text(120, sizeof buf), "120");
  EXPECT_EQ(text(-3, sizeof buf), "-3");
  EXPECT_EQ(text(INT64_MIN, sizeof buf), "-9223372036854775808");
  EXPECT_EQ(text(INT64_MAX, sizeof buf), "9223372036854775807");
  // 120 and -12 each need 3 bytes, so a buffer of 2 refuses both, while 3 fits -12 exactly.
  EXPECT_EQ(writeInt(buf, 2, 120), 0u);
  EXPECT_EQ(writeInt(buf, 2, -12), 0u);
  EXPECT_EQ(writeInt(buf, 0, 0), 0u);
  EXPECT_EQ(text(-12, 3), "-12");
}

}  // namespace
}  // namespace tolvy::application::native

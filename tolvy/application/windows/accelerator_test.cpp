/*
 * Table-driven tests that parse accelerator texts and check either the canonical printout or the
 * exact error message, followed by direct checks of parseKey and the modifier display names. Each
 * case runs under SCOPED_TRACE, so a failure names its input.
 */
#include "tolvy/application/windows/accelerator.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tolvy::application {
namespace {

// A case is either a success with its printed form or a failure with its message, never both.
struct acceleratorCase {
  std::string input;
  std::string printed;  // empty when the input fails
  std::string error;    // empty when the input parses
};

TEST(AcceleratorTest, ParsesAndPrintsCanonically) {
  // "Super+Cmd+k" printing "Cmd+Cmd+K" records that two distinct modifiers can share a display
  // name. "cmd+ " shows that the space counts as a printable key.
  const acceleratorCase cases[] = {
      {"CmdOrCtrl+q", "Cmd+Q", ""},
      {"command+Q", "Cmd+Q", ""},
      {"CMD+q", "Cmd+Q", ""},
      {"Shift+Cmd+a", "Cmd+Shift+A", ""},
      {"Cmd+Shift+a", "Cmd+Shift+A", ""},
      {"optionoralt+ctrl+shift+cmd+x", "Cmd+Ctrl+Option+Shift+X", ""},
      {"alt+OPTION+z", "Option+Z", ""},
      {"ctrl+plus", "Ctrl++", ""},
      {"Ctrl++", "", "'' is not a valid modifier"},
      {"", "", "'' is not a valid key"},
      {"shift", "", "'shift' is not a valid key"},
      {"Cmd+Cmd+k", "Cmd+K", ""},
      {"Super+Cmd+k", "Cmd+Cmd+K", ""},
      {"ctrl+page up", "Ctrl+PAGE UP", ""},
      {"ctrl+pageup", "", "'pageup' is not a valid key"},
      {"cmd+\xc3\xa9", "", "'\xc3\xa9' is not a valid key"},
      {"cmd+ ", "Cmd+ ", ""},
      {"F35", "F35", ""},
      {"F36", "", "'F36' is not a valid key"},
      {"Escape", "ESCAPE", ""},
      {"backspace", "BACKSPACE", ""},
      {"CmdOrCtrl+?", "Cmd+?", ""},
      {"Foo+k", "", "'Foo' is not a valid modifier"},
      // The first invalid component from the left decides, modifiers before the key.
      {"Foo+Bar+nokey", "", "'Foo' is not a valid modifier"},
      {"cmd+nokey", "", "'nokey' is not a valid key"},
      {"cmd+\x01", "", "'\x01' is not a valid key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    base::Result<accelerator> parsed = parseAccelerator(c.input);
    if (c.error.empty()) {
      // The error is streamed so that an unexpected failure shows its message.
      ASSERT_TRUE(parsed) << parsed.Err().Message();
      EXPECT_EQ(parsed->String(), c.printed);
    } else {
      // ASSERT stops before Err() is read on a result that succeeded.
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.Err().Message(), c.error);
    }
  }
}

TEST(AcceleratorTest, ModifiersAreDistinctAndTheKeyIsLowerCase) {
  base::Result<accelerator> parsed = parseAccelerator("Cmd+COMMAND+Super+Alt+Q");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->Key, "q");
  // Four modifier words name three distinct modifiers, because "Cmd" and "COMMAND" are the same
  // value.
  EXPECT_EQ(parsed->Modifiers.size(), 3u);  // Cmd, Super, OptionOrAlt
  // The printed text of the plus key serves as a key only: it does not parse again.
  base::Result<accelerator> plus = parseAccelerator("ctrl+plus");
  ASSERT_TRUE(plus);
  EXPECT_EQ(plus->Key, "+");
  // "Ctrl++" splits into "Ctrl", "" and "", so the canonical text of the plus key fails as a
  // modifier.
  EXPECT_FALSE(parseAccelerator(plus->String()));
}

TEST(AcceleratorTest, KeysAndModifierNames) {
  EXPECT_EQ(parseKey("PLUS"), (std::pair<std::string, bool>{"+", true}));
  EXPECT_EQ(parseKey("Page Down"), (std::pair<std::string, bool>{"page down", true}));
  EXPECT_EQ(parseKey("F1"), (std::pair<std::string, bool>{"f1", true}));
  EXPECT_EQ(parseKey("NumLock"), (std::pair<std::string, bool>{"numlock", true}));
  // Function keys start at f1, and "ab" has two bytes but names no key.
  EXPECT_EQ(parseKey("f0"), (std::pair<std::string, bool>{"", false}));
  EXPECT_EQ(parseKey("ab"), (std::pair<std::string, bool>{"", false}));
  // 0x7f is outside the printable range 0x20 to 0x7e.
  EXPECT_EQ(parseKey("\x7f"), (std::pair<std::string, bool>{"", false}));

  EXPECT_EQ(CmdOrCtrlKey.String(), "Cmd");
  EXPECT_EQ(ControlKey.String(), "Ctrl");
  EXPECT_EQ(OptionOrAltKey.String(), "Option");
  EXPECT_EQ(ShiftKey.String(), "Shift");
  EXPECT_EQ(SuperKey.String(), "Cmd");
  // 1 is not in the display table, so the name is empty.
  EXPECT_EQ(modifier{1}.String(), "");
  // A record built by hand without a key prints only its modifiers.
  EXPECT_EQ((accelerator{.Key = "", .Modifiers = {ShiftKey, ControlKey}}.String()), "Ctrl+Shift");
}

}  // namespace
}  // namespace tolvy::application

/*
 * Pins the macOS key table and the modifier masks to fixed expectations.
 */
#include "tolvy/application/desktop/global_shortcuts_darwin.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tolvy::application {
namespace {

// The table must have 83 rows with unique names, and parseKey must accept each name and return it
// unchanged. A sample of codes is pinned, and "f21" must be absent.
TEST(MacKeyCodesTest, EightyThreeRowsEveryNameAKeyOfTheParserAndThePublishedCodes) {
  const auto& table = macKeyCodes();
  ASSERT_EQ(table.size(), 83u);
  std::set<std::string_view> names;
  for (const auto& [name, code] : table) {
    EXPECT_TRUE(names.insert(name).second) << name;
    auto [key, ok] = parseKey(std::string(name));
    EXPECT_TRUE(ok) << name;
    EXPECT_EQ(key, name);
  }
  // Gives -1 for a name not in the table.
  auto code = [&](std::string_view name) {
    for (const auto& [n, c] : table) {
      if (n == name) return int(c);
    }
    return -1;
  };
  const std::pair<const char*, int> telling[] = {
      {"a", 0},        {"1", 18},      {"=", 24},       {"+", 24},     {"return", 36}, {"enter", 36},
      {"tab", 48},     {"space", 49},  {"backspace", 51}, {"delete", 117}, {"escape", 53}, {"home", 115},
      {"page up", 116}, {"end", 119},  {"page down", 121}, {"left", 123}, {"right", 124}, {"down", 125},
      {"up", 126},     {"f1", 122},    {"f2", 120},     {"f3", 99},    {"f4", 118},    {"f5", 96},
      {"f17", 64},     {"f18", 79},    {"f19", 80},     {"f20", 90},   {"k", 40},      {"'", 39},
      {"\\", 42},      {"`", 50},
  };
  for (const auto& [name, want] : telling) EXPECT_EQ(code(name), want) << name;
  EXPECT_EQ(code("f21"), -1);
}

TEST(MacKeyCodesTest, ModifierMasks) {
  EXPECT_EQ(carbonModifiers({CmdOrCtrlKey}), 0x100u);
  EXPECT_EQ(carbonModifiers({SuperKey}), 0x100u);
  EXPECT_EQ(carbonModifiers({OptionOrAltKey}), 0x800u);
  EXPECT_EQ(carbonModifiers({ShiftKey}), 0x200u);
  EXPECT_EQ(carbonModifiers({ControlKey}), 0x1000u);
  // modifier{5} adds nothing, so the mask is 0x100 | 0x200 | 0x1000 = 0x1300.
  EXPECT_EQ(carbonModifiers({CmdOrCtrlKey, ShiftKey, ControlKey, modifier{5}}), 0x1300u);
  // An empty list gives an empty mask.
  EXPECT_EQ(carbonModifiers({}), 0u);
}

}  // namespace
}  // namespace tolvy::application

/*
 * Turns accelerator text into a modifier list plus a lower-cased key, and prints the canonical
 * text that key-binding tables use as their key. parseAccelerator splits at each "+" and matches
 * every component but the last against kModifierMap, ignoring case. It then hands the last
 * component to parseKey, which checks it against namedKeys or the single-printable-byte rule.
 * String maps each modifier to its kModifierStringMap name for kOperatingSystem, sorts the names
 * by bytes, and appends the upper-cased key.
 */
#include "tolvy/application/windows/accelerator.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "tolvy/base/ascii.hpp"
#include "tolvy/base/sprintf.hpp"

namespace tolvy::application {
namespace {

// This build speaks for macOS.
constexpr std::string_view kOperatingSystem = "darwin";

// One accepted spelling and the modifier it stands for; several spellings may share one modifier.
struct modifierAlias {
  std::string_view alias;
  modifier mod;
};

// modifierMap: the aliases the parser accepts, compared after lower-casing.
constexpr std::array<modifierAlias, 9> kModifierMap{{
    {"cmdorctrl", CmdOrCtrlKey},
    {"cmd", CmdOrCtrlKey},
    {"command", CmdOrCtrlKey},
    {"ctrl", ControlKey},
    {"optionoralt", OptionOrAltKey},
    {"alt", OptionOrAltKey},
    {"option", OptionOrAltKey},
    {"shift", ShiftKey},
    {"super", SuperKey},
}};

// One modifier's display names, one column per operating system.
struct modifierNames {
  modifier mod;
  std::string_view onDarwin, onWindows, onLinux;
};

// modifierStringMap: display names by operating system.
constexpr std::array<modifierNames, 5> kModifierStringMap{{
    {CmdOrCtrlKey, "Cmd", "Ctrl", "Ctrl"},
    {ControlKey, "Ctrl", "Ctrl", "Ctrl"},
    {OptionOrAltKey, "Option", "Alt", "Alt"},
    {ShiftKey, "Shift", "Shift", "Shift"},
    {SuperKey, "Cmd", "Win", "Super"},
}};

// Linear search over the five rows; with kOperatingSystem fixed to "darwin", only the onDarwin
// column is ever returned, so SuperKey and CmdOrCtrlKey both print "Cmd".
std::string_view displayName(modifier m) {
  for (const auto& row : kModifierStringMap) {
    if (row.mod == m) {
      if (kOperatingSystem == "windows") return row.onWindows;
      if (kOperatingSystem == "linux") return row.onLinux;
      return row.onDarwin;
    }
  }
  // Reached for any value not in the table, for example modifier{1}, which prints as "".
  return {};
}

// namedKeys: the key names accepted besides single printable characters. Built once, read-only after.
const std::unordered_set<std::string_view>& namedKeys() {
  static const auto* keys = [] {
    // The set holds string_views into these strings, so they live in a static array that outlives
    // the set.
    static const std::array<std::string, 35> functionKeys = [] {
      std::array<std::string, 35> names;
      // i runs from 0 to 34, giving "f1" to "f35"; "f0" and "f36" are never in the set.
      for (int i = 0; i < 35; ++i) names[static_cast<size_t>(i)] = "f" + std::to_string(i + 1);
      return names;
    }();
    auto* set = new std::unordered_set<std::string_view>{"backspace", "tab",     "return", "enter",  "escape",
                                                          "left",      "right",   "up",     "down",   "space",
                                                          "delete",    "home",    "end",    "page up", "page down",
                                                          "numlock"};
    for (const auto& name : functionKeys) set->insert(name);
    return set;
  }();
  return *keys;
}

// Built at start-up, as the tables are, rather than on the first key press.
[[maybe_unused]] const bool kTablesBuilt = (namedKeys(), true);

}  // namespace

std::string modifier::String() const { return std::string(displayName(*this)); }

std::pair<std::string, bool> parseKey(std::string_view text) {
  // Lower-casing first lets "PLUS", "Page Down" and "F1" match; the lowered text is what gets
  // stored.
  std::string key = base::ToLowerASCII(text);
  // A bare "+" can never arrive here from parseAccelerator, because "+" is the separator, so the
  // plus key is spelled "plus".
  if (key == "plus") return {"+", true};
  if (namedKeys().contains(key)) return {std::move(key), true};
  // One byte, printable: letters, digits, punctuation, symbols and the space.
  if (key.size() == 1 && key[0] >= 0x20 && key[0] < 0x7f) return {std::move(key), true};
  return {"", false};
}

base::Result<accelerator> parseAccelerator(std::string_view text) {
  accelerator result;
  // Every component but the last is a modifier. Splitting at every "+" gives at least one component.
  size_t start = 0;
  // Each "+" ends one modifier component. For "Shift+Cmd+a" the modifiers are "Shift" and "Cmd",
  // and the rest, "a", is the key. For "Ctrl++" the second component is "", which fails as a
  // modifier.
  for (size_t plus = text.find('+'); plus != std::string_view::npos; plus = text.find('+', start)) {
    const std::string_view component = text.substr(start, plus - start);
    const auto it = std::find_if(kModifierMap.begin(), kModifierMap.end(),
                                 [&](const modifierAlias& a) { return base::EqualFoldASCII(a.alias, component); });
    // Components are checked from the left and the first bad one returns, so the key is never
    // checked after a bad modifier.
    if (it == kModifierMap.end()) return base::Errorf("'%s' is not a valid modifier", component);
    // Duplicates are judged by modifier value: "alt+OPTION" keeps one entry, while Super and
    // CmdOrCtrl both stay even though they print alike.
    if (std::find(result.Modifiers.begin(), result.Modifiers.end(), it->mod) == result.Modifiers.end()) {
      result.Modifiers.push_back(it->mod);
    }
    start = plus + 1;
  }
  const std::string_view last = text.substr(start);
  auto [key, ok] = parseKey(last);
  if (!ok) return base::Errorf("'%s' is not a valid key", last);
  result.Key = std::move(key);
  return result;
}

std::string accelerator::String() const {
  std::vector<std::string_view> names;
  names.reserve(Modifiers.size());
  for (modifier m : Modifiers) names.push_back(displayName(m));
  // Sorting makes the text independent of the order written: {Shift, CmdOrCtrl} prints
  // "Cmd+Shift". The byte order of the names is Cmd, Ctrl, Option, Shift.
  std::sort(names.begin(), names.end());
  const size_t count = names.size();
  std::string out;
  // 7 covers the longest name, "Option", plus its "+"; this only sizes the buffer.
  out.reserve(count * 7 + Key.size());
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out.push_back('+');
    out.append(names[i]);
  }
  // Only a hand-built record can have an empty Key, since parsing always sets one; it prints its
  // modifiers alone.
  if (!Key.empty()) {
    if (count > 0) out.push_back('+');
    // Only ASCII a–z are raised, so "page up" becomes "PAGE UP" and "+" or "?" stay as they are.
    for (char c : Key) out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return out;
}

}  // namespace tolvy::application

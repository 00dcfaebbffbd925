// Case folding for protocol text (header names, schemes, tags, file extensions): only the ASCII letters
// fold, whatever the locale, so bytes of UTF-8 text pass through unchanged.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace tolvy::base {

constexpr char LowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string ToLowerASCII(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), LowerASCII);
  return out;
}

constexpr bool EqualFoldASCII(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerASCII(x) == LowerASCII(y); });
}

// The position of needle in text, ignoring the case of ASCII letters; npos when it is not there.
constexpr size_t FindFoldASCII(std::string_view text, std::string_view needle) {
  const auto it = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                              [](char x, char y) { return LowerASCII(x) == LowerASCII(y); });
  return it == text.end() && !needle.empty() ? std::string_view::npos : static_cast<size_t>(it - text.begin());
}

}  // namespace tolvy::base

// UTF-8 decoding and encoding with the usual replacement rules.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvy::base::utf8 {

inline constexpr char32_t kRuneError = 0xFFFD;
inline constexpr char32_t kMaxRune = 0x10FFFF;

struct Decoded {
  char32_t rune;  // kRuneError for an invalid sequence
  size_t size;    // bytes consumed; 1 for an invalid sequence, 0 only at the end of input
};

// Decodes the rune starting at s[i]. Overlong forms, surrogates and values above U+10FFFF are invalid.
Decoded DecodeRune(std::string_view s, size_t i = 0) noexcept;

// Appends the UTF-8 form of r; invalid runes (surrogates, > U+10FFFF) append U+FFFD.
void AppendRune(std::string& out, char32_t r);

bool Valid(std::string_view s) noexcept;

// Number of runes, counting each invalid byte as one.
size_t RuneCount(std::string_view s) noexcept;

// A copy with every invalid sequence replaced by U+FFFD (one replacement per invalid byte).
std::string ToValid(std::string_view s);

}  // namespace tolvy::base::utf8

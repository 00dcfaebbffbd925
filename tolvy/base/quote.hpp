// Double-quoted, escaped text in the form Go's %q prints.
#pragma once

#include <string>
#include <string_view>

namespace tolvy::base {

// "..." with \a \b \f \n \r \t \v \\ \" escapes, \xNN for bytes that are not valid UTF-8, and \uNNNN or
// \UNNNNNNNN for runes that are not printable.
std::string GoQuote(std::string_view text);

// '...' for one character, escaped the same way (a single quote is escaped, a double quote is not).
std::string GoQuoteRune(char32_t rune);

// Whether a rune prints as itself in quoted text (letters, marks, numbers, punctuation, symbols, ASCII
// space); control, format, separator and private-use runes do not.
bool IsPrintRune(char32_t rune) noexcept;

}  // namespace tolvy::base

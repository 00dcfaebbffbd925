/*
 * Builds quoted, escaped strings in Go's %q style. IsPrintRune decides whether a rune may appear
 * as itself. appendEscapedRune picks the escape for one rune. GoQuote walks the text rune by rune
 * through it, and GoQuoteRune quotes a single rune.
 */
#include "tolvy/base/quote.hpp"

#include <fmt/format.h>

#include "tolvy/base/utf8.hpp"

namespace tolvy::base {

bool IsPrintRune(char32_t r) noexcept {
  // ASCII controls and DEL are rejected first, so every later test only sees runes from 0x80
  // upward.
  if (r < 0x20 || r == 0x7F) return false;
  if (r < 0x7F) return true;
  if (r >= 0x80 && r <= 0xA0) return false;  // C1 controls and no-break space
  if (r == 0xAD) return false;               // soft hyphen
  if (r > utf8::kMaxRune || (r >= 0xD800 && r <= 0xDFFF)) return false;
  // Separators other than ASCII space.
  if (r == 0x1680 || (r >= 0x2000 && r <= 0x200F) || r == 0x2028 || r == 0x2029 || r == 0x202F ||
      r == 0x205F || r == 0x3000) {
    return false;
  }
  // Format characters.
  if ((r >= 0x202A && r <= 0x202E) || (r >= 0x2060 && r <= 0x206F) || r == 0xFEFF || r == 0x061C ||
      r == 0x180E || (r >= 0xFFF9 && r <= 0xFFFB) || (r >= 0x0600 && r <= 0x0605) || r == 0x06DD ||
      r == 0x070F || r == 0x110BD || (r >= 0x1D173 && r <= 0x1D17A) || r == 0xE0001 ||
      (r >= 0xE0020 && r <= 0xE007F)) {
    return false;
  }
  // Private use, noncharacters, and the unassigned runes before the specials (U+FFEF to U+FFF8), which
  // sit where addresses and file names from pages end up.
  if ((r >= 0xE000 && r <= 0xF8FF) || r >= 0xF0000 || (r >= 0xFDD0 && r <= 0xFDEF) || (r & 0xFFFE) == 0xFFFE ||
      (r >= 0xFFEF && r <= 0xFFF8)) {
    return false;
  }
  return true;
}

namespace {

void appendEscapedRune(std::string& out, char32_t r, char quote) {
  // The active quote and the backslash are checked before printability, because both are printable
  // and would otherwise be copied bare.
  if (r == static_cast<char32_t>(quote) || r == '\\') {
    out += '\\';
    out += static_cast<char>(r);
    return;
  }
  // Printable runes are copied as UTF-8, so non-ASCII letters stay readable.
  if (IsPrintRune(r)) {
    utf8::AppendRune(out, r);
    return;
  }
  switch (r) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default: break;
  }
  if (r < 0x20 || r == 0x7F) {
    fmt::format_to(std::back_inserter(out), "\\x{:02x}", static_cast<unsigned>(r));
  } else if (r < 0x10000) {
    fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<unsigned>(r));
  } else {
    fmt::format_to(std::back_inserter(out), "\\U{:08x}", static_cast<unsigned>(r));
  }
}

}  // namespace

std::string GoQuote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  // DecodeRune reports the size consumed, so i always advances by at least the rune's width.
  for (size_t i = 0; i < text.size();) {
    auto d = utf8::DecodeRune(text, i);
    // An error rune of size 1 marks a byte that is not valid UTF-8, and the raw byte is escaped. A
    // well-formed encoding of the error rune goes through appendEscapedRune instead.
    if (d.rune == utf8::kRuneError && d.size == 1) {
      fmt::format_to(std::back_inserter(out), "\\x{:02x}", static_cast<unsigned char>(text[i]));
    } else {
      appendEscapedRune(out, d.rune, '"');
    }
    i += d.size;
  }
  out += '"';
  return out;
}

std::string GoQuoteRune(char32_t rune) {
  // Runes past the maximum and surrogates cannot be encoded, so they are quoted as the error rune.
  if (rune > utf8::kMaxRune || (rune >= 0xD800 && rune <= 0xDFFF)) rune = utf8::kRuneError;
  std::string out = "'";
  appendEscapedRune(out, rune, '\'');
  out += '\'';
  return out;
}

}  // namespace tolvy::base

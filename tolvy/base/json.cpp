#include "tolvy/base/json.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "tolvy/base/utf8.hpp"

namespace tolvy::base::json {
namespace {

// How the writer treats each byte inside a string.
enum ByteClass : std::uint8_t {
  kCopy = 0,       // copied as is
  kEscape = 1,     // always escaped (quote, backslash, control characters)
  kScript = 2,     // escaped in script mode only
  kMultibyte = 3,  // starts (or wrongly continues) a multi-byte sequence: validated
};

constexpr std::array<std::uint8_t, 256> kByteClass = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = kEscape;
  t['"'] = kEscape;
  t['\\'] = kEscape;
  t['<'] = kScript;
  t['>'] = kScript;
  t['&'] = kScript;
  for (int c = 0x80; c < 0x100; ++c) t[c] = kMultibyte;
  return t;
}();

constexpr char kHex[] = "0123456789abcdef";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

void appendUnicodeEscape(std::string& out, unsigned code) {
  const char esc[6] = {'\\', 'u', kHex[(code >> 12) & 0xF], kHex[(code >> 8) & 0xF], kHex[(code >> 4) & 0xF],
                       kHex[code & 0xF]};
  out.append(esc, sizeof esc);
}

void appendEscapedByte(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out.append("\\\""); return;
    case '\\': out.append("\\\\"); return;
    case '\b': out.append("\\b"); return;
    case '\f': out.append("\\f"); return;
    case '\n': out.append("\\n"); return;
    case '\r': out.append("\\r"); return;
    case '\t': out.append("\\t"); return;
    default: appendUnicodeEscape(out, c); return;
  }
}

template <typename J>
void appendValue(std::string& out, const J& v, const WriteOptions& opts) {
  using nlohmann::detail::value_t;
  switch (v.type()) {
    case value_t::null:
    case value_t::discarded:
      out.append("null");
      return;
    case value_t::boolean:
      out.append(*v.template get_ptr<const typename J::boolean_t*>() ? "true" : "false");
      return;
    case value_t::number_integer:
      AppendNumber(out, static_cast<std::int64_t>(*v.template get_ptr<const typename J::number_integer_t*>()));
      return;
    case value_t::number_unsigned:
      AppendNumber(out, static_cast<std::uint64_t>(*v.template get_ptr<const typename J::number_unsigned_t*>()));
      return;
    case value_t::number_float:
      AppendNumber(out, static_cast<double>(*v.template get_ptr<const typename J::number_float_t*>()));
      return;
    case value_t::string:
      AppendString(out, *v.template get_ptr<const typename J::string_t*>(), opts);
      return;
    case value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const J& item : *v.template get_ptr<const typename J::array_t*>()) {
        if (!first) out.push_back(',');
        first = false;
        appendValue(out, item, opts);
      }
      out.push_back(']');
      return;
    }
    case value_t::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, item] : *v.template get_ptr<const typename J::object_t*>()) {
        if (!first) out.push_back(',');
        first = false;
        AppendString(out, key, opts);
        out.push_back(':');
        appendValue(out, item, opts);
      }
      out.push_back('}');
      return;
    }
    case value_t::binary: {
      // JSON has no bytes; they go out as the list of their values, as an array of numbers would.
      out.push_back('[');
      bool first = true;
      for (std::uint8_t b : *v.template get_ptr<const typename J::binary_t*>()) {
        if (!first) out.push_back(',');
        first = false;
        AppendNumber(out, static_cast<std::uint64_t>(b));
      }
      out.push_back(']');
      return;
    }
  }
  out.append("null");
}

// Depth of [ and { nesting outside strings; stops counting once past the limit. Invalid text may be
// miscounted, which is harmless: the parser rejects it anyway.
bool deeperThan(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

// The parser's message without its internal prefix, bounded so that a long bad token in page input does not
// end up whole in the error.
std::string parseErrorText(const nlohmann::json::exception& e) {
  std::string_view what = e.what();
  if (auto end = what.find("] "); what.starts_with("[json.exception.") && end != std::string_view::npos) {
    what.remove_prefix(end + 2);
  }
  if (what.starts_with("parse error ")) what.remove_prefix(std::strlen("parse error "));
  constexpr size_t kMaxText = 200;
  if (what.size() <= kMaxText) return "invalid JSON: " + std::string(what);
  size_t cut = kMaxText;
  while (cut > 0 && (static_cast<unsigned char>(what[cut]) & 0xC0) == 0x80) --cut;  // keep runes whole
  return "invalid JSON: " + std::string(what.substr(0, cut)) + "...";
}

}  // namespace

void AppendString(std::string& out, std::string_view text, WriteOptions opts) {
  out.push_back('"');
  const char* const data = text.data();
  size_t run = 0;  // start of the bytes not yet copied
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(data[i]);
    const std::uint8_t cls = kByteClass[c];
    if (cls == kCopy || (cls == kScript && !opts.script)) {
      ++i;
      continue;
    }
    if (cls == kMultibyte) {
      const utf8::Decoded d = utf8::DecodeRune(text, i);
      const bool invalid = d.rune == utf8::kRuneError && d.size == 1;
      const bool lineBreak = opts.script && (d.rune == 0x2028 || d.rune == 0x2029);
      if (!invalid && !lineBreak) {
        i += d.size;
        continue;
      }
      out.append(data + run, i - run);
      if (invalid) {
        out.append(kReplacement);
      } else {
        appendUnicodeEscape(out, static_cast<unsigned>(d.rune));
      }
      i += d.size;
      run = i;
      continue;
    }
    out.append(data + run, i - run);
    appendEscapedByte(out, c);
    run = ++i;
  }
  out.append(data + run, i - run);
  out.push_back('"');
}

void AppendNumber(std::string& out, std::int64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void AppendNumber(std::string& out, std::uint64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void AppendNumber(std::string& out, double value) {
  // NaN and the infinities are not JSON; null is what JavaScript's JSON.stringify writes for them.
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  if (value == 0) {  // also -0, which JavaScript prints as 0
    out.push_back('0');
    return;
  }
  if (std::fabs(value) < 0x1p53 && std::trunc(value) == value) {  // exact as an integer: the common case
    AppendNumber(out, static_cast<std::int64_t>(value));
    return;
  }
  // The shortest round-trip digits, then laid out by JavaScript's rules for a decimal point position n and
  // k digits: plain digits up to 21 integer places, "0.000ddd" down to 1e-7 exclusive, exponent otherwise.
  char sci[32];
  const char* const sciEnd = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
  const char* p = sci;
  char buf[48];
  char* o = buf;
  if (*p == '-') *o++ = *p++;
  char digits[24];
  int k = 0;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits[k++] = *p;
  }
  ++p;
  const bool negativeExp = *p++ == '-';
  int exp = 0;
  for (; p < sciEnd; ++p) exp = exp * 10 + (*p - '0');
  if (negativeExp) exp = -exp;
  const int n = exp + 1;
  if (k <= n && n <= 21) {
    o = std::copy(digits, digits + k, o);
    o = std::fill_n(o, n - k, '0');
  } else if (0 < n && n <= 21) {
    o = std::copy(digits, digits + n, o);
    *o++ = '.';
    o = std::copy(digits + n, digits + k, o);
  } else if (-6 < n && n <= 0) {
    *o++ = '0';
    *o++ = '.';
    o = std::fill_n(o, -n, '0');
    o = std::copy(digits, digits + k, o);
  } else {
    *o++ = digits[0];
    if (k > 1) {
      *o++ = '.';
      o = std::copy(digits + 1, digits + k, o);
    }
    *o++ = 'e';
    *o++ = n - 1 < 0 ? '-' : '+';
    o = std::to_chars(o, buf + sizeof buf, n - 1 < 0 ? 1 - n : n - 1).ptr;
  }
  out.append(buf, o);
}

void Append(std::string& out, const nlohmann::json& value, WriteOptions opts) {
  appendValue(out, value, opts);
}

void Append(std::string& out, const nlohmann::ordered_json& value, WriteOptions opts) {
  appendValue(out, value, opts);
}

std::string Write(const nlohmann::json& value, WriteOptions opts) {
  std::string out;
  appendValue(out, value, opts);
  return out;
}

std::string Write(const nlohmann::ordered_json& value, WriteOptions opts) {
  std::string out;
  appendValue(out, value, opts);
  return out;
}

template <typename J>
Result<J> Parse(std::string_view text) {
  // Parsing itself does not recurse, but copying, comparing and writing a value do: deep nesting from a
  // page must not reach them.
  if (text.size() > static_cast<size_t>(kMaxDepth) && deeperThan(text, kMaxDepth)) {
    return NewError(fmt::format("invalid JSON: nested deeper than {} levels", kMaxDepth));
  }
  try {
    return J::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    return NewError(parseErrorText(e));
  }
}

template Result<nlohmann::json> Parse<nlohmann::json>(std::string_view);
template Result<nlohmann::ordered_json> Parse<nlohmann::ordered_json>(std::string_view);

namespace detail {

std::string FoundKind(nlohmann::detail::value_t type) {
  using nlohmann::detail::value_t;
  switch (type) {
    case value_t::null: return "null";
    case value_t::boolean: return "boolean";
    case value_t::string: return "string";
    case value_t::array: return "array";
    case value_t::object: return "object";
    case value_t::binary: return "binary";
    case value_t::discarded: return "nothing";
    case value_t::number_integer:
    case value_t::number_unsigned:
    case value_t::number_float: return "number";
  }
  return "unknown";
}

std::string FoundNumber(double number) {
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number < 0 ? "-Infinity" : "Infinity";
  std::string out;
  AppendNumber(out, number);
  return out;
}

std::string FoundNumber(std::int64_t number) { return std::to_string(number); }

std::string FoundNumber(std::uint64_t number) { return std::to_string(number); }

Error Mismatch(std::string_view expected, std::string found) {
  return NewError(fmt::format("expected {}, got {}", expected, found));
}

Error IntegerMismatch(std::int64_t min, std::uint64_t max, std::string found) {
  return NewError(fmt::format("expected integer in range [{}, {}], got {}", min, max, found));
}

}  // namespace detail
}  // namespace tolvy::base::json

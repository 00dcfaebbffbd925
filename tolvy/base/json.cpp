#include "tolvy/base/json.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <memory>

#include <simdjson.h>

#include "tolvy/base/large_pages.hpp"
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

// Writes v; a container below kMaxDepth levels is written as null, or, when strict, fails (as do NaN and the
// infinities). Returns false on such a failure, with its text in *failure.
template <bool kStrict, typename J>
bool appendValue(std::string& out, const J& v, const WriteOptions& opts, int depth, std::string* failure) {
  using nlohmann::detail::value_t;
  switch (v.type()) {
    case value_t::null:
    case value_t::discarded:
      out.append("null");
      return true;
    case value_t::boolean:
      out.append(*v.template get_ptr<const typename J::boolean_t*>() ? "true" : "false");
      return true;
    case value_t::number_integer:
      AppendNumber(out, static_cast<std::int64_t>(*v.template get_ptr<const typename J::number_integer_t*>()));
      return true;
    case value_t::number_unsigned:
      AppendNumber(out, static_cast<std::uint64_t>(*v.template get_ptr<const typename J::number_unsigned_t*>()));
      return true;
    case value_t::number_float: {
      const double d = static_cast<double>(*v.template get_ptr<const typename J::number_float_t*>());
      if constexpr (kStrict) {
        if (!std::isfinite(d)) {
          // The texts a Go program's encoder gives for the same values.
          *failure = std::isnan(d) ? "json: unsupported value: NaN"
                                   : (d < 0 ? "json: unsupported value: -Inf" : "json: unsupported value: +Inf");
          return false;
        }
      }
      AppendNumber(out, d);
      return true;
    }
    case value_t::string:
      AppendString(out, *v.template get_ptr<const typename J::string_t*>(), opts);
      return true;
    case value_t::array:
    case value_t::object:
    case value_t::binary:
      break;
  }
  if (depth >= kMaxDepth) {
    if constexpr (kStrict) {
      *failure = fmt::format("json: nested deeper than {} levels", kMaxDepth);
      return false;
    }
    out.append("null");
    return true;
  }
  switch (v.type()) {
    case value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const J& item : *v.template get_ptr<const typename J::array_t*>()) {
        if (!first) out.push_back(',');
        first = false;
        if (!appendValue<kStrict>(out, item, opts, depth + 1, failure)) return false;
      }
      out.push_back(']');
      return true;
    }
    case value_t::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, item] : *v.template get_ptr<const typename J::object_t*>()) {
        if (!first) out.push_back(',');
        first = false;
        AppendString(out, key, opts);
        out.push_back(':');
        if (!appendValue<kStrict>(out, item, opts, depth + 1, failure)) return false;
      }
      out.push_back('}');
      return true;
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
      return true;
    }
    default:
      out.append("null");
      return true;
  }
}

template <typename J>
void appendValue(std::string& out, const J& v, const WriteOptions& opts) {
  appendValue<false>(out, v, opts, 0, nullptr);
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
  // A page's string with half a UTF-16 pair (JSON.stringify writes it as a \u escape): said in the page's
  // terms, with the text where it was found.
  if (what.find("invalid string: surrogate U+") != std::string_view::npos) {
    std::string text = "invalid JSON: ";
    if (size_t at = what.find("syntax error"); at != std::string_view::npos) text += what.substr(0, at);
    text += "a string holds an unpaired surrogate (half of a UTF-16 pair, which text cannot carry)";
    if (size_t at = what.find("; last read: "); at != std::string_view::npos) {
      text += what.substr(at, std::min<size_t>(what.size() - at, 80));
    }
    return text;
  }
  constexpr size_t kMaxText = 200;
  if (what.size() <= kMaxText) return "invalid JSON: " + std::string(what);
  size_t cut = kMaxText;
  while (cut > 0 && (static_cast<unsigned char>(what[cut]) & 0xC0) == 0x80) --cut;  // keep runes whole
  return "invalid JSON: " + std::string(what.substr(0, cut)) + "...";
}

}  // namespace

namespace {

// Word-at-a-time tests on 8 bytes; each is non-zero exactly when some byte matches.
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
constexpr std::uint64_t zeroByte(std::uint64_t v) { return (v - kOnes) & ~v & kHighs; }
constexpr std::uint64_t byteBelow(std::uint64_t v, std::uint8_t n) { return (v - kOnes * n) & ~v & kHighs; }
constexpr std::uint64_t byteIs(std::uint64_t v, std::uint8_t c) { return zeroByte(v ^ (kOnes * c)); }

// Which bytes of a string need more than a copy.
struct attention {
  bool script;
  // Bytes from 0x80 up: all of them while the text's UTF-8 is unchecked; once it is known valid, only
  // 0xE2 in script mode (it starts U+2028 and U+2029).
  bool highBytes;

  bool wants(unsigned char c) const {
    if (kByteClass[c] == kEscape) return true;
    if (c >= 0x80) return highBytes || (script && c == 0xE2);
    return script && kByteClass[c] == kScript;
  }
  std::uint64_t wantsAny(std::uint64_t w) const {
    std::uint64_t hit = byteBelow(w, 0x20) | byteIs(w, '"') | byteIs(w, '\\');
    if (highBytes) hit |= w & kHighs;
    if (script) hit |= byteIs(w, '<') | byteIs(w, '>') | byteIs(w, '&') | (highBytes ? 0 : byteIs(w, 0xE2));
    return hit;
  }
};

// 16 bytes at a time, in the vector extensions of g++ and clang, which compile to the CPU's own SIMD.
using bytes16 = signed char __attribute__((vector_size(16)));

bool anyWanted16(const char* p, const attention& a) {
  bytes16 v;
  std::memcpy(&v, p, sizeof v);
  bytes16 hit = (v & static_cast<signed char>(0xE0)) == 0;  // below 0x20
  hit |= (v == '"') | (v == '\\');
  if (a.highBytes) hit |= v < 0;
  if (a.script) {
    hit |= (v == '<') | (v == '>') | (v == '&');
    if (!a.highBytes) hit |= v == static_cast<signed char>(0xE2);
  }
  std::uint64_t w[2];
  std::memcpy(w, &hit, sizeof w);
  return (w[0] | w[1]) != 0;
}

// The number of bytes from p that need nothing but a copy.
size_t plainRun(const char* p, size_t n, const attention& a) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    if (anyWanted16(p + i, a)) break;
  }
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (a.wantsAny(w) != 0) break;
  }
  while (i < n && !a.wants(static_cast<unsigned char>(p[i]))) ++i;
  return i;
}

// Past this many bytes, checking the rest of a string's UTF-8 at once beats checking it rune by rune.
constexpr size_t kBulkUTF8Check = 64;

}  // namespace

void AppendString(std::string& out, std::string_view text, WriteOptions opts) {
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  const char* const data = text.data();
  const size_t n = text.size();
  attention a{opts.script, true};
  bool checked = false;  // the rest of the text was found valid UTF-8
  size_t i = 0;
  for (;;) {
    const size_t run = plainRun(data + i, n - i, a);
    out.append(data + i, run);
    i += run;
    if (i == n) break;
    const auto c = static_cast<unsigned char>(data[i]);
    if (c >= 0x80) {
      if (!checked && n - i >= kBulkUTF8Check && simdjson::validate_utf8(data + i, n - i)) {
        checked = true;
        a.highBytes = false;
        continue;
      }
      if (checked) {  // 0xE2 in script mode
        const bool lineBreak = n - i >= 3 && static_cast<unsigned char>(data[i + 1]) == 0x80 &&
                               (static_cast<unsigned char>(data[i + 2]) | 1) == 0xA9;
        if (lineBreak) {
          appendUnicodeEscape(out, static_cast<unsigned char>(data[i + 2]) == 0xA8 ? 0x2028 : 0x2029);
          i += 3;
        } else {
          out.push_back(static_cast<char>(c));
          ++i;
        }
        continue;
      }
      const utf8::Decoded d = utf8::DecodeRune(text, i);
      const bool invalid = d.rune == utf8::kRuneError && d.size == 1;
      const bool lineBreak = opts.script && (d.rune == 0x2028 || d.rune == 0x2029);
      if (invalid) {
        out.append(kReplacement);
      } else if (lineBreak) {
        appendUnicodeEscape(out, static_cast<unsigned>(d.rune));
      } else {
        out.append(data + i, static_cast<size_t>(d.size));
      }
      i += static_cast<size_t>(d.size);
      continue;
    }
    if (kByteClass[c] == kScript) {
      appendUnicodeEscape(out, c);
    } else {
      appendEscapedByte(out, c);
    }
    ++i;
  }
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

void Append(std::string& out, const JSON& value, WriteOptions opts) { appendValue(out, value, opts); }

std::string Write(const JSON& value, WriteOptions opts) {
  std::string out;
  appendValue(out, value, opts);
  return out;
}

Error AppendStrict(std::string& out, const JSON& value, WriteOptions opts) {
  const size_t mark = out.size();
  std::string failure;
  if (appendValue<true>(out, value, opts, 0, &failure)) return nullptr;
  out.resize(mark);
  return NewError(std::move(failure));
}

namespace {

namespace ondemand = simdjson::ondemand;

// The reference parser: slower, but its error texts are the ones pages and tests know. It reads what the
// fast one refused, to say why.
template <typename J>
Result<J> parseThorough(std::string_view text) {
  if (text.size() > static_cast<size_t>(kMaxDepth) && deeperThan(text, kMaxDepth)) {
    return NewError(fmt::format("invalid JSON: nested deeper than {} levels", kMaxDepth));
  }
  try {
    return J::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    return NewError(parseErrorText(e));
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool readHex4(std::string_view s, size_t at, unsigned& out) {
  if (at + 4 > s.size()) return false;
  out = 0;
  for (size_t k = 0; k < 4; ++k) {
    const int h = hexValue(s[at + k]);
    if (h < 0) return false;
    out = out * 16 + static_cast<unsigned>(h);
  }
  return true;
}

void appendUTF8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool unescape(std::string_view s, std::string* out);

// The text of a string token's contents (between its quotes, whose UTF-8 the parser has checked),
// unescaped into out. Runs without escapes are copied whole. False for anything JSON does not allow: a
// control character, an unknown escape, a lone surrogate.
bool unescape(std::string_view s, std::string& out) {
  out.reserve(s.size());
  PreferLargePages(out.data(), out.capacity());
  return unescape(s, &out);
}

// Checks, and with out also unescapes, as above.
bool unescape(std::string_view s, std::string* out) {
  const attention plain{false, false};
  auto put = [out](char c) {
    if (out != nullptr) out->push_back(c);
  };
  size_t i = 0;
  for (;;) {
    const size_t run = plainRun(s.data() + i, s.size() - i, plain);
    if (out != nullptr) out->append(s.data() + i, run);
    i += run;
    if (i == s.size()) return true;
    if (s[i] != '\\' || i + 1 == s.size()) return false;  // a control character or a quote
    const char e = s[i + 1];
    i += 2;
    switch (e) {
      case '"': put('"'); continue;
      case '\\': put('\\'); continue;
      case '/': put('/'); continue;
      case 'b': put('\b'); continue;
      case 'f': put('\f'); continue;
      case 'n': put('\n'); continue;
      case 'r': put('\r'); continue;
      case 't': put('\t'); continue;
      case 'u': break;
      default: return false;
    }
    unsigned cp = 0;
    if (!readHex4(s, i, cp)) return false;
    i += 4;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      unsigned low = 0;
      if (i + 2 > s.size() || s[i] != '\\' || s[i + 1] != 'u' || !readHex4(s, i + 2, low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return false;
      i += 6;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    if (out != nullptr) appendUTF8(*out, cp);
  }
}

// The builder recurses with a frame per level, and those frames are large (much larger still under the
// sanitizers); documents nested deeper than this go to the reference parser, which keeps its own stack.
constexpr int kFastParseDepth = 48;

// Builds a value from the fast parser's document. Any failure sends the text to the reference parser,
// which finds the same fault and words it (the depth limit included).
template <typename J>
class treeBuilder {
 public:
  bool tooDeep = false;

  // Where the elements of one array are checked and kept as text rather than built (see ParseDeferring).
  std::span<const std::string_view> deferPath;
  std::vector<std::string_view>* deferred = nullptr;
  ondemand::document* doc = nullptr;
  int deferrals = 0;

  // onPath: how many keys of deferPath lead here, or -1 when this value is off it.
  bool value(ondemand::value v, J& out, int depth, int onPath = -1) {
    if (depth >= kFastParseDepth) return false;
    ondemand::json_type type;
    if (v.type().get(type) != simdjson::SUCCESS) return false;
    switch (type) {
      case ondemand::json_type::array: {
        if (depth >= kMaxDepth) return deeper();
        ondemand::array array;
        if (v.get_array().get(array) != simdjson::SUCCESS) return false;
        out = J::array();
        auto& items = *out.template get_ptr<typename J::array_t*>();
        if (deferred != nullptr && onPath == static_cast<int>(deferPath.size())) {
          return deferElements(array, items, depth);
        }
        for (auto item : array) {
          ondemand::value element;
          if (item.get(element) != simdjson::SUCCESS) return false;
          items.emplace_back();
          if (!value(element, items.back(), depth + 1)) return false;
        }
        return true;
      }
      case ondemand::json_type::object: {
        if (depth >= kMaxDepth) return deeper();
        ondemand::object object;
        if (v.get_object().get(object) != simdjson::SUCCESS) return false;
        out = J::object();
        auto& fields = *out.template get_ptr<typename J::object_t*>();
        for (auto item : object) {
          ondemand::field field;
          if (std::move(item).get(field) != simdjson::SUCCESS) return false;
          std::string key;
          if (!keyOf(field, key)) return false;
          const bool next = onPath >= 0 && onPath < static_cast<int>(deferPath.size()) && key == deferPath[onPath];
          // A repeated key keeps its first place and takes the last value, as the reference parser does.
          J& slot = fields[std::move(key)];
          if (!value(field.value(), slot, depth + 1, next ? onPath + 1 : -1)) return false;
        }
        return true;
      }
      case ondemand::json_type::string: {
        const std::string_view token = v.raw_json_token();
        ondemand::raw_json_string consumed;
        if (v.get_raw_json_string().get(consumed) != simdjson::SUCCESS) return false;
        const size_t close = token.find_last_of('"');
        if (close == 0 || close == std::string_view::npos) return false;
        out = typename J::string_t();
        return unescape(token.substr(1, close - 1), *out.template get_ptr<typename J::string_t*>());
      }
      case ondemand::json_type::number: {
        const bool minus = v.raw_json_token().starts_with('-');
        ondemand::number number;
        if (v.get_number().get(number) != simdjson::SUCCESS) return false;
        switch (number.get_number_type()) {
          case ondemand::number_type::signed_integer: {
            const std::int64_t n = number.get_int64();
            // Like the reference parser, a number without a sign is unsigned.
            if (!minus) {
              out = static_cast<std::uint64_t>(n);
            } else {
              out = n;
            }
            return true;
          }
          case ondemand::number_type::unsigned_integer:
            out = number.get_uint64();
            return true;
          case ondemand::number_type::floating_point_number:
            out = number.get_double();
            return true;
        }
        return false;
      }
      case ondemand::json_type::boolean: {
        bool b = false;
        if (v.get_bool().get(b) != simdjson::SUCCESS) return false;
        out = b;
        return true;
      }
      case ondemand::json_type::null: {
        bool isNull = false;
        if (v.is_null().get(isNull) != simdjson::SUCCESS || !isNull) return false;
        out = nullptr;
        return true;
      }
    }
    return false;
  }

 private:
  bool deeper() {
    tooDeep = true;
    return false;
  }

  bool deferElements(ondemand::array& array, typename J::array_t& items, int depth) {
    // A second array at the same place would mix its texts with the first's: such a document is built whole.
    if (++deferrals > 1) return false;
    deferred->clear();
    for (auto item : array) {
      ondemand::value element;
      if (item.get(element) != simdjson::SUCCESS) return false;
      ondemand::json_type type;
      if (element.type().get(type) != simdjson::SUCCESS) return false;
      const std::string_view token = element.raw_json_token();
      if (!check(element, depth + 1)) return false;
      // A scalar is its token; a list or object ends where the parser stands after reading it.
      std::string_view text = token;
      if (type == ondemand::json_type::array || type == ondemand::json_type::object) {
        const char* end = nullptr;
        if (doc->current_location().get(end) != simdjson::SUCCESS || end < token.data()) return false;
        text = std::string_view(token.data(), static_cast<size_t>(end - token.data()));
      }
      while (!text.empty() && isJSONSpace(text.back())) text.remove_suffix(1);
      deferred->push_back(text);
      items.emplace_back();
    }
    return true;
  }

  static bool bigInteger(std::string_view token) {
    while (!token.empty() && isJSONSpace(token.back())) token.remove_suffix(1);
    if (token.starts_with('-')) token.remove_prefix(1);
    constexpr size_t kMaxDigits = 300;  // well within a double's range
    if (token.empty() || token.size() > kMaxDigits || token.front() == '0') return false;
    return std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; });
  }

  static bool isJSONSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  // Checks a value as building it would, without building it.
  bool check(ondemand::value v, int depth) {
    if (depth >= kFastParseDepth) return false;
    ondemand::json_type type;
    if (v.type().get(type) != simdjson::SUCCESS) return false;
    switch (type) {
      case ondemand::json_type::array: {
        if (depth >= kMaxDepth) return deeper();
        ondemand::array array;
        if (v.get_array().get(array) != simdjson::SUCCESS) return false;
        for (auto item : array) {
          ondemand::value element;
          if (item.get(element) != simdjson::SUCCESS || !check(element, depth + 1)) return false;
        }
        return true;
      }
      case ondemand::json_type::object: {
        if (depth >= kMaxDepth) return deeper();
        ondemand::object object;
        if (v.get_object().get(object) != simdjson::SUCCESS) return false;
        for (auto item : object) {
          ondemand::field field;
          if (std::move(item).get(field) != simdjson::SUCCESS) return false;
          std::string_view k;
          if (field.unescaped_key().get(k) != simdjson::SUCCESS || !simdjson::validate_utf8(k.data(), k.size())) {
            return false;
          }
          if (!check(field.value(), depth + 1)) return false;
        }
        return true;
      }
      case ondemand::json_type::string: {
        const std::string_view token = v.raw_json_token();
        ondemand::raw_json_string consumed;
        if (v.get_raw_json_string().get(consumed) != simdjson::SUCCESS) return false;
        const size_t close = token.find_last_of('"');
        if (close == 0 || close == std::string_view::npos) return false;
        return unescape(token.substr(1, close - 1), nullptr);
      }
      case ondemand::json_type::number: {
        ondemand::number number;
        if (v.get_number().get(number) == simdjson::SUCCESS) return true;
        // An integer past 64 bits, which the reference parser reads as a double: kept, for its text to be
        // refused by an integer parameter rather than rounded into range.
        return bigInteger(v.raw_json_token());
      }
      case ondemand::json_type::boolean: {
        bool b = false;
        return v.get_bool().get(b) == simdjson::SUCCESS;
      }
      case ondemand::json_type::null: {
        bool isNull = false;
        return v.is_null().get(isNull) == simdjson::SUCCESS && isNull;
      }
    }
    return false;
  }

  static bool keyOf(ondemand::field& field, std::string& key) {
    std::string_view k;
    if (field.unescaped_key().get(k) != simdjson::SUCCESS) return false;
    // The fast parser keeps lone surrogates in keys; the reference parser refuses them.
    if (!simdjson::validate_utf8(k.data(), k.size())) return false;
    key.assign(k);
    return true;
  }
};

// Small documents reuse one parser and one padded buffer per thread; a large one gets its own, so that no
// thread keeps the memory of the largest body it ever read.
constexpr size_t kReusedCapacity = 256 * 1024;

struct fastParser {
  ondemand::parser parser;
  std::unique_ptr<char[]> buffer;
  size_t capacity = 0;

  simdjson::padded_string_view load(std::string_view text) {
    const size_t need = text.size() + simdjson::SIMDJSON_PADDING;
    if (capacity < need) {
      buffer = std::make_unique_for_overwrite<char[]>(need);
      capacity = need;
    }
    std::memcpy(buffer.get(), text.data(), text.size());
    std::memset(buffer.get() + text.size(), ' ', simdjson::SIMDJSON_PADDING);
    return simdjson::padded_string_view(buffer.get(), text.size(), capacity);
  }
};

template <typename J>
Result<J> parseWith(fastParser& fast, std::string_view text) {
  const simdjson::padded_string_view padded = fast.load(text);
  ondemand::document doc;
  if (fast.parser.iterate(padded).get(doc) != simdjson::SUCCESS) return parseThorough<J>(text);
  ondemand::json_type type;
  if (doc.type().get(type) != simdjson::SUCCESS) return parseThorough<J>(text);
  // A lone scalar is small or a single string: the reference parser reads it in linear time as well.
  if (type != ondemand::json_type::array && type != ondemand::json_type::object) return parseThorough<J>(text);
  ondemand::value root;
  if (doc.get_value().get(root) != simdjson::SUCCESS) return parseThorough<J>(text);
  treeBuilder<J> builder;
  J out;
  if (!builder.value(root, out, 0)) {
    if (builder.tooDeep) return NewError(fmt::format("invalid JSON: nested deeper than {} levels", kMaxDepth));
    return parseThorough<J>(text);
  }
  // Anything left after the root value is trailing text.
  const char* rest = nullptr;
  if (doc.current_location().get(rest) == simdjson::SUCCESS) return parseThorough<J>(text);
  return out;
}

}  // namespace

template <typename J>
Result<J> Parse(std::string_view text) {
  // Parsing does not recurse, but copying, comparing and writing a value do: nesting deeper than the limit
  // is refused here so that it never reaches them.
  if (text.size() > kReusedCapacity) {
    fastParser own;
    return parseWith<J>(own, text);
  }
  thread_local fastParser reused;
  return parseWith<J>(reused, text);
}

namespace {

// Walking a text that the reference parser has accepted, so that nothing needs checking.
struct validText {
  std::string_view s;
  size_t at = 0;

  void space() {
    while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\n' || s[at] == '\r')) ++at;
  }
  // Past the string that starts at `at`.
  void skipString() {
    for (++at; s[at] != '"'; ++at) {
      if (s[at] == '\\') ++at;
    }
    ++at;
  }
  // Past the value that starts at `at`, without recursion.
  void skipValue() {
    if (s[at] == '"') return skipString();
    if (s[at] != '[' && s[at] != '{') {
      while (at < s.size() && std::string_view(",]} \t\n\r").find(s[at]) == std::string_view::npos) ++at;
      return;
    }
    int depth = 0;
    do {
      if (s[at] == '"') {
        skipString();
        continue;
      }
      if (s[at] == '[' || s[at] == '{') ++depth;
      if (s[at] == ']' || s[at] == '}') --depth;
      ++at;
    } while (depth > 0);
  }
};

// The texts of the elements of the array that path leads to, in a text the reference parser accepted, as
// the fast parser would have kept them; false when path leads to no array. Where a key repeats, the last
// one counts, as it does for the parsed value.
bool elementTexts(std::string_view text, std::span<const std::string_view> path, std::vector<std::string_view>& out) {
  validText t{text};
  t.space();
  for (const std::string_view want : path) {
    if (t.s[t.at] != '{') return false;
    std::optional<size_t> found;
    ++t.at;
    for (t.space(); t.s[t.at] == '"';) {
      const size_t start = t.at;
      t.skipString();
      std::string key;
      if (!unescape(t.s.substr(start + 1, t.at - start - 2), key)) return false;
      t.space();
      ++t.at;  // ':'
      t.space();
      if (key == want) found = t.at;
      t.skipValue();
      t.space();
      if (t.s[t.at] == ',') ++t.at;
      t.space();
    }
    if (!found) return false;
    t.at = *found;
  }
  if (t.s[t.at] != '[') return false;
  ++t.at;
  out.clear();
  for (t.space(); t.s[t.at] != ']';) {
    const size_t start = t.at;
    t.skipValue();
    out.push_back(t.s.substr(start, t.at - start));
    t.space();
    if (t.s[t.at] == ',') ++t.at;
    t.space();
  }
  return true;
}

// Nulls the elements of the array that path leads to in value, once their texts are kept; false when the
// value has no such array of that many elements.
bool clearElements(JSON& value, std::span<const std::string_view> path, size_t count) {
  JSON* at = &value;
  for (const std::string_view key : path) {
    if (!at->is_object()) return false;
    const auto it = at->find(key);
    if (it == at->end()) return false;
    at = &*it;
  }
  if (!at->is_array() || at->size() != count) return false;
  for (JSON& item : *at) item = nullptr;
  return true;
}

// text is followed by kReadPadding readable bytes.
Result<Deferred> parseDeferringWith(ondemand::parser& parser, std::shared_ptr<const void> buffer,
                                    std::string_view text, std::span<const std::string_view> path) {
  // The reference parser builds the whole document; the texts are then found again in the checked text, so
  // that the parameters still decode from them (an integer past 64 bits or a document deeper than the fast
  // parser goes gets the same decision as on the fast road).
  auto slow = [&]() -> Result<Deferred> {
    Result<JSON> value = parseThorough<JSON>(text);
    if (!value) return value.Err();
    Deferred out{std::move(value).Value(), {}, nullptr};
    if (elementTexts(text, path, out.Texts) && !out.Texts.empty() && clearElements(out.Value, path, out.Texts.size())) {
      out.Buffer = std::move(buffer);
    } else {
      out.Texts.clear();
    }
    return out;
  };
  const simdjson::padded_string_view padded(text.data(), text.size(), text.size() + kReadPadding);
  ondemand::document doc;
  if (parser.iterate(padded).get(doc) != simdjson::SUCCESS) return slow();
  ondemand::json_type type;
  if (doc.type().get(type) != simdjson::SUCCESS) return slow();
  if (type != ondemand::json_type::array && type != ondemand::json_type::object) return slow();
  ondemand::value root;
  if (doc.get_value().get(root) != simdjson::SUCCESS) return slow();
  Deferred out;
  treeBuilder<JSON> builder;
  builder.deferPath = path;
  builder.deferred = &out.Texts;
  builder.doc = &doc;
  if (!builder.value(root, out.Value, 0, 0)) {
    if (builder.tooDeep) return NewError(fmt::format("invalid JSON: nested deeper than {} levels", kMaxDepth));
    return slow();
  }
  const char* rest = nullptr;
  if (doc.current_location().get(rest) == simdjson::SUCCESS) return slow();
  if (!out.Texts.empty()) out.Buffer = std::move(buffer);
  return out;
}

}  // namespace

Result<Deferred> ParseDeferring(std::string text, std::span<const std::string_view> path) {
  const size_t size = text.size();
  // The padding goes after the text, in its own buffer when there is room (no copy), else in a new one.
  text.append(kReadPadding, ' ');
  auto buffer = std::make_shared<std::string>(std::move(text));
  const std::string_view view(buffer->data(), size);
  return ParseDeferring(std::move(buffer), view, path);
}

Result<Deferred> ParseDeferring(std::shared_ptr<const void> owner, std::string_view text,
                                std::span<const std::string_view> path) {
  static_assert(kReadPadding >= simdjson::SIMDJSON_PADDING);
  if (text.size() > kReusedCapacity) {
    ondemand::parser own;
    return parseDeferringWith(own, std::move(owner), text, path);
  }
  thread_local ondemand::parser reused;
  return parseDeferringWith(reused, std::move(owner), text, path);
}

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

Error invalidText(std::string_view text) {
  Result<JSON> parsed = parseThorough<JSON>(text);
  return parsed ? NewError("invalid JSON") : parsed.Err();
}

// A scalar is read from its text (the parser has checked it); a container through the parser.
struct readTarget {
  ondemand::value* value = nullptr;
  std::string_view text;
};

Reading::Kind scalarKind(std::string_view text) {
  switch (text.empty() ? '\0' : text.front()) {
    case '"': return Reading::Kind::String;
    case 't':
    case 'f': return Reading::Kind::Boolean;
    case 'n': return Reading::Kind::Null;
    case '[': return Reading::Kind::Array;
    case '{': return Reading::Kind::Object;
    default: return Reading::Kind::Number;
  }
}

template <typename Fn>
Error withChild(ondemand::value& v, Fn&& fn) {
  ondemand::json_type type;
  if (v.type().get(type) != simdjson::SUCCESS) return NewError("invalid JSON");
  if (type == ondemand::json_type::array || type == ondemand::json_type::object) {
    readTarget target{&v, {}};
    Reading child(&target, type == ondemand::json_type::array ? Reading::Kind::Array : Reading::Kind::Object);
    return fn(child);
  }
  readTarget target{nullptr, trimmed(v.raw_json_token())};
  Reading child(&target, scalarKind(target.text));
  return fn(child);
}

}  // namespace

std::string Reading::Found() const {
  switch (kind_) {
    case Kind::Null: return "null";
    case Kind::Boolean: return "boolean";
    case Kind::Number: return std::string(static_cast<const readTarget*>(value_)->text);
    case Kind::String: return "string";
    case Kind::Array: return "array";
    case Kind::Object: return "object";
  }
  return "unknown";
}

Result<bool> Reading::Bool() {
  const std::string_view text = static_cast<readTarget*>(value_)->text;
  if (kind_ != Kind::Boolean) return detail::Mismatch("boolean", Found());
  return text == "true";
}

std::string_view Reading::NumberText() { return static_cast<readTarget*>(value_)->text; }

Result<double> Reading::Double() {
  if (kind_ != Kind::Number) return detail::Mismatch("number", Found());
  const std::string_view text = static_cast<readTarget*>(value_)->text;
  double d = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  if (ec == std::errc::result_out_of_range) return NewError(fmt::format("number {} is out of range", text));
  if (ec != std::errc() || end != text.data() + text.size()) return NewError("invalid JSON");
  return d;
}

Error Reading::String(std::string& out) {
  if (kind_ != Kind::String) return detail::Mismatch("string", Found());
  const std::string_view token = static_cast<readTarget*>(value_)->text;
  out.clear();
  if (token.size() < 2 || token.back() != '"' || !unescape(token.substr(1, token.size() - 2), out)) {
    return NewError("invalid JSON");
  }
  return nullptr;
}

Error Reading::Elements(FunctionRef<Error(Reading&)> each) {
  auto* target = static_cast<readTarget*>(value_);
  if (kind_ != Kind::Array || target->value == nullptr) return detail::Mismatch("array", Found());
  ondemand::array array;
  if (target->value->get_array().get(array) != simdjson::SUCCESS) return NewError("invalid JSON");
  for (auto item : array) {
    ondemand::value element;
    if (item.get(element) != simdjson::SUCCESS) return NewError("invalid JSON");
    if (Error err = withChild(element, each)) return err;
  }
  return nullptr;
}

Error Reading::Fields(FunctionRef<Error(std::string_view key, Reading&)> each) {
  auto* target = static_cast<readTarget*>(value_);
  if (kind_ != Kind::Object || target->value == nullptr) return detail::Mismatch("object", Found());
  ondemand::object object;
  if (target->value->get_object().get(object) != simdjson::SUCCESS) return NewError("invalid JSON");
  for (auto item : object) {
    ondemand::field field;
    if (std::move(item).get(field) != simdjson::SUCCESS) return NewError("invalid JSON");
    std::string_view key;
    if (field.unescaped_key().get(key) != simdjson::SUCCESS) return NewError("invalid JSON");
    ondemand::value value = field.value();
    if (Error err = withChild(value, [&](Reading& child) { return each(key, child); })) return err;
  }
  return nullptr;
}

Error Read(std::string_view text, FunctionRef<Error(Reading&)> fn) {
  static_assert(kReadPadding >= simdjson::SIMDJSON_PADDING);
  const std::string_view value = trimmed(text);
  const Reading::Kind kind = scalarKind(value);
  if (kind != Reading::Kind::Array && kind != Reading::Kind::Object) {
    readTarget target{nullptr, value};
    Reading root(&target, kind);
    return fn(root);
  }
  // One parser per thread for small texts, unless a read on this thread is already using it.
  thread_local ondemand::parser reused;
  thread_local bool busy = false;
  std::unique_ptr<ondemand::parser> own;
  ondemand::parser* parser = &reused;
  if (busy || text.size() > kReusedCapacity) {
    own = std::make_unique<ondemand::parser>();
    parser = own.get();
  }
  const bool mine = parser == &reused;
  if (mine) busy = true;
  struct release {
    bool mine;
    ~release() {
      if (mine) busy = false;
    }
  } releaseOnExit{mine};
  const simdjson::padded_string_view padded(text.data(), text.size(), text.size() + kReadPadding);
  ondemand::document doc;
  ondemand::value root;
  if (parser->iterate(padded).get(doc) != simdjson::SUCCESS || doc.get_value().get(root) != simdjson::SUCCESS) {
    return invalidText(text);
  }
  readTarget target{&root, {}};
  Reading reading(&target, kind);
  return fn(reading);
}

template Result<nlohmann::json> Parse<nlohmann::json>(std::string_view);
template Result<nlohmann::ordered_json> Parse<nlohmann::ordered_json>(std::string_view);
template Result<JSON> Parse<JSON>(std::string_view);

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

std::optional<IntegerText> ParseIntegerText(std::string_view text) {
  IntegerText out;
  size_t i = 0;
  auto digitsFrom = [&](size_t from) {
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return text.substr(from, i - from);
  };
  if (i < text.size() && text[i] == '-') {
    out.negative = true;
    ++i;
  }
  const std::string_view whole = digitsFrom(i);
  if (whole.empty()) return std::nullopt;
  std::string_view fraction;
  if (i < text.size() && text[i] == '.') {
    ++i;
    fraction = digitsFrom(i);
    if (fraction.empty()) return std::nullopt;
  }
  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    const std::string_view digits = digitsFrom(i);
    if (digits.empty()) return std::nullopt;
    // Past a million, an exponent only says "far too large" or "a fraction" (unless the digits are all 0).
    for (char c : digits) exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1'000'000);
    if (negativeExponent) exponent = -exponent;
  }
  if (i != text.size()) return std::nullopt;
  // The digits whole+fraction with the decimal point after `point` of them.
  const auto count = static_cast<std::int64_t>(whole.size() + fraction.size());
  const std::int64_t point = static_cast<std::int64_t>(whole.size()) + exponent;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (std::int64_t k = 0; k < count; ++k) {
    const auto index = static_cast<size_t>(k);
    const unsigned d = static_cast<unsigned>((index < whole.size() ? whole[index] : fraction[index - whole.size()]) - '0');
    if (k >= point) {
      if (d != 0) return std::nullopt;
      continue;
    }
    if (out.magnitude > (kMax - d) / 10) return std::nullopt;
    out.magnitude = out.magnitude * 10 + d;
  }
  for (std::int64_t k = count; k < point && out.magnitude != 0; ++k) {
    if (out.magnitude > kMax / 10) return std::nullopt;
    out.magnitude *= 10;
  }
  return out;
}

Error IntegerMismatch(std::int64_t min, std::uint64_t max, std::string found) {
  return NewError(fmt::format("expected integer in range [{}, {}], got {}", min, max, found));
}

}  // namespace detail
}  // namespace tolvy::base::json

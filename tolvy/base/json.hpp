// The one JSON writer for text that reaches pages, and strict decoding of what pages send.
//
// The writer prints numbers as JavaScript does, keeps keys in the order the value holds them (insertion
// order for ordered_json), replaces invalid UTF-8 instead of throwing, and can escape the characters that
// would end or confuse a surrounding script or HTML document.
#pragma once

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "tolvy/base/error.hpp"
#include "tolvy/base/function.hpp"
#include "tolvy/base/json_ordered_map.hpp"
#include "tolvy/base/result.hpp"

namespace tolvy::base {

// Any JSON value, with object keys in the order they were added (as a page or a record gives them) and
// hashed key lookup.
using JSON = nlohmann::basic_json<json::OrderedMap>;

}  // namespace tolvy::base

namespace tolvy::base::json {

// nlohmann::json, nlohmann::ordered_json or another specialisation of nlohmann::basic_json.
template <typename J>
concept Value = nlohmann::detail::is_basic_json<J>::value;

struct WriteOptions {
  // Escape "<", ">", "&", U+2028 and U+2029 as \u003c \u003e \u0026 \u2028 \u2029, so that the text can
  // sit inside a <script> element or an HTML attribute and still parse as the same JSON.
  bool script = false;
};

// Appends value as compact JSON to out. Never throws on content: invalid UTF-8 in strings and keys becomes
// U+FFFD, NaN and the infinities, which JSON cannot express, become null, and so does whatever lies deeper
// than kMaxDepth levels (so that no value can exhaust the stack).
void Append(std::string& out, const nlohmann::json& value, WriteOptions opts = {});
void Append(std::string& out, const nlohmann::ordered_json& value, WriteOptions opts = {});
void Append(std::string& out, const JSON& value, WriteOptions opts = {});

// value as compact JSON; see Append.
std::string Write(const nlohmann::json& value, WriteOptions opts = {});
std::string Write(const nlohmann::ordered_json& value, WriteOptions opts = {});
std::string Write(const JSON& value, WriteOptions opts = {});

// Appends value as Append does, but refuses what the reader would not get back as it was: NaN, the
// infinities and nesting deeper than kMaxDepth are errors, and out is then left as it was.
Error AppendStrict(std::string& out, const JSON& value, WriteOptions opts = {});

// Appends text as a quoted JSON string, escaped as Append escapes strings.
void AppendString(std::string& out, std::string_view text, WriteOptions opts = {});

// Appends a number as JavaScript's Number.prototype.toString prints it (shortest digits that read back
// the same double: 1 for 1.0, 1e+21, 1e-7, 0 for -0); NaN and the infinities append null.
void AppendNumber(std::string& out, double value);
void AppendNumber(std::string& out, std::int64_t value);
void AppendNumber(std::string& out, std::uint64_t value);

// Parses text as one JSON document. Never throws: bad input, trailing text, a number too large for a
// double and nesting deeper than kMaxDepth are errors.
inline constexpr int kMaxDepth = 1000;
template <typename J = nlohmann::json>
Result<J> Parse(std::string_view text);
extern template Result<nlohmann::json> Parse<nlohmann::json>(std::string_view);
extern template Result<nlohmann::ordered_json> Parse<nlohmann::ordered_json>(std::string_view);
extern template Result<JSON> Parse<JSON>(std::string_view);

namespace detail {

// What was found, for an error text: a number as written, otherwise the kind of value.
std::string FoundKind(nlohmann::detail::value_t type);
std::string FoundNumber(double number);
std::string FoundNumber(std::int64_t number);
std::string FoundNumber(std::uint64_t number);
Error Mismatch(std::string_view expected, std::string found);
Error IntegerMismatch(std::int64_t min, std::uint64_t max, std::string found);

template <Value J>
std::string Found(const J& v) {
  // By type tag: nlohmann's is_number_integer() is also true for unsigned values.
  using nlohmann::detail::value_t;
  switch (v.type()) {
    case value_t::number_integer:
      return FoundNumber(static_cast<std::int64_t>(*v.template get_ptr<const typename J::number_integer_t*>()));
    case value_t::number_unsigned:
      return FoundNumber(static_cast<std::uint64_t>(*v.template get_ptr<const typename J::number_unsigned_t*>()));
    case value_t::number_float:
      return FoundNumber(static_cast<double>(*v.template get_ptr<const typename J::number_float_t*>()));
    default:
      return FoundKind(v.type());
  }
}

template <std::integral T, Value J>
Result<T> DecodeInteger(const J& v) {
  using Limits = std::numeric_limits<T>;
  auto mismatch = [&] {
    return IntegerMismatch(static_cast<std::int64_t>(Limits::min()), static_cast<std::uint64_t>(Limits::max()),
                           Found(v));
  };
  using nlohmann::detail::value_t;
  switch (v.type()) {
    case value_t::number_integer: {
      const std::int64_t n = *v.template get_ptr<const typename J::number_integer_t*>();
      if (!std::in_range<T>(n)) return mismatch();
      return static_cast<T>(n);
    }
    case value_t::number_unsigned: {
      const std::uint64_t n = *v.template get_ptr<const typename J::number_unsigned_t*>();
      if (!std::in_range<T>(n)) return mismatch();
      return static_cast<T>(n);
    }
    case value_t::number_float: {
      // A double is exact at powers of two, so the bounds [-2^digits, 2^digits) are compared exactly.
      // From 2^53 on, a double may be a text out of range rounded into it ("-9223372036854775809" reads
      // as -2^63), so only what lies below is taken. Below it a double has still lost a long fraction's
      // digits; where the text is at hand (the call arguments), DecodeIntegerText decides instead.
      const double d = *v.template get_ptr<const typename J::number_float_t*>();
      const double limit = std::ldexp(1.0, std::min(Limits::digits, std::numeric_limits<double>::digits));
      const double low = Limits::is_signed ? -limit : 0.0;
      if (!(d >= low && d < limit) || std::trunc(d) != d) return mismatch();
      return static_cast<T>(d);
    }
    default:
      return mismatch();
  }
}

// The value of a JSON number's text when it is an integer ("12", "-3", "2.0", "1e2" are), exactly: its
// sign and magnitude. Nothing for a fraction or a magnitude past 64 bits.
struct IntegerText {
  bool negative = false;
  std::uint64_t magnitude = 0;
};
std::optional<IntegerText> ParseIntegerText(std::string_view text);

}  // namespace detail

// Strict conversion of a JSON number's text to an integer type: the number as written must be an integer
// within T's range (no rounding through a double decides it); otherwise the error names the text.
template <std::integral T>
Result<T> DecodeIntegerText(std::string_view text) {
  using Limits = std::numeric_limits<T>;
  const std::optional<detail::IntegerText> n = detail::ParseIntegerText(text);
  if (n) {
    if (!n->negative && n->magnitude <= static_cast<std::uint64_t>(Limits::max())) return static_cast<T>(n->magnitude);
    if (n->negative && n->magnitude == 0) return T{0};
    if constexpr (Limits::is_signed) {
      const std::uint64_t lowest = static_cast<std::uint64_t>(Limits::max()) + 1;
      if (n->negative && n->magnitude < lowest) return static_cast<T>(-static_cast<T>(n->magnitude));
      if (n->negative && n->magnitude == lowest) return Limits::min();
    }
  }
  return detail::IntegerMismatch(static_cast<std::int64_t>(Limits::min()), static_cast<std::uint64_t>(Limits::max()),
                                 std::string(text));
}

// Strict conversion of page input to T:
//   integer types (not bool): an integral number within T's range (2.0 counts, 2.5 and "2" do not);
//   double: any number;  bool: a boolean;  std::string: a string.
// Anything else is an error naming what was expected and what was found; nothing throws.
template <typename T, Value J>
Result<T> Decode(const J& v) {
  if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) return detail::Mismatch("boolean", detail::Found(v));
    return static_cast<bool>(*v.template get_ptr<const typename J::boolean_t*>());
  } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, char> && !std::is_same_v<T, char8_t> &&
                       !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t> &&
                       !std::is_same_v<T, wchar_t>) {
    return detail::DecodeInteger<T>(v);
  } else if constexpr (std::is_same_v<T, double>) {
    if (!v.is_number()) return detail::Mismatch("number", detail::Found(v));
    return v.template get<double>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) return detail::Mismatch("string", detail::Found(v));
    return *v.template get_ptr<const typename J::string_t*>();
  } else {
    static_assert(sizeof(T) == 0, "json::Decode supports integers, double, bool and std::string");
  }
}

// Reading a document in order, decoding values straight into C++ types without building a JSON value.
//
// A value of the document being read; valid only during the callback it is handed to.
class Reading {
 public:
  enum class Kind { Null, Boolean, Number, String, Array, Object };

  Kind kind() const { return kind_; }
  // What an error text says was found: the number as written, otherwise the kind ("string", "null", ...).
  std::string Found() const;
  Result<bool> Bool();
  // The number as written.
  std::string_view NumberText();
  Result<double> Double();
  // The string's text, unescaped, in place of out's.
  Error String(std::string& out);
  // Calls each for every element or field in order; the first error stops and is returned.
  Error Elements(FunctionRef<Error(Reading&)> each);
  Error Fields(FunctionRef<Error(std::string_view key, Reading&)> each);

  Reading(void* value, Kind kind) : value_(value), kind_(kind) {}

 private:
  void* value_;
  Kind kind_;
};

// The bytes that must be readable after a text given to Read.
inline constexpr size_t kReadPadding = 64;

// Reads text, one JSON document, handing its root to fn; fn's error, or the reason the text is not JSON.
// text must be followed by kReadPadding readable bytes (the texts of ParseDeferring are).
Error Read(std::string_view text, FunctionRef<Error(Reading&)> fn);

// A document whose elements of one array were left as text.
struct Deferred {
  // The document; each deferred element's place holds null.
  JSON Value;
  // The deferred elements' texts, in order: checked JSON within the depth limit, padded for Read.
  std::vector<std::string_view> Texts;
  // Holds the texts' bytes.
  std::shared_ptr<const void> Buffer;
};

// Parses text as Parse<JSON> does (the same checks and error texts), except that the elements of the array
// reached by the object keys of path are checked but not built: their texts are kept for decoding later.
// Texts stay empty when no such array was found, or the document had to be read the slow way. text is
// parsed where it is when its capacity leaves room for the padding.
Result<Deferred> ParseDeferring(std::string text, std::span<const std::string_view> path);
// The same for text held by owner and followed by kReadPadding readable bytes (blanks, as the other form
// leaves them), parsed where it is.
Result<Deferred> ParseDeferring(std::shared_ptr<const void> owner, std::string_view text,
                                std::span<const std::string_view> path);

}  // namespace tolvy::base::json

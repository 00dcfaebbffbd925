// The one JSON writer for text that reaches pages, and strict decoding of what pages send.
//
// The writer prints numbers as JavaScript does, keeps keys in the order the value holds them (insertion
// order for ordered_json), replaces invalid UTF-8 instead of throwing, and can escape the characters that
// would end or confuse a surrounding script or HTML document.
#pragma once

#include <nlohmann/json.hpp>

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "tolvy/base/error.hpp"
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
      const double d = *v.template get_ptr<const typename J::number_float_t*>();
      const double limit = std::ldexp(1.0, Limits::digits);
      const double low = Limits::is_signed ? -limit : 0.0;
      if (!(d >= low && d < limit) || std::trunc(d) != d) return mismatch();
      return static_cast<T>(d);
    }
    default:
      return mismatch();
  }
}

}  // namespace detail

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

}  // namespace tolvy::base::json

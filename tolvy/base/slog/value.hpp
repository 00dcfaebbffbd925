// Values and attributes of log records: a small tagged union of the kinds a record carries, and the
// conversion of Go-style key/value argument lists into attributes.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "tolvy/base/error.hpp"
#include "tolvy/base/slog/level.hpp"

namespace tolvy::base::slog {

using TimePoint = std::chrono::system_clock::time_point;

enum class Kind { Any, Bool, Duration, Float64, Int64, String, Time, Uint64, Group, Error };

struct Attr;

class Value {
 public:
  // The empty value: kind Any holding nothing, printed as "<nil>".
  Value() noexcept = default;

  slog::Kind Kind() const noexcept;
  bool IsEmpty() const noexcept { return std::holds_alternative<std::monostate>(v_); }

  // The value in its default text form (what "%v" prints): strings as they are, floats in the shortest
  // form ("1e+06", "+Inf"), durations as "1m30s", times as "2006-01-02 15:04:05.999999999 -0700 MST",
  // groups as "[k=v k2=v2]", errors as their message, JSON as Go prints maps and lists.
  std::string String() const;

  // Accessors of one kind; asking for another kind throws std::bad_variant_access.
  const std::string& Str() const { return std::get<std::string>(v_); }
  int64_t Int64() const { return std::get<int64_t>(v_); }
  uint64_t Uint64() const { return std::get<uint64_t>(v_); }
  double Float64() const { return std::get<double>(v_); }
  bool Bool() const { return std::get<bool>(v_); }
  std::chrono::nanoseconds Duration() const { return std::get<std::chrono::nanoseconds>(v_); }
  TimePoint Time() const { return std::get<TimePoint>(v_); }
  const base::Error& Err() const { return std::get<base::Error>(v_); }
  const std::vector<Attr>& Group() const { return *std::get<GroupPtr>(v_); }
  // The JSON of an Any value, or null for the empty value.
  const nlohmann::ordered_json* Json() const;

 private:
  using GroupPtr = std::shared_ptr<const std::vector<Attr>>;
  using JsonPtr = std::shared_ptr<const nlohmann::ordered_json>;
  using Storage = std::variant<std::monostate, bool, std::chrono::nanoseconds, double, int64_t, std::string,
                               TimePoint, uint64_t, GroupPtr, base::Error, JsonPtr>;
  explicit Value(Storage v) : v_(std::move(v)) {}

  Storage v_;

  friend Value StringValue(std::string v);
  friend Value Int64Value(int64_t v);
  friend Value Uint64Value(uint64_t v);
  friend Value Float64Value(double v);
  friend Value BoolValue(bool v);
  friend Value DurationValue(std::chrono::nanoseconds v);
  friend Value TimeValue(TimePoint v);
  friend Value ErrValue(base::Error v);
  friend Value GroupValue(std::vector<Attr> attrs);
  friend Value JsonValue(nlohmann::ordered_json v);
};

Value StringValue(std::string v);
Value Int64Value(int64_t v);
Value Uint64Value(uint64_t v);
Value Float64Value(double v);
Value BoolValue(bool v);
Value DurationValue(std::chrono::nanoseconds v);
Value TimeValue(TimePoint v);
Value ErrValue(base::Error v);
Value GroupValue(std::vector<Attr> attrs);
Value JsonValue(nlohmann::ordered_json v);

struct Attr {
  std::string Key;
  slog::Value Value;

  // An attribute with neither key nor value; handlers leave it out.
  bool IsEmpty() const noexcept { return Key.empty() && Value.IsEmpty(); }
  // "key=value" with the value's default text form.
  std::string String() const;
};

// Text forms shared by the handlers.
std::string FormatFloat(double v);                      // strconv 'g' shortest: "1.5", "1e+06", "+Inf", "NaN"
std::string FormatDuration(std::chrono::nanoseconds d);  // "1.5s", "1m30s", "2h0m0s", "1.2ms", "0s"

// The key of a value that came without one in a key/value list.
inline constexpr std::string_view kBadKey = "!BADKEY";

namespace detail {

template <typename T>
struct IsDuration : std::false_type {};
template <typename R, typename P>
struct IsDuration<std::chrono::duration<R, P>> : std::true_type {};

template <typename T>
struct IsSystemTime : std::false_type {};
template <typename D>
struct IsSystemTime<std::chrono::time_point<std::chrono::system_clock, D>> : std::true_type {};

template <typename T>
inline constexpr bool kIsChar = std::is_same_v<T, char> || std::is_same_v<T, wchar_t> ||
                                std::is_same_v<T, char8_t> || std::is_same_v<T, char16_t> ||
                                std::is_same_v<T, char32_t>;

template <typename T>
concept Key = std::is_convertible_v<const T&, std::string_view>;

}  // namespace detail

// The value of any supported C++ value: strings, integers, floats, bools, durations, system-clock times,
// errors, attribute lists (a group), Value itself, and anything convertible to JSON.
template <typename T>
Value AnyValue(const T& v) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, Value>) {
    return v;
  } else if constexpr (std::is_same_v<U, bool>) {
    return BoolValue(v);
  } else if constexpr (detail::kIsChar<U>) {
    static_assert(!detail::kIsChar<U>, "log a character as a string or as a number");
  } else if constexpr (std::is_same_v<U, Level>) {
    return StringValue(LevelString(v));
  } else if constexpr (std::is_enum_v<U>) {
    return AnyValue(static_cast<std::underlying_type_t<U>>(v));
  } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
    return Int64Value(static_cast<int64_t>(v));
  } else if constexpr (std::is_integral_v<U>) {
    return Uint64Value(static_cast<uint64_t>(v));
  } else if constexpr (std::is_floating_point_v<U>) {
    return Float64Value(static_cast<double>(v));
  } else if constexpr (std::is_same_v<U, std::nullptr_t>) {
    return Value();
  } else if constexpr (std::is_pointer_v<U> && detail::Key<U>) {
    return v ? StringValue(std::string(v)) : Value();
  } else if constexpr (detail::Key<U>) {
    return StringValue(std::string(std::string_view(v)));
  } else if constexpr (detail::IsDuration<U>::value) {
    return DurationValue(std::chrono::duration_cast<std::chrono::nanoseconds>(v));
  } else if constexpr (detail::IsSystemTime<U>::value) {
    return TimeValue(std::chrono::time_point_cast<TimePoint::duration>(v));
  } else if constexpr (std::is_same_v<U, base::Error>) {
    return ErrValue(v);
  } else if constexpr (std::is_same_v<U, std::vector<Attr>>) {
    return GroupValue(v);
  } else if constexpr (std::is_constructible_v<nlohmann::ordered_json, const U&>) {
    return JsonValue(nlohmann::ordered_json(v));
  } else {
    static_assert(sizeof(U) == 0, "this type cannot be logged; convert it to a string or to JSON");
  }
}

// Go's key/value convention: an Attr is taken as it is; a string is a key whose value is the next
// argument (a final key without a value becomes the value of "!BADKEY"); anything else is the value of
// "!BADKEY".
inline void AppendArgs(std::vector<Attr>&) {}

template <typename First, typename... Rest>
void AppendArgs(std::vector<Attr>& out, const First& first, const Rest&... rest);

namespace detail {

template <typename K, typename V, typename... Rest>
void appendPair(std::vector<Attr>& out, const K& key, const V& value, const Rest&... rest) {
  out.push_back(Attr{std::string(std::string_view(key)), AnyValue(value)});
  AppendArgs(out, rest...);
}

}  // namespace detail

template <typename First, typename... Rest>
void AppendArgs(std::vector<Attr>& out, const First& first, const Rest&... rest) {
  using U = std::remove_cvref_t<First>;
  if constexpr (std::is_same_v<U, Attr>) {
    out.push_back(first);
    AppendArgs(out, rest...);
  } else if constexpr (detail::Key<U>) {
    if constexpr (sizeof...(Rest) == 0) {
      out.push_back(Attr{std::string(kBadKey), AnyValue(first)});
    } else {
      detail::appendPair(out, first, rest...);
    }
  } else {
    out.push_back(Attr{std::string(kBadKey), AnyValue(first)});
    AppendArgs(out, rest...);
  }
}

template <typename... Args>
std::vector<Attr> ArgsToAttrs(const Args&... args) {
  std::vector<Attr> out;
  out.reserve(sizeof...(Args));
  AppendArgs(out, args...);
  return out;
}

// Attribute constructors, as in Go: slog::String("k", "v"), slog::Int("n", 3), slog::Group("g", "a", 1).
inline Attr String(std::string key, std::string v) { return {std::move(key), StringValue(std::move(v))}; }
inline Attr Int64(std::string key, int64_t v) { return {std::move(key), Int64Value(v)}; }
inline Attr Int(std::string key, int v) { return {std::move(key), Int64Value(v)}; }
inline Attr Uint64(std::string key, uint64_t v) { return {std::move(key), Uint64Value(v)}; }
inline Attr Float64(std::string key, double v) { return {std::move(key), Float64Value(v)}; }
inline Attr Bool(std::string key, bool v) { return {std::move(key), BoolValue(v)}; }
inline Attr Duration(std::string key, std::chrono::nanoseconds v) { return {std::move(key), DurationValue(v)}; }
inline Attr Time(std::string key, TimePoint v) { return {std::move(key), TimeValue(v)}; }
template <typename T>
Attr Any(std::string key, const T& v) {
  return {std::move(key), AnyValue(v)};
}
template <typename... Args>
Attr Group(std::string key, const Args&... args) {
  return {std::move(key), GroupValue(ArgsToAttrs(args...))};
}

}  // namespace tolvy::base::slog

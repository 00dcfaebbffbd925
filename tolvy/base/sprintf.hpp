// Formatting with Go's printf verbs (%v %s %d %q %x %f %t %w ...), so that the system's message texts can
// be written as they are specified. Each argument is rendered with {fmt}; user or page text is only ever
// an argument, never the format.
#pragma once

#include <fmt/format.h>

#include <array>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "tolvy/base/error.hpp"

namespace tolvy::base {
namespace printf_detail {

struct Verb {
  char verb = 'v';
  bool minus = false, plus = false, space = false, zero = false, sharp = false;
  int width = -1;
  int precision = -1;
};

using FormatFn = void (*)(std::string& out, const Verb& verb, const void* value);

// One argument, type-erased.
struct Arg {
  const void* value;
  FormatFn format;
  const Error* error;     // set when the argument is an Error (for %w)
  const char* typeName;   // for the %!verb(type=value) diagnostics
};

// Renders one piece with the verb's width, flags and precision applied.
void FormatString(std::string& out, const Verb& v, std::string_view s);
void FormatBool(std::string& out, const Verb& v, bool b);
void FormatSigned(std::string& out, const Verb& v, long long n);
void FormatUnsigned(std::string& out, const Verb& v, unsigned long long n);
void FormatFloat(std::string& out, const Verb& v, double d);
void FormatPointer(std::string& out, const Verb& v, const void* p);
void FormatError(std::string& out, const Verb& v, const Error& e);
void FormatOther(std::string& out, const Verb& v, const std::string& rendered);
void Pad(std::string& out, const Verb& v, std::string_view body);

std::string Format(std::string_view format, std::span<const Arg> args, std::vector<Error>* wrapped);

template <typename T>
concept StringLike = std::is_convertible_v<const T&, std::string_view>;

template <typename T>
concept JsonLike = requires(const T& j) {
  j.is_object();
  j.is_array();
  j.is_string();
  j.dump();
  typename T::object_t;
};

template <typename T>
concept Sequence = requires(const T& c) {
  std::begin(c);
  std::end(c);
  typename T::value_type;
} && !StringLike<T> && !JsonLike<T>;

template <typename T>
concept MapLike = Sequence<T> && requires { typename T::key_type; typename T::mapped_type; };

template <typename T>
void FormatValue(std::string& out, const Verb& v, const T& value);

template <typename J>
void FormatJson(std::string& out, const Verb& v, const J& j) {
  if (j.is_string()) return FormatString(out, v, j.template get_ref<const std::string&>());
  if (j.is_boolean()) return FormatBool(out, v, j.template get<bool>());
  if (j.is_number_unsigned()) return FormatUnsigned(out, v, j.template get<unsigned long long>());
  if (j.is_number_integer()) return FormatSigned(out, v, j.template get<long long>());
  if (j.is_number_float()) return FormatFloat(out, v, j.template get<double>());
  if (j.is_null()) return FormatOther(out, v, "<nil>");
  // Lists print as [a b], objects as map[k:v] with sorted keys, as Go prints slices and maps.
  std::string body;
  Verb inner = v;
  inner.width = -1;
  if (j.is_array()) {
    body += '[';
    bool first = true;
    for (const auto& item : j) {
      if (!first) body += ' ';
      first = false;
      FormatJson(body, inner, item);
    }
    body += ']';
  } else {
    std::map<std::string, const J*> sorted;
    for (auto it = j.begin(); it != j.end(); ++it) sorted.emplace(it.key(), &it.value());
    body += "map[";
    bool first = true;
    for (const auto& [key, item] : sorted) {
      if (!first) body += ' ';
      first = false;
      body += key;
      body += ':';
      FormatJson(body, inner, *item);
    }
    body += ']';
  }
  Pad(out, v, body);
}

template <typename T>
void FormatValue(std::string& out, const Verb& v, const T& value) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, Error>) {
    FormatError(out, v, value);
  } else if constexpr (std::is_same_v<U, bool>) {
    FormatBool(out, v, value);
  } else if constexpr (std::is_same_v<U, char> || std::is_same_v<U, char32_t>) {
    if (v.verb == 'v' || v.verb == 's') {
      Verb c = v;
      c.verb = 'c';
      FormatUnsigned(out, c, static_cast<unsigned long long>(static_cast<std::make_unsigned_t<U>>(value)));
    } else {
      FormatUnsigned(out, v, static_cast<unsigned long long>(static_cast<std::make_unsigned_t<U>>(value)));
    }
  } else if constexpr (std::is_enum_v<U>) {
    FormatValue(out, v, static_cast<std::underlying_type_t<U>>(value));
  } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
    FormatSigned(out, v, static_cast<long long>(value));
  } else if constexpr (std::is_integral_v<U>) {
    FormatUnsigned(out, v, static_cast<unsigned long long>(value));
  } else if constexpr (std::is_floating_point_v<U>) {
    FormatFloat(out, v, static_cast<double>(value));
  } else if constexpr (StringLike<U>) {
    FormatString(out, v, std::string_view(value));
  } else if constexpr (JsonLike<U>) {
    FormatJson(out, v, value);
  } else if constexpr (std::is_pointer_v<U> || std::is_same_v<U, std::nullptr_t>) {
    FormatPointer(out, v, static_cast<const void*>(value));
  } else if constexpr (MapLike<U>) {
    std::string body = "map[";
    Verb inner = v;
    inner.width = -1;
    bool first = true;
    for (const auto& [key, item] : value) {
      if (!first) body += ' ';
      first = false;
      FormatValue(body, inner, key);
      body += ':';
      FormatValue(body, inner, item);
    }
    body += ']';
    Pad(out, v, body);
  } else if constexpr (Sequence<U>) {
    std::string body = "[";
    Verb inner = v;
    inner.width = -1;
    bool first = true;
    for (const auto& item : value) {
      if (!first) body += ' ';
      first = false;
      FormatValue(body, inner, item);
    }
    body += ']';
    Pad(out, v, body);
  } else if constexpr (requires { value.has_value(); *value; }) {
    if (value.has_value()) {
      FormatValue(out, v, *value);
    } else {
      FormatOther(out, v, "<nil>");
    }
  } else if constexpr (fmt::is_formattable<U>::value) {
    FormatOther(out, v, fmt::format("{}", value));
  } else {
    static_assert(sizeof(U) == 0, "this type cannot be formatted");
  }
}

template <typename T>
void FormatErased(std::string& out, const Verb& v, const void* value) {
  FormatValue(out, v, *static_cast<const T*>(value));
}

template <typename T>
constexpr const char* TypeName() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, Error>) return "error";
  else if constexpr (std::is_same_v<U, bool>) return "bool";
  else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) return "int";
  else if constexpr (std::is_integral_v<U>) return "uint";
  else if constexpr (std::is_floating_point_v<U>) return "float64";
  else if constexpr (StringLike<U>) return "string";
  else return "value";
}

template <typename T>
Arg MakeArg(const T& value) {
  using U = std::remove_cvref_t<T>;
  const Error* err = nullptr;
  if constexpr (std::is_same_v<U, Error>) err = &value;
  if constexpr (std::is_array_v<U>) {
    return Arg{&value, &FormatErased<U>, err, "string"};
  } else {
    return Arg{&value, &FormatErased<U>, err, TypeName<U>()};
  }
}

}  // namespace printf_detail

// Formats with Go's verbs: %v %s %d %q %x %X %o %b %c %U %e %f %g %t %p %w %%, with the flags "-+ 0#",
// width and precision ("*" is not supported). A missing argument prints "%!v(MISSING)", an extra one
// "%!(EXTRA type=value)", as Go does.
template <typename... Args>
std::string Sprintf(std::string_view format, const Args&... args) {
  const std::array<printf_detail::Arg, sizeof...(Args)> list{printf_detail::MakeArg(args)...};
  return printf_detail::Format(format, list, nullptr);
}

// An error whose text is Sprintf(format, args...); each Error at a %w verb becomes a cause of the new
// error (its text is part of the new text, as Go prints it).
template <typename... Args>
Error Errorf(std::string_view format, const Args&... args) {
  const std::array<printf_detail::Arg, sizeof...(Args)> list{printf_detail::MakeArg(args)...};
  std::vector<Error> wrapped;
  std::string text = printf_detail::Format(format, list, &wrapped);
  return WrapError(std::move(text), std::move(wrapped));
}

}  // namespace tolvy::base

// Values of bound-method calls: strict decoding of a page's JSON arguments into parameter types, encoding of
// results as JSON, and the text form of each type as the method's parameter records show it.
#pragma once

#include <cfloat>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tolvy/application/services/type_name.hpp"
#include "tolvy/base/context.hpp"
#include "tolvy/base/error.hpp"
#include "tolvy/base/json.hpp"
#include "tolvy/base/panic.hpp"
#include "tolvy/base/quote.hpp"
#include "tolvy/base/result.hpp"

namespace tolvy::application {

// The last parameter of a method that takes a variable number of values; the page sends them as one JSON
// list.
template <typename T>
struct Variadic : std::vector<T> {
  using std::vector<T>::vector;
  Variadic() = default;
  Variadic(std::vector<T> values) : std::vector<T>(std::move(values)) {}  // NOLINT: a list is the values
};

namespace detail {

template <typename T>
struct isVector : std::false_type {};
template <typename T>
struct isVector<std::vector<T>> : std::true_type {
  using Element = T;
};
template <typename T>
struct isVariadic : std::false_type {};
template <typename T>
struct isVariadic<Variadic<T>> : std::true_type {
  using Element = T;
};
template <typename T>
struct isStringMap : std::false_type {};
template <typename T>
struct isStringMap<std::map<std::string, T>> : std::true_type {
  using Element = T;
};
template <typename T>
struct isOptional : std::false_type {};
template <typename T>
struct isOptional<std::optional<T>> : std::true_type {
  using Element = T;
};

template <typename T>
concept Integer = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                  !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> && !std::same_as<T, char16_t> &&
                  !std::same_as<T, char32_t>;

// Types with JSON conversions of their own (nlohmann's to_json / from_json), for either JSON flavour.
template <typename T>
concept OwnFromJSON = nlohmann::detail::has_from_json<base::JSON, T>::value ||
                      nlohmann::detail::has_non_default_from_json<base::JSON, T>::value ||
                      nlohmann::detail::has_from_json<nlohmann::json, T>::value ||
                      nlohmann::detail::has_non_default_from_json<nlohmann::json, T>::value;
template <typename T>
concept OwnToJSON =
    nlohmann::detail::has_to_json<base::JSON, T>::value || nlohmann::detail::has_to_json<nlohmann::json, T>::value;

template <typename T>
inline constexpr bool kDecodable =
    std::same_as<T, bool> || Integer<T> || std::same_as<T, float> || std::same_as<T, double> ||
    std::same_as<T, std::string> || std::same_as<T, base::JSON> || isVector<T>::value ||
    isVariadic<T>::value || isStringMap<T>::value || isOptional<T>::value || OwnFromJSON<T>;

// Where in an argument a failure sits ("[2]", "[\"key\"]"), ahead of the reason.
inline base::Error atPath(const std::string& path, const base::Error& reason) {
  if (path.empty()) return reason;
  return base::NewError(path + ": " + reason.Message());
}

// The message of a conversion exception without nlohmann's "[json.exception....] " tag.
inline std::string conversionMessage(const std::exception& e) {
  std::string_view text = e.what();
  if (text.starts_with("[json.exception.")) {
    if (const size_t end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

template <typename T>
base::Result<T> decodeAt(const base::JSON& v, std::string& path);

template <typename E, typename C>
base::Result<C> decodeList(const base::JSON& v, std::string& path) {
  if (!v.is_array()) return atPath(path, base::json::detail::Mismatch("array", base::json::detail::Found(v)));
  C out;
  out.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    const size_t mark = path.size();
    path += "[" + std::to_string(i) + "]";
    base::Result<E> item = decodeAt<E>(v[i], path);
    if (!item) return item.Err();
    path.resize(mark);
    out.push_back(std::move(item).Value());
  }
  return out;
}

// Decodes one JSON value as a T; the error names where inside the value it failed and why. Never throws
// for bad input; a panic raised by an application's own conversion passes through.
template <typename T>
base::Result<T> decodeAt(const base::JSON& v, std::string& path) {
  static_assert(kDecodable<T>,
                "a bound method's parameter must be bool, an integer, float, double, std::string, base::JSON, "
                "std::vector, std::map<std::string, T>, std::optional, Variadic (last) or a type with "
                "from_json");
  if constexpr (std::same_as<T, base::JSON>) {
    return v;
  } else if constexpr (std::same_as<T, float>) {
    base::Result<double> d = base::json::Decode<double>(v);
    if (!d) return atPath(path, d.Err());
    if (std::isfinite(*d) && std::fabs(*d) > FLT_MAX) {
      return atPath(path, base::json::detail::Mismatch("float32", base::json::detail::Found(v)));
    }
    return static_cast<float>(*d);
  } else if constexpr (std::same_as<T, bool> || Integer<T> || std::same_as<T, double> ||
                       std::same_as<T, std::string>) {
    base::Result<T> r = base::json::Decode<T>(v);
    if (!r) return atPath(path, r.Err());
    return r;
  } else if constexpr (isVector<T>::value) {
    return decodeList<typename isVector<T>::Element, T>(v, path);
  } else if constexpr (isVariadic<T>::value) {
    return decodeList<typename isVariadic<T>::Element, T>(v, path);
  } else if constexpr (isStringMap<T>::value) {
    if (!v.is_object()) return atPath(path, base::json::detail::Mismatch("object", base::json::detail::Found(v)));
    T out;
    for (auto it = v.begin(); it != v.end(); ++it) {
      const size_t mark = path.size();
      path += "[" + base::GoQuote(it.key()) + "]";
      auto item = decodeAt<typename isStringMap<T>::Element>(it.value(), path);
      if (!item) return item.Err();
      path.resize(mark);
      // Keys that come in order (as pages usually send a map's) go in without a search.
      out.insert_or_assign(out.end(), it.key(), std::move(item).Value());
    }
    return out;
  } else if constexpr (isOptional<T>::value) {
    if (v.is_null()) return T{};
    auto inner = decodeAt<typename isOptional<T>::Element>(v, path);
    if (!inner) return inner.Err();
    return T{std::move(inner).Value()};
  } else {
    // The application's own conversion decides what it accepts; what it throws is a decoding failure.
    try {
      if constexpr (nlohmann::detail::has_from_json<base::JSON, T>::value ||
                    nlohmann::detail::has_non_default_from_json<base::JSON, T>::value) {
        return v.template get<T>();
      } else {
        return nlohmann::json(v).template get<T>();
      }
    } catch (const base::PanicError&) {
      throw;
    } catch (const std::exception& e) {
      return atPath(path, base::NewError(conversionMessage(e)));
    }
  }
}

template <typename T>
base::Result<T> decodeValue(const base::JSON& v) {
  std::string path;
  return decodeAt<T>(v, path);
}

// Types decoded straight from an argument's text, without building a JSON value first.
template <typename T>
struct readsDirectly : std::bool_constant<std::same_as<T, bool> || Integer<T> || std::same_as<T, float> ||
                                          std::same_as<T, double> || std::same_as<T, std::string>> {};
template <typename T>
struct readsDirectly<std::vector<T>> : readsDirectly<T> {};
template <typename T>
struct readsDirectly<Variadic<T>> : readsDirectly<T> {};
template <typename T>
struct readsDirectly<std::map<std::string, T>> : readsDirectly<T> {};
template <typename T>
struct readsDirectly<std::optional<T>> : readsDirectly<T> {};

// Decodes a value being read into out, by the rules of decodeAt.
template <typename T>
base::Error readAt(base::json::Reading& v, std::string& path, T& out) {
  using Kind = base::json::Reading::Kind;
  using base::json::detail::Mismatch;
  if constexpr (std::same_as<T, bool>) {
    base::Result<bool> b = v.Bool();
    if (!b) return atPath(path, b.Err());
    out = *b;
  } else if constexpr (Integer<T>) {
    // The number's text decides, so that an integer outside T's range is never rounded into it.
    if (v.kind() != Kind::Number) {
      return atPath(path, base::json::detail::IntegerMismatch(static_cast<std::int64_t>(std::numeric_limits<T>::min()),
                                                              static_cast<std::uint64_t>(std::numeric_limits<T>::max()),
                                                              v.Found()));
    }
    base::Result<T> n = base::json::DecodeIntegerText<T>(v.NumberText());
    if (!n) return atPath(path, n.Err());
    out = *n;
  } else if constexpr (std::same_as<T, float> || std::same_as<T, double>) {
    base::Result<double> d = v.Double();
    if (!d) return atPath(path, d.Err());
    if constexpr (std::same_as<T, float>) {
      if (std::isfinite(*d) && std::fabs(*d) > FLT_MAX) return atPath(path, Mismatch("float32", v.Found()));
    }
    out = static_cast<T>(*d);
  } else if constexpr (std::same_as<T, std::string>) {
    if (base::Error err = v.String(out)) return atPath(path, err);
  } else if constexpr (isVector<T>::value || isVariadic<T>::value) {
    if (v.kind() != Kind::Array) return atPath(path, Mismatch("array", v.Found()));
    size_t i = 0;
    return v.Elements([&](base::json::Reading& item) -> base::Error {
      const size_t mark = path.size();
      path += "[" + std::to_string(i++) + "]";
      typename T::value_type element{};
      if (base::Error err = readAt(item, path, element)) return err;
      path.resize(mark);
      out.push_back(std::move(element));
      return nullptr;
    });
  } else if constexpr (isStringMap<T>::value) {
    if (v.kind() != Kind::Object) return atPath(path, Mismatch("object", v.Found()));
    return v.Fields([&](std::string_view key, base::json::Reading& item) -> base::Error {
      const size_t mark = path.size();
      path += "[" + base::GoQuote(key) + "]";
      typename isStringMap<T>::Element value{};
      if (base::Error err = readAt(item, path, value)) return err;
      path.resize(mark);
      // Keys that come in order (as pages usually send a map's) go in without a search.
      out.insert_or_assign(out.end(), std::string(key), std::move(value));
      return nullptr;
    });
  } else if constexpr (isOptional<T>::value) {
    if (v.kind() == Kind::Null) {
      out.reset();
      return nullptr;
    }
    typename isOptional<T>::Element inner{};
    if (base::Error err = readAt(v, path, inner)) return err;
    out = std::move(inner);
  } else {
    static_assert(sizeof(T) == 0, "readAt takes only the types of readsDirectly");
  }
  return nullptr;
}

// Decodes an argument's JSON text (checked, and padded as base::json::Read needs) as a T: straight from the
// text where the type allows, otherwise through a JSON value.
template <typename T>
base::Result<T> decodeText(std::string_view text) {
  if constexpr (readsDirectly<T>::value) {
    T out{};
    std::string path;
    if (base::Error err = base::json::Read(text, [&](base::json::Reading& v) { return readAt(v, path, out); })) {
      return err;
    }
    return out;
  } else {
    base::Result<base::JSON> value = base::json::Parse<base::JSON>(text);
    if (!value) return value.Err();
    return decodeValue<T>(*value);
  }
}

template <typename T>
base::JSON encodeValue(const T& value) {
  if constexpr (std::same_as<T, base::JSON>) {
    return value;
  } else if constexpr (isVector<T>::value || isVariadic<T>::value) {
    base::JSON out = base::JSON::array();
    for (const auto& item : value) out.push_back(encodeValue(item));
    return out;
  } else if constexpr (isStringMap<T>::value) {
    base::JSON out = base::JSON::object();
    for (const auto& [key, item] : value) out[key] = encodeValue(item);
    return out;
  } else if constexpr (isOptional<T>::value) {
    return value.has_value() ? encodeValue(*value) : base::JSON(nullptr);
  } else if constexpr (std::is_constructible_v<base::JSON, const T&>) {
    return base::JSON(value);
  } else if constexpr (nlohmann::detail::has_to_json<nlohmann::json, T>::value) {
    return base::JSON(nlohmann::json(value));
  } else {
    static_assert(sizeof(T) == 0, "a bound method's result must be convertible to JSON (give the type to_json)");
  }
}

// Results handed over by value: JSON and text are moved into place rather than copied (a large text
// result costs no copy, and a deep JSON result is not copied recursively).
inline base::JSON encodeValue(base::JSON&& value) { return std::move(value); }
inline base::JSON encodeValue(std::string&& value) { return base::JSON(std::move(value)); }
template <typename T>
  requires(!std::is_lvalue_reference_v<T> && !std::same_as<T, base::JSON> && !std::same_as<T, std::string>)
base::JSON encodeValue(T&& value) {
  return encodeValue(std::as_const(value));
}

template <Integer T>
std::string integerTypeText() {
  if constexpr (std::same_as<T, int>) return "int";
  if constexpr (std::same_as<T, unsigned>) return "uint";
  return std::string(std::is_signed_v<T> ? "int" : "uint") + std::to_string(sizeof(T) * 8);
}

// The text form of a parameter or result type: "string", "int", "float64", "error", "[]string",
// "map[string]int", "*int" for an optional, "main.Person" for a type of the application.
template <typename T>
std::string typeText() {
  if constexpr (std::same_as<T, bool>) return "bool";
  else if constexpr (Integer<T>) return integerTypeText<T>();
  else if constexpr (std::same_as<T, float>) return "float32";
  else if constexpr (std::same_as<T, double>) return "float64";
  else if constexpr (std::same_as<T, std::string>) return "string";
  else if constexpr (std::same_as<T, base::Error>) return "error";
  else if constexpr (std::same_as<T, base::Context>) return "context.Context";
  else if constexpr (std::same_as<T, base::JSON>) return "any";
  else if constexpr (isVector<T>::value) return "[]" + typeText<typename isVector<T>::Element>();
  else if constexpr (isVariadic<T>::value) return "[]" + typeText<typename isVariadic<T>::Element>();
  else if constexpr (isStringMap<T>::value) return "map[string]" + typeText<typename isStringMap<T>::Element>();
  else if constexpr (isOptional<T>::value) return "*" + typeText<typename isOptional<T>::Element>();
  else if constexpr (std::is_class_v<T> || std::is_enum_v<T>) {
    return qualifiedTypeName<T>();
  } else {
    return std::string(cppTypeName<T>());
  }
}

}  // namespace detail
}  // namespace tolvy::application

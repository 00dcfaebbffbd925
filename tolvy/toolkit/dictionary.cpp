/*
 * Validates a Dictionary for JSON and serialises it. validDictionary and validValue recurse
 * through arrays and nested dictionaries, and reject raw data and numbers that are not finite.
 * JSONData validates before converting, so toJSON only ever sees values that JSON can hold.
 */
#include "tolvy/toolkit/dictionary.hpp"

#include <cmath>

#include "tolvy/base/json.hpp"

namespace tolvy::toolkit {
namespace {

// Forward declaration, because dictionaries and values validate each other recursively.
bool validValue(const DictionaryValue& v);

bool validDictionary(const Dictionary& dict) {
  for (const auto& [key, value] : dict) {
    if (!validValue(value)) return false;
  }
  return true;
}

bool validValue(const DictionaryValue& v) {
  // NaN and infinities fail, since JSON has no literal for them.
  if (const auto* d = std::get_if<double>(&v.value)) return std::isfinite(*d);
  if (std::holds_alternative<DataValue>(v.value)) return false;
  if (const auto* a = std::get_if<DictionaryArray>(&v.value)) {
    for (const auto& item : *a) {
      if (!validValue(item)) return false;
    }
    return true;
  }
  if (const auto* d = std::get_if<Dictionary>(&v.value)) return validDictionary(*d);
  // Null, booleans and strings are always valid.
  return true;
}

base::JSON toJSON(const DictionaryValue& v);

base::JSON toJSON(const Dictionary& dict) {
  base::JSON out = base::JSON::object();
  for (const auto& [key, value] : dict) out[key] = toJSON(value);
  return out;
}

base::JSON toJSON(const DictionaryValue& v) {
  if (const auto* b = std::get_if<bool>(&v.value)) return *b;
  if (const auto* d = std::get_if<double>(&v.value)) {
    // Whole numbers are written as integers, as the system's serialiser does.
    if (std::trunc(*d) == *d && std::fabs(*d) < 9007199254740992.0) return static_cast<int64_t>(*d);
    return *d;
  }
  if (const auto* s = std::get_if<std::string>(&v.value)) return *s;
  if (const auto* a = std::get_if<DictionaryArray>(&v.value)) {
    base::JSON out = base::JSON::array();
    for (const auto& item : *a) out.push_back(toJSON(item));
    return out;
  }
  if (const auto* d = std::get_if<Dictionary>(&v.value)) return toJSON(*d);
  // Only null is left once every other alternative has been tested.
  return nullptr;
}

}  // namespace

bool IsValidJSONObject(const Dictionary& dict) { return validDictionary(dict); }

std::optional<std::string> JSONData(const Dictionary& dict) {
  if (!IsValidJSONObject(dict)) return std::nullopt;
  // An indent of -1 gives compact text with no whitespace; the replace handler substitutes invalid
  // UTF-8 in strings instead of throwing.
  return toJSON(dict).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tolvy::toolkit

// The details dictionary that a notification or question carries: text keys to property values. Like the
// system's dictionaries it may hold values that JSON cannot express (raw data, numbers that are not
// finite), so turning it into JSON first asks whether it is a valid JSON object.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tolvy::toolkit {

struct DictionaryValue;
using DictionaryArray = std::vector<DictionaryValue>;
using Dictionary = std::map<std::string, DictionaryValue>;
// Raw bytes: a value no JSON text can hold.
struct DataValue {
  std::vector<uint8_t> bytes;
};

struct DictionaryValue {
  std::variant<std::nullptr_t, bool, double, std::string, DataValue, DictionaryArray, Dictionary> value;

  DictionaryValue() : value(nullptr) {}
  DictionaryValue(std::nullptr_t) : value(nullptr) {}  // NOLINT
  DictionaryValue(bool b) : value(b) {}               // NOLINT: literal values read naturally
  DictionaryValue(double d) : value(d) {}             // NOLINT
  DictionaryValue(int i) : value(static_cast<double>(i)) {}  // NOLINT
  DictionaryValue(const char* s) : value(std::string(s)) {}  // NOLINT
  DictionaryValue(std::string s) : value(std::move(s)) {}    // NOLINT
  DictionaryValue(DataValue d) : value(std::move(d)) {}      // NOLINT
  DictionaryValue(DictionaryArray a) : value(std::move(a)) {}  // NOLINT
  DictionaryValue(Dictionary d) : value(std::move(d)) {}       // NOLINT
};

// Whether every value is text, a finite number, a boolean, null, or an array or dictionary of such.
bool IsValidJSONObject(const Dictionary& dict);
// The dictionary as compact UTF-8 JSON text; none when it is not a valid JSON object.
std::optional<std::string> JSONData(const Dictionary& dict);

}  // namespace tolvy::toolkit

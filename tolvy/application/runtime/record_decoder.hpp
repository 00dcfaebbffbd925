// Decoding a call's JSON arguments into a record: keys match the record's field names without regard to
// case (an exact match wins), absent and null keys leave a field as it was, and a value of the wrong type
// fails the whole decoding.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tolvy/base/error.hpp"
#include "tolvy/base/json.hpp"
#include "tolvy/base/result.hpp"

namespace tolvy::application {

class Args;

class recordDecoder {
 public:
  // value must be an object (the first error says so otherwise); record names the record in errors.
  recordDecoder(const base::JSON& value, std::string_view record);

  void field(std::string_view name, std::string& out);
  void field(std::string_view name, bool& out);
  // An integral number within int's range.
  void field(std::string_view name, int& out);
  // Base64 text.
  void field(std::string_view name, std::vector<uint8_t>& out);
  void field(std::string_view name, std::vector<std::string>& out);
  // The value as it is, any type.
  void raw(std::string_view name, const base::JSON*& out);
  // A list whose elements each decode through element.
  void list(std::string_view name, const std::function<void(const base::JSON&)>& element);
  // An object whose entries are all text.
  void table(std::string_view name, std::vector<std::pair<std::string, std::string>>& out);

  // The first failure, or none.
  const base::Error& Err() const { return err_; }
  // Records a failure of an element decoded elsewhere.
  void fail(base::Error err) {
    if (!err_) err_ = std::move(err);
  }

 private:
  // The value for the field; null when absent, JSON null, or after a failure.
  const base::JSON* find(std::string_view name) const;
  void mismatch(std::string_view name, const base::JSON& value, std::string_view want);

  const base::JSON* object_ = nullptr;
  std::string record_;
  base::Error err_;
};

// The arguments' value for decoding; fails for absent, empty or malformed arguments.
base::Result<const base::JSON*> argumentsValue(const Args& args);

}  // namespace tolvy::application

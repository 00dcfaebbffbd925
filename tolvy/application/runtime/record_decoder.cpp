/*
 * Decodes a JSON object into a record field by field, keeping only the first error. Each field,
 * raw, list and table call looks its key up through find, which yields nothing once an error is
 * recorded. Later calls therefore leave their outputs alone, and the caller checks Err once at the
 * end. Nested records use their own decoder and hand its error up through fail.
 */
#include "tolvy/application/runtime/record_decoder.hpp"

#include <cmath>
#include <limits>

#include "tolvy/application/runtime/runtime_request.hpp"
#include "tolvy/base/ascii.hpp"
#include "tolvy/base/base64.hpp"
#include "tolvy/base/sprintf.hpp"

namespace tolvy::application {
namespace {

std::string_view typeName(const base::JSON& v) {
  if (v.is_string()) return "string";
  if (v.is_boolean()) return "bool";
  if (v.is_number()) return "number";
  if (v.is_array()) return "array";
  if (v.is_object()) return "object";
  return "null";
}

}  // namespace

// On a non-object, object_ stays null and err_ is set at once, so every later call is a no-op; an
// array, for example, gives "cannot decode array into ContextMenuData".
recordDecoder::recordDecoder(const base::JSON& value, std::string_view record) : record_(record) {
  if (value.is_object()) {
    object_ = &value;
  } else {
    err_ = base::Errorf("cannot decode %s into %s", typeName(value), record_);
  }
}

const base::JSON* recordDecoder::find(std::string_view name) const {
  if (err_ || object_ == nullptr) return nullptr;
  const base::JSON* folded = nullptr;
  // An exact key wins. Otherwise keys are scanned in object order and the first one equal ignoring
  // ASCII case is used, so "title" fills Title only when "Title" is absent.
  if (const auto it = object_->find(name); it != object_->end()) {
    folded = &*it;
  } else {
    for (const auto& [key, value] : object_->items()) {
      if (base::EqualFoldASCII(key, name)) {
        folded = &value;
        break;
      }
    }
  }
  return folded == nullptr || folded->is_null() ? nullptr : folded;
}

void recordDecoder::mismatch(std::string_view name, const base::JSON& value, std::string_view want) {
  fail(base::Errorf("cannot decode %s into field %s.%s of type %s", typeName(value), record_, name, want));
}

void recordDecoder::field(std::string_view name, std::string& out) {
  const base::JSON* v = find(name);
  if (v == nullptr) return;
  if (!v->is_string()) return mismatch(name, *v, "string");
  out = v->get<std::string>();
}

void recordDecoder::field(std::string_view name, bool& out) {
  const base::JSON* v = find(name);
  if (v == nullptr) return;
  if (!v->is_boolean()) return mismatch(name, *v, "bool");
  out = v->get<bool>();
}

void recordDecoder::field(std::string_view name, int& out) {
  const base::JSON* v = find(name);
  if (v == nullptr) return;
  if (!v->is_number()) return mismatch(name, *v, "int");
  const double d = v->get<double>();
  // The number is read as a double: 3.0 decodes as 3, while 3.5 fails the truncation test and 3e10
  // is beyond int's range.
  if (std::trunc(d) != d || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max()) {
    return fail(base::Errorf("cannot decode number %v into field %s.%s of type int", d, record_, name));
  }
  out = static_cast<int>(d);
}

void recordDecoder::field(std::string_view name, std::vector<uint8_t>& out) {
  const base::JSON* v = find(name);
  if (v == nullptr) return;
  if (!v->is_string()) return mismatch(name, *v, "[]byte");
  base::Result<std::string> bytes = base::Base64Decode(v->get<std::string>());
  if (!bytes) return fail(base::Errorf("field %s.%s: %w", record_, name, bytes.Err()));
  out.assign(bytes->begin(), bytes->end());
}

void recordDecoder::field(std::string_view name, std::vector<std::string>& out) {
  // Elements are appended, so earlier contents of out stay, and elements decoded before a bad one
  // remain after the failure.
  list(name, [&](const base::JSON& e) {
    if (!e.is_string()) return mismatch(name, e, "string");
    out.push_back(e.get<std::string>());
  });
}

void recordDecoder::raw(std::string_view name, const base::JSON*& out) { out = find(name); }

void recordDecoder::list(std::string_view name, const std::function<void(const base::JSON&)>& element) {
  const base::JSON* v = find(name);
  if (v == nullptr) return;
  if (!v->is_array()) return mismatch(name, *v, "list");
  for (const auto& e : *v) {
    // Checked before each element, so a failure recorded by the callback through fail or mismatch
    // stops the walk.
    if (err_) return;
    element(e);
  }
}

void recordDecoder::table(std::string_view name, std::vector<std::pair<std::string, std::string>>& out) {
  const base::JSON* v = find(name);
  if (v == nullptr) return;
  if (!v->is_object()) return mismatch(name, *v, "map");
  // Stops at the first non-text value and reports it under the table's field name; entries before
  // it stay appended.
  for (const auto& [key, value] : v->items()) {
    if (!value.is_string()) return mismatch(name, value, "string");
    out.emplace_back(key, value.get<std::string>());
  }
}

base::Result<const base::JSON*> argumentsValue(const Args& args) {
  if (const base::JSON* v = args.Value()) return v;
  // The arguments' own decoding error, or the one for none at all.
  base::JSON ignored;
  // ToStruct is run only for its error, and its output is discarded. When it reports none, a fixed
  // end-of-input error is returned, so a null value is never handed back as success.
  base::Error err = args.ToStruct(ignored);
  return err ? err : base::NewError("unexpected end of JSON input");
}

}  // namespace tolvy::application

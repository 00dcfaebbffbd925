/*
 * Args keeps the arguments either as given text, parsed once in UnmarshalJSON, or as a value a
 * transport decoded, and AsMap shares that decoded object with a MapArgs. MapArgs getters look the
 * key up with find and accept only their own JSON type. The integer getters pass through
 * truncated, so a number outside the target type gives nothing instead of wrapping.
 */
#include "tolvy/application/runtime/runtime_request.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "tolvy/base/sprintf.hpp"

namespace tolvy::application {
namespace {

// The number of v truncated toward zero, when it fits T.
template <typename T>
std::optional<T> truncated(const base::JSON* v) {
  if (v == nullptr || !v->is_number()) return std::nullopt;
  // Truncation comes before the range test, so 255.7 becomes 255 and still fits uint8_t, and -2.9
  // becomes -2.
  const double d = std::trunc(v->get<double>());
  // Both bounds are exact doubles for the types used here (at most 32 bits).
  if (!(d >= static_cast<double>(std::numeric_limits<T>::min()) &&
        d <= static_cast<double>(std::numeric_limits<T>::max()))) {
    // 1e12 is above int's maximum and -1 is below unsigned's minimum of 0, so both give nothing
    // here.
    return std::nullopt;
  }
  return static_cast<T>(d);
}

}  // namespace

const base::JSON* MapArgs::find(std::string_view key) const {
  if (!data_ || !data_->is_object()) return nullptr;
  const auto it = data_->find(key);
  return it == data_->end() ? nullptr : &*it;
}

std::optional<std::string> MapArgs::String(std::string_view key) const {
  const base::JSON* v = find(key);
  // Null counts as absent, so a key set to null gives nothing rather than the text null.
  if (v == nullptr || v->is_null()) return std::nullopt;
  if (v->is_string()) return v->get<std::string>();
  // Every number prints through %v as a double: 3 gives "3", 2.9 gives "2.9" and 10000000 gives
  // "1e+07".
  if (v->is_number()) return base::Sprintf("%v", v->get<double>());
  return base::Sprintf("%v", *v);
}

std::optional<int> MapArgs::Int(std::string_view key) const { return truncated<int>(find(key)); }

std::optional<uint8_t> MapArgs::UInt8(std::string_view key) const { return truncated<uint8_t>(find(key)); }

std::optional<unsigned> MapArgs::UInt(std::string_view key) const { return truncated<unsigned>(find(key)); }

std::optional<double> MapArgs::Float64(std::string_view key) const {
  const base::JSON* v = find(key);
  if (v == nullptr || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::optional<bool> MapArgs::Bool(std::string_view key) const {
  const base::JSON* v = find(key);
  if (v == nullptr || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

Args::Args(base::JSON value) : value_(std::make_shared<const base::JSON>(std::move(value))) {}

// Each call resets all state, so an earlier value or parse error never survives, and hasRaw_ makes
// String return raw verbatim even when it is not JSON.
void Args::UnmarshalJSON(std::string_view raw) {
  raw_.assign(raw);
  hasRaw_ = true;
  value_.reset();
  err_ = nullptr;
  if (raw.empty()) return;
  base::Result<base::JSON> parsed = base::json::Parse<base::JSON>(raw);
  if (!parsed) {
    err_ = parsed.Err();
    return;
  }
  value_ = std::make_shared<const base::JSON>(std::move(parsed).Value());
}

Args::Args(base::JSON value, std::vector<std::string_view> texts, std::shared_ptr<const void> buffer)
    : value_(std::make_shared<const base::JSON>(std::move(value))), texts_(std::move(texts)), buffer_(std::move(buffer)) {}

std::string Args::String() const {
  if (hasRaw_ || !value_) return raw_;
  if (texts_.empty()) return base::json::Write(*value_);
  // The call's arguments were kept as text: the text goes in their places.
  base::JSON whole = *value_;
  auto it = whole.find("args");
  // The texts are substituted only when the list's length matches their count; otherwise the nulls
  // stay in the output.
  if (it != whole.end() && it->is_array() && it->size() == texts_.size()) {
    for (size_t i = 0; i < texts_.size(); ++i) {
      base::Result<base::JSON> item = base::json::Parse<base::JSON>(texts_[i]);
      if (item) (*it)[i] = std::move(item).Value();
    }
  }
  return base::json::Write(whole);
}

std::span<const std::string_view> Args::ArgumentTexts() const { return texts_; }

MapArgs Args::AsMap() const {
  if (!value_ || !value_->is_object()) return MapArgs();
  return MapArgs(value_);
}

}  // namespace tolvy::application

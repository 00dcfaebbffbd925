// One runtime call as a transport hands it to the message processor: an object number, a method number,
// the JSON arguments and the window the call concerns.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tolvy/base/error.hpp"
#include "tolvy/base/json.hpp"
#include "tolvy/base/panic.hpp"

namespace tolvy::application {

// The arguments read as a table. Numbers count as floating point, also when integral; a getter answers
// nothing when the key is absent or its value has a type the getter does not take, and also when a number
// does not fit the getter's type.
class MapArgs {
 public:
  MapArgs() = default;
  explicit MapArgs(std::shared_ptr<const base::JSON> data) : data_(std::move(data)) {}

  // Any value but null, in its default text form (5 gives "5", true gives "true").
  std::optional<std::string> String(std::string_view key) const;
  // A number truncated toward zero.
  std::optional<int> Int(std::string_view key) const;
  std::optional<uint8_t> UInt8(std::string_view key) const;
  std::optional<unsigned> UInt(std::string_view key) const;
  std::optional<double> Float64(std::string_view key) const;
  std::optional<bool> Bool(std::string_view key) const;

 private:
  const base::JSON* find(std::string_view key) const;
  // An object, or null for an empty table.
  std::shared_ptr<const base::JSON> data_;
};

// The JSON arguments of a call, decoded once when they arrive.
class Args {
 public:
  Args() = default;
  // Arguments that a transport has already decoded.
  explicit Args(base::JSON value);
  // Arguments whose call arguments (the list under "args") a transport kept as checked JSON texts, in
  // buffer; their places in value hold null.
  Args(base::JSON value, std::vector<std::string_view> texts, std::shared_ptr<const void> buffer);

  // Keeps raw as the arguments' text; text that is not JSON leaves no value. Never fails.
  void UnmarshalJSON(std::string_view raw);
  // The arguments' text.
  std::string String() const;
  // The arguments as a table; empty when they are absent, not JSON or not an object.
  MapArgs AsMap() const;
  // The decoded value, or null when there are none or the text was not JSON.
  const base::JSON* Value() const { return value_.get(); }
  // The texts of the call arguments under "args" when the transport kept them as text; otherwise empty.
  std::span<const std::string_view> ArgumentTexts() const;

  // Decodes the arguments into out with its JSON conversion; the error of a failed conversion, or of
  // missing or malformed arguments.
  template <typename T>
  base::Error ToStruct(T& out) const {
    if (!value_) return err_ ? err_ : base::NewError("unexpected end of JSON input");
    try {
      value_->get_to(out);
      return nullptr;
    } catch (const base::PanicError&) {
      throw;
    } catch (const std::exception& e) {
      return base::NewError(e.what());
    }
  }

 private:
  std::string raw_;
  bool hasRaw_ = false;
  std::shared_ptr<const base::JSON> value_;
  base::Error err_;
  std::vector<std::string_view> texts_;
  std::shared_ptr<const void> buffer_;
};

struct RuntimeRequest {
  // The object number and the method number within it.
  int Object = 0;
  int Method = 0;
  // Never null once a transport has built the request.
  std::shared_ptr<const application::Args> Args = std::make_shared<const application::Args>();
  // The target window: by name first, else by ID; neither means the first window.
  std::string WebviewWindowName;
  uint32_t WebviewWindowID = 0;
  // The calling page's ID; carried, not interpreted.
  std::string ClientID;
};

}  // namespace tolvy::application

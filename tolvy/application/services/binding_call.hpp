// Binding calls from pages: what the Call object's arguments carry, and the context key of the window.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tolvy/base/json.hpp"
#include "tolvy/base/result.hpp"

namespace tolvy::application {

// The context of a bound method called from a window holds the window (std::shared_ptr<Window>) here.
inline constexpr std::string_view kWindowContextKey = "Window";

struct CallOptions {
  // The method's fully qualified name; empty when the page calls by ID.
  std::string MethodName;
  // One JSON value per parameter after the context; a view of the call's arguments, not a copy.
  std::span<const base::JSON> Args;
  // Used only when MethodName is empty.
  uint32_t MethodID = 0;
};

// Decodes "methodName", "args" and "methodID" from the Call object's arguments; null counts as absent.
// The result views args, which must outlive it.
base::Result<CallOptions> decodeCallOptions(const base::JSON& args);

// A bound method's result that is a JSON string although the method's C++ result is not text (an
// optional text, an "any" value) reaches the transport as its JSON text wrapped in a binary value of
// this subtype, so that it is answered as JSON: only a text result is answered as text.
inline constexpr std::uint64_t kEncodedJSONSubtype = 0x4a534f4e;  // "JSON"
base::JSON EncodedJSON(const base::JSON& value);
// The JSON text of an EncodedJSON value; nothing for any other value.
std::optional<std::string_view> EncodedJSONText(const base::JSON& value);

}  // namespace tolvy::application

// Binding calls from pages: what the Call object's arguments carry, and the context key of the window.
#pragma once

#include <cstdint>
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
  // One JSON value per parameter after the context.
  std::vector<base::JSON> Args;
  // Used only when MethodName is empty.
  uint32_t MethodID = 0;
};

// Decodes "methodName", "args" and "methodID" from the Call object's arguments; null counts as absent.
base::Result<CallOptions> decodeCallOptions(const base::JSON& args);

}  // namespace tolvy::application

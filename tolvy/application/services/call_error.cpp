/*
 * Serialises a call error for the page as a JSON object of its message, its optional cause and its
 * kind.
 */
#include "tolvy/application/services/call_error.hpp"

#include "tolvy/base/json.hpp"
#include "tolvy/base/sprintf.hpp"

namespace tolvy::application {

base::Result<std::string> CallError::MarshalJSON() const {
  base::JSON out = base::JSON::object();
  out["message"] = message_;
  if (cause_) {
    // The cause text is parsed so that it nests as JSON, not as a quoted string.
    base::Result<base::JSON> cause = base::json::Parse<base::JSON>(*cause_);
    if (!cause) return base::Errorf("invalid cause of a call error: %w", cause.Err());
    out["cause"] = std::move(cause).Value();
  }
  out["kind"] = std::string(kind_);
  return base::json::Write(out);
}

}  // namespace tolvy::application

/*
 * Encodes the record as a JSON object whose keys keep their insertion order, so a default record
 * gives {"HasNativeDrag":false,"GTKVersion":0,"WebKitVersion":""}.
 */
#include "tolvy/internal/capabilities/capabilities.hpp"

#include <nlohmann/json.hpp>

namespace tolvy::internal::capabilities {

std::string Capabilities::AsBytes() const {
  try {
    nlohmann::ordered_json j;
    j["HasNativeDrag"] = HasNativeDrag;
    j["GTKVersion"] = GTKVersion;
    j["WebKitVersion"] = WebKitVersion;
    return j.dump();
  } catch (const nlohmann::json::exception&) {
    return "{}";
  }
}

}  // namespace tolvy::internal::capabilities

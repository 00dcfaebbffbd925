/*
 * Serializes a custom event to JSON, leaving out the sender key for back-end emissions, whose
 * sender is empty.
 */
#include "tolvy/application/events/custom_event.hpp"

namespace tolvy::application {

base::JSON CustomEvent::ToJSONValue() const {
  base::JSON j = base::JSON::object();
  j["name"] = Name;
  j["data"] = Data;
  if (!Sender.empty()) j["sender"] = Sender;
  return j;
}

std::string CustomEvent::ToJSON() const { return base::json::Write(ToJSONValue()); }

}  // namespace tolvy::application

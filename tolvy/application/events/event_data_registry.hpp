// The event-data registry: event names declared with the type of data they carry. Every emission and every
// page-sent payload is checked against it; nothing in the runtime declares a name, so by default every
// name is undeclared and any data passes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tolvy/application/events/custom_event.hpp"
#include "tolvy/base/error.hpp"
#include "tolvy/base/json.hpp"
#include "tolvy/base/result.hpp"

namespace tolvy::application {

// A declared data type. Event data is JSON, so a type is a test on a value plus the name error texts
// print for it.
struct eventDataType {
  std::string name;
  std::function<bool(const base::JSON&)> accepts;
};

// The type of events that carry no data: only null passes.
const std::shared_ptr<const eventDataType>& voidType();

// Declares the data type of an event name, replacing an earlier declaration.
void registerEventDataType(std::string eventName, std::shared_ptr<const eventDataType> type);

// No error when the name is undeclared or its data has the declared type.
base::Error validateCustomEvent(const CustomEvent& event);

// Decodes the JSON a page sent as the data of an event and checks it against the name's declared type.
base::Result<base::JSON> decodeEventData(std::string_view eventName, std::string_view text);

}  // namespace tolvy::application

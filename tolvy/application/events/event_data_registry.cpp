/*
 * Keeps a process-wide map from event name to declared data type behind a reader-writer lock and
 * checks emitted and page-sent data against it. Lookups take the shared lock and return a copy of
 * the shared_ptr, so a type replaced meanwhile stays alive for a check already in progress. A name
 * that was never declared lets any data through.
 */
#include "tolvy/application/events/event_data_registry.hpp"

#include <mutex>
#include <shared_mutex>
#include <map>

#include "tolvy/base/sprintf.hpp"

namespace tolvy::application {
namespace {

struct registry {
  std::shared_mutex lock;
  // The transparent comparator lets lookup search with a string_view without building a string.
  std::map<std::string, std::shared_ptr<const eventDataType>, std::less<>> types;
};

// Process-wide and never destroyed: emissions may run on tasks until the process ends.
registry& registeredEvents() {
  static auto* r = new registry;
  return *r;
}

std::shared_ptr<const eventDataType> lookup(std::string_view name) {
  registry& r = registeredEvents();
  std::shared_lock lock(r.lock);
  if (r.types.empty()) return nullptr;
  auto it = r.types.find(name);
  return it == r.types.end() ? nullptr : it->second;
}

}  // namespace

const std::shared_ptr<const eventDataType>& voidType() {
  // Allocated once and never freed, so the returned reference stays valid; decodeEventData
  // compares pointers against it, so only this object is treated as the void type.
  static const auto* type = new std::shared_ptr<const eventDataType>(std::make_shared<const eventDataType>(
      eventDataType{"Void", [](const base::JSON& data) { return data.is_null(); }}));
  return *type;
}

void registerEventDataType(std::string eventName, std::shared_ptr<const eventDataType> type) {
  registry& r = registeredEvents();
  std::unique_lock lock(r.lock);
  r.types.insert_or_assign(std::move(eventName), std::move(type));
}

base::Error validateCustomEvent(const CustomEvent& event) {
  std::shared_ptr<const eventDataType> type = lookup(event.Name);
  // A null error means the data is valid, which is always the case for an undeclared name.
  if (!type || type->accepts(event.Data)) return nullptr;
  return base::Errorf("data of type %s for event '%s' does not match registered data type %s",
                      event.Data.type_name(), event.Name, type->name);
}

base::Result<base::JSON> decodeEventData(std::string_view eventName, std::string_view text) {
  base::Result<base::JSON> data = base::json::Parse<base::JSON>(text);
  std::shared_ptr<const eventDataType> type = lookup(eventName);
  // A parse error comes back unchanged, and for an undeclared name the parsed value comes back
  // unchecked.
  if (!type || !data.Ok()) return data;
  // Pointer identity: a separately made type that is also named Void goes through accepts and the
  // general message instead.
  if (type == voidType()) {
    if (data->is_null()) return data;
    return base::Errorf("non-null data for event '%s' does not match registered data type %s", eventName,
                        type->name);
  }
  if (type->accepts(*data)) return data;
  return base::Errorf("cannot decode %s into data type %s", data->type_name(), type->name);
}

}  // namespace tolvy::application

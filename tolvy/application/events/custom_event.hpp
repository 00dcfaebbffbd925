// Custom events: named, application-wide messages with free-form data, emitted by the back end or by a
// page, delivered to back-end listeners and to every page.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "tolvy/base/json.hpp"

namespace tolvy::application {

// One emission. Hooks run first, on the emitter's thread, and may change it; listeners and carriers then
// share it across tasks and only read it.
class CustomEvent {
 public:
  std::string Name;
  base::JSON Data;  // null when the emitter gave none
  std::string Sender;  // the emitting window's name; empty for back-end emissions

  CustomEvent() = default;
  CustomEvent(std::string name, base::JSON data, std::string sender = {})
      : Name(std::move(name)), Data(std::move(data)), Sender(std::move(sender)) {}
  CustomEvent(const CustomEvent& other)
      : Name(other.Name), Data(other.Data), Sender(other.Sender), cancelled_(other.IsCancelled()) {}

  // Any party may cancel, listeners and carriers included, so cancelling is allowed on a shared event.
  void Cancel() const noexcept { cancelled_.store(true); }
  bool IsCancelled() const noexcept { return cancelled_.load(); }

  // {"name":...,"data":...,"sender":...} with the sender left out when empty.
  base::JSON ToJSONValue() const;
  // The record as JSON text (keys "name", "data", "sender" in that order).
  std::string ToJSON() const;

 private:
  mutable std::atomic<bool> cancelled_{false};
};

// The data of an emission from its values: null for none, the value itself for one, the list of all of
// them for several.
template <typename... Values>
base::JSON eventData(Values&&... values) {
  if constexpr (sizeof...(Values) == 0) {
    return nullptr;
  } else if constexpr (sizeof...(Values) == 1) {
    return base::JSON(std::forward<Values>(values)...);
  } else {
    base::JSON list = base::JSON::array();
    (list.push_back(base::JSON(std::forward<Values>(values))), ...);
    return list;
  }
}

// A carrier of custom events to pages.
class TolvyEventListener {
 public:
  virtual ~TolvyEventListener() = default;
  virtual void DispatchTolvyEvent(const std::shared_ptr<const CustomEvent>& event) = 0;
};

}  // namespace tolvy::application

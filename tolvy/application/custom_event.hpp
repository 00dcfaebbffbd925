// Custom events: named, application-wide messages with free-form data, emitted by the back end or by a
// page, delivered to back-end listeners and to every page.
#pragma once

#include <atomic>
#include <memory>
#include <string>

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

  void Cancel() noexcept { cancelled_.store(true); }
  bool IsCancelled() const noexcept { return cancelled_.load(); }

  // {"name":...,"data":...,"sender":...} with the sender left out when empty.
  base::JSON ToJSONValue() const;
  // The record as JSON text (keys "name", "data", "sender" in that order).
  std::string ToJSON() const;

 private:
  std::atomic<bool> cancelled_{false};
};

// A carrier of custom events to pages.
class TolvyEventListener {
 public:
  virtual ~TolvyEventListener() = default;
  virtual void DispatchTolvyEvent(const std::shared_ptr<const CustomEvent>& event) = 0;
};

}  // namespace tolvy::application

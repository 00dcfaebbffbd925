// Custom and application events: emitting, listening and hooks. The manager keeps no state of its own:
// custom-event listeners and hooks live in the application's event processor, carriers and
// application-event tables in the application.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tolvy/application/events/application_event.hpp"
#include "tolvy/application/events/custom_event.hpp"
#include "tolvy/application/events/event_processor.hpp"
#include "tolvy/events/events.hpp"

namespace tolvy::application {

class App;

class EventManager {
 public:
  explicit EventManager(App& app) : app_(app) {}
  EventManager(const EventManager&) = delete;
  EventManager& operator=(const EventManager&) = delete;

  // Emits a back-end event named name whose data is null for no value, the value for one and the list of
  // all values for several. Returns whether the event was cancelled (by a hook, or by invalid data).
  template <typename... Values>
  bool Emit(std::string name, Values&&... values) {
    return EmitEvent(std::make_shared<CustomEvent>(std::move(name), eventData(std::forward<Values>(values)...)));
  }
  // Emits event; an error goes to the application's error path. Returns whether the event was cancelled,
  // false for no event. The event must not be changed once handed over.
  bool EmitEvent(std::shared_ptr<CustomEvent> event);

  // A listener for every emission of name, each call on a task of its own.
  EventRemover On(std::string name, CustomEventListener callback);
  // A listener for the next counter emissions (0: once; negative: unlimited); it leaves by its count, Off
  // or Reset.
  void OnMultiple(std::string name, CustomEventListener callback, int counter);
  // Removes every listener of name.
  void Off(const std::string& name);
  // Removes every listener of every name; hooks stay.
  void Reset();

  // A listener for an application event, each call on a task of its own.
  EventRemover OnApplicationEvent(events::ApplicationEventType type, ApplicationEventListener callback);
  // A hook run in order, before the listeners, on the event's own task; it may cancel the event.
  EventRemover RegisterApplicationEventHook(events::ApplicationEventType type, ApplicationEventHook callback);

  // Hands a custom event to every carrier in order until it is cancelled; the processor runs it on a task.
  void dispatch(const std::shared_ptr<const CustomEvent>& event);
  // Delivers one application event: dropped when its identifier never had a listener, otherwise the hooks
  // in order on the calling task until one cancels, then each listener on a task of its own. The dispatch
  // loop calls it on a task per event, under panic recovery.
  void handleApplicationEvent(std::shared_ptr<ApplicationEvent> event);
  // The application-event IDs that have an entry in the listener table, in ascending order.
  std::vector<unsigned> applicationEventIDs() const;

 private:
  App& app_;
};

}  // namespace tolvy::application

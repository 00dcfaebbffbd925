// The one road of custom events: hooks run on the emitter's thread and may change or cancel the event;
// then every listener of the name is called on a task of its own and the event goes to the pages'
// carriers on one further task.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "tolvy/application/events/custom_event.hpp"
#include "tolvy/base/error.hpp"

namespace tolvy::application {

// Listeners and carriers share one event across tasks, so they see it read-only (they may still cancel).
using CustomEventListener = std::function<void(const std::shared_ptr<const CustomEvent>&)>;
// Hooks run before anything is shared and may change the event.
using CustomEventHook = std::function<void(CustomEvent&)>;
// Undoes one registration; calling it again, or after the name was cleared, does nothing.
using EventRemover = std::function<void()>;

class EventProcessor {
 public:
  // dispatchEventToWindows hands an emission to the pages' carriers; it runs on a task of its own.
  explicit EventProcessor(CustomEventListener dispatchEventToWindows);
  EventProcessor(const EventProcessor&) = delete;
  EventProcessor& operator=(const EventProcessor&) = delete;

  // A listener called for every emission of the name.
  EventRemover On(std::string name, CustomEventListener callback);
  // A listener called for the next counter emissions and then removed; a counter of 0 means once, a
  // negative one never runs out.
  EventRemover OnMultiple(std::string name, CustomEventListener callback, int counter);
  EventRemover Once(std::string name, CustomEventListener callback);
  // Removes every listener of the name; hooks stay.
  void Off(const std::string& name);
  // Removes every listener of every name; hooks stay.
  void OffAll();
  EventRemover RegisterHook(std::string name, CustomEventHook callback);

  // Checks the event's data against the registry (a mismatch cancels it and is returned), runs the hooks
  // in order until one cancels, then starts the deliveries without waiting for them. The event must not
  // be changed by the caller once handed over.
  base::Error Emit(const std::shared_ptr<CustomEvent>& event);

 private:
  struct eventListener {
    CustomEventListener callback;
    int counter;           // deliveries left; negative: unlimited
    bool remove = false;   // the counter reached zero during a delivery
  };
  struct hook {
    CustomEventHook callback;
  };
  // Shared with delivery tasks and removers, which may outlive the processor.
  struct state {
    std::mutex notifyLock;
    std::unordered_map<std::string, std::vector<std::shared_ptr<eventListener>>> listeners;
    std::shared_mutex hookLock;
    std::unordered_map<std::string, std::vector<std::shared_ptr<hook>>> hooks;
    CustomEventListener dispatchEventToWindows;
  };

  static void dispatchEventToListeners(const std::shared_ptr<state>& s,
                                       const std::shared_ptr<const CustomEvent>& event);

  std::shared_ptr<state> state_;
};

}  // namespace tolvy::application

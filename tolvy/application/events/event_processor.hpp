// The one road of custom events: hooks run on the emitter's thread and may change or cancel the event;
// then every listener of the name is called on a task of its own, and the event joins the one ordered
// queue towards the pages' carriers, which a single task at a time drains, so that pages receive the
// emissions of one thread in the order they were made.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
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
// Receives the text of a warning about events dropped on their way to the pages.
using EventWarning = std::function<void(const std::string&)>;

// The queue towards the pages holds at most this many emissions and about this many bytes of them (the
// newest is kept even when it alone is larger); past the bound the oldest are dropped, so a stalled page
// cannot make the process hold every event emitted meanwhile.
inline constexpr size_t kMaxQueuedPageEvents = 10000;
inline constexpr size_t kMaxQueuedPageEventBytes = 32 << 20;

struct PageEventQueueLimits {
  size_t maxEvents = kMaxQueuedPageEvents;
  size_t maxBytes = kMaxQueuedPageEventBytes;
};

class EventProcessor {
 public:
  // dispatchEventToWindows hands an emission to the pages' carriers; it runs on the queue's draining
  // task, one emission after another. warn, when set, hears of emissions dropped from a full queue.
  explicit EventProcessor(CustomEventListener dispatchEventToWindows, EventWarning warn = nullptr,
                          PageEventQueueLimits limits = {});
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
    EventWarning warn;
    PageEventQueueLimits limits;
    // The queue towards the carriers, under its own lock; draining is set while a task empties it.
    std::mutex queueLock;
    std::deque<std::pair<std::shared_ptr<const CustomEvent>, size_t>> queued;  // event, estimated bytes
    size_t queuedBytes = 0;
    bool draining = false;
    size_t dropped = 0;  // since the queue was last empty
  };

  // Queues the event for the carriers and starts the draining task when none runs.
  static void queueForPages(const std::shared_ptr<state>& s, std::shared_ptr<const CustomEvent> event);
  static void drainForPages(const std::shared_ptr<state>& s);
  static void dispatchEventToListeners(const std::shared_ptr<state>& s,
                                       const std::shared_ptr<const CustomEvent>& event);

  std::shared_ptr<state> state_;
};

}  // namespace tolvy::application

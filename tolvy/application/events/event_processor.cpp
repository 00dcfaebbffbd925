/*
 * Keeps listener and hook tables keyed by event name, plus a bounded queue towards the pages, all
 * in one shared state object. Emit validates the event and runs the name's hooks on the calling
 * thread. It then starts a guarded task that calls each listener on a task of its own, and, when a
 * page dispatcher is set, appends the event to the queue, which one draining task at a time
 * empties in order. Removers hold the state weakly and tasks hold it strongly, so both work after
 * the processor is destroyed. Listeners, hooks and the queue each have their own lock.
 */
#include "tolvy/application/events/event_processor.hpp"

#include <algorithm>
#include <exception>

#include "tolvy/application/events/event_data_registry.hpp"
#include "tolvy/base/go.hpp"
#include "tolvy/base/sprintf.hpp"

namespace tolvy::application {
namespace {

// Removes the one record a registration made, by identity, keeping the order of the rest and the
// name's entry itself; nothing when the entry or the record is gone.
template <typename Record, typename Table>
void removeRecord(Table& table, const std::string& name, const std::weak_ptr<Record>& weak) {
  // A destroyed record means Off or OffAll already released it; a record still alive in a delivery
  // task but erased from the list simply is not found below.
  std::shared_ptr<Record> record = weak.lock();
  if (!record) return;
  auto it = table.find(name);
  if (it == table.end()) return;
  auto& list = it->second;
  // Comparison is by shared_ptr identity, so an equal callback registered twice is two records and
  // only this registration's one goes.
  if (auto pos = std::find(list.begin(), list.end(), record); pos != list.end()) list.erase(pos);
}

// About the bytes an event holds: its texts, plus a little for every value. Walked without recursion,
// since page-sent data may nest deeply.
size_t estimatedSize(const CustomEvent& event) {
  // Example: name "ev", empty sender, data "gate" gives 2 + 0 + 16 for the event, then 16 + 4 for
  // the string value, 38 in all.
  constexpr size_t kPerValue = 16;
  size_t size = event.Name.size() + event.Sender.size() + kPerValue;
  // An explicit stack of pending values replaces recursion; every value popped adds kPerValue
  // before its own contents.
  std::vector<const base::JSON*> pending{&event.Data};
  while (!pending.empty()) {
    const base::JSON* value = pending.back();
    pending.pop_back();
    size += kPerValue;
    if (value->is_string()) {
      size += value->get_ref<const std::string&>().size();
    } else if (value->is_binary()) {
      size += value->get_binary().size();
    } else if (value->is_object()) {
      for (auto it = value->begin(); it != value->end(); ++it) {
        size += it.key().size();
        // Object keys are counted here, while their values are pushed to be sized when popped.
        pending.push_back(&it.value());
      }
    } else if (value->is_array()) {
      for (const base::JSON& element : *value) pending.push_back(&element);
    }
  }
  return size;
}

}  // namespace

EventProcessor::EventProcessor(CustomEventListener dispatchEventToWindows, EventWarning warn,
                               PageEventQueueLimits limits)
    : state_(std::make_shared<state>()) {
  state_->dispatchEventToWindows = std::move(dispatchEventToWindows);
  state_->warn = std::move(warn);
  state_->limits = limits;
}

EventRemover EventProcessor::On(std::string name, CustomEventListener callback) {
  return OnMultiple(std::move(name), std::move(callback), -1);
}

EventRemover EventProcessor::Once(std::string name, CustomEventListener callback) {
  return OnMultiple(std::move(name), std::move(callback), 1);
}

// A counter of 0 still becomes a single call: dispatchEventToListeners decrements only positive
// counters, calls the record, then removes it when the counter is 0.
EventRemover EventProcessor::OnMultiple(std::string name, CustomEventListener callback, int counter) {
  auto record = std::make_shared<eventListener>(eventListener{std::move(callback), counter});
  {
    std::lock_guard lock(state_->notifyLock);
    // name is used as the map key here before the remover's capture moves it away, so this order
    // matters.
    state_->listeners[name].push_back(record);
  }
  // The remover captures the state and the record weakly, so holding a remover keeps neither alive
  // and a call after the processor is gone does nothing.
  return [weakState = std::weak_ptr<state>(state_), name = std::move(name),
          weakRecord = std::weak_ptr<eventListener>(record)] {
    std::shared_ptr<state> s = weakState.lock();
    if (!s) return;
    std::lock_guard lock(s->notifyLock);
    removeRecord(s->listeners, name, weakRecord);
  };
}

void EventProcessor::Off(const std::string& name) {
  std::lock_guard lock(state_->notifyLock);
  // Erasing drops the name's records while notifyLock is still held, whereas OffAll releases them
  // after unlocking.
  state_->listeners.erase(name);
}

void EventProcessor::OffAll() {
  decltype(state::listeners) old;
  {
    std::lock_guard lock(state_->notifyLock);
    // Swapping leaves the table empty under the lock, so an emission that locks afterwards finds
    // no listeners.
    old.swap(state_->listeners);
  }
  // The old records are released here, outside the lock: their callbacks may own anything.
}

EventRemover EventProcessor::RegisterHook(std::string name, CustomEventHook callback) {
  auto record = std::make_shared<hook>(hook{std::move(callback)});
  {
    // Registering takes the hook lock exclusively; Emit only reads the hooks under a shared lock.
    std::unique_lock lock(state_->hookLock);
    state_->hooks[name].push_back(record);
  }
  return [weakState = std::weak_ptr<state>(state_), name = std::move(name),
          weakRecord = std::weak_ptr<hook>(record)] {
    std::shared_ptr<state> s = weakState.lock();
    if (!s) return;
    std::unique_lock lock(s->hookLock);
    removeRecord(s->hooks, name, weakRecord);
  };
}

base::Error EventProcessor::Emit(const std::shared_ptr<CustomEvent>& event) {
  // A null event returns no error and starts nothing.
  if (!event) return nullptr;
  if (base::Error err = validateCustomEvent(*event)) {
    // A rejected event is cancelled as well as reported, so no hook, listener or carrier sees it.
    event->Cancel();
    return err;
  }

  std::vector<std::shared_ptr<hook>> hooks;
  {
    std::shared_lock lock(state_->hookLock);
    // The list is copied under the shared lock and the hooks run without it. A hook may then
    // register or remove hooks, and one removed meanwhile still runs for this emission.
    if (auto it = state_->hooks.find(event->Name); it != state_->hooks.end()) hooks = it->second;
  }
  // No recovery here: a panicking hook is the emitter's own panic.
  for (const auto& h : hooks) {
    h->callback(*event);
    // Cancellation by a hook is not an error: Emit returns none, and callers see the cancel
    // through IsCancelled.
    if (event->IsCancelled()) return nullptr;
  }

  std::shared_ptr<const CustomEvent> shared = event;
  base::GoGuarded([s = state_, shared] { dispatchEventToListeners(s, shared); });
  // Queuing happens on the emitter's thread before Emit returns, so the queue holds each thread's
  // emissions in the order it made them.
  if (state_->dispatchEventToWindows) queueForPages(state_, std::move(shared));
  return nullptr;
}

void EventProcessor::queueForPages(const std::shared_ptr<state>& s, std::shared_ptr<const CustomEvent> event) {
  // The size is estimated before taking queueLock, keeping the walk over the data out of the
  // locked section.
  const size_t bytes = estimatedSize(*event);
  bool startDrain = false;
  bool firstDrop = false;
  {
    std::lock_guard lock(s->queueLock);
    s->queued.emplace_back(std::move(event), bytes);
    s->queuedBytes += bytes;
    const size_t before = s->dropped;
    // Example with maxEvents 4 while the carrier holds event 0: emissions 1 to 4 fill the queue,
    // and each of 5 to 10 pushes out the oldest. That drops 1 to 6, keeps 7 to 10, and leaves
    // dropped at 6. The size > 1 test keeps the newest even when it alone is over maxBytes.
    while (s->queued.size() > 1 &&
           (s->queued.size() > s->limits.maxEvents || s->queuedBytes > s->limits.maxBytes)) {
      s->queuedBytes -= s->queued.front().second;
      s->queued.pop_front();
      ++s->dropped;
    }
    // dropped goes back to 0 only when a drain finds the queue empty, so this is true once per
    // overflow episode.
    firstDrop = before == 0 && s->dropped > 0;
    // The draining flag, read and set under queueLock, allows at most one drain task at a time;
    // the task itself is started after the lock is released.
    if (!s->draining) {
      s->draining = true;
      startDrain = true;
    }
  }
  // One warning when the queue first overflows; the total follows once it has drained.
  if (firstDrop && s->warn) {
    s->warn(base::Sprintf(
        "custom events are emitted faster than the pages take them: their queue holds the most it may (%d events, "
        "%d bytes); dropped the oldest, and will drop more while it stays full",
        s->limits.maxEvents, s->limits.maxBytes));
  }
  // The drain task holds the state strongly, so it finishes the queue even if the processor is
  // destroyed meanwhile.
  if (startDrain) base::GoGuarded([s] { drainForPages(s); });
}

void EventProcessor::drainForPages(const std::shared_ptr<state>& s) {
  for (;;) {
    std::shared_ptr<const CustomEvent> event;
    size_t dropped = 0;
    {
      std::lock_guard lock(s->queueLock);
      // Clearing draining in the same hold of the lock as the empty check means an emitter that
      // queues afterwards sees false and starts a new drain, so no queued event waits with no
      // task.
      if (s->queued.empty()) {
        s->draining = false;
        dropped = s->dropped;
        s->dropped = 0;
      } else {
        event = std::move(s->queued.front().first);
        s->queuedBytes -= s->queued.front().second;
        s->queued.pop_front();
      }
    }
    if (!event) {
      if (dropped > 0 && s->warn) {
        s->warn(base::Sprintf("%d custom events were dropped on their way to the pages while their queue was full",
                              dropped));
      }
      return;
    }
    // A carrier's panic loses its one emission; the queue goes on with the next.
    try {
      // The carrier runs outside queueLock, so emitters keep queuing while a delivery is in
      // progress.
      s->dispatchEventToWindows(event);
    } catch (...) {
      base::RecoverPanic(std::current_exception());
    }
  }
}

void EventProcessor::dispatchEventToListeners(const std::shared_ptr<state>& s,
                                              const std::shared_ptr<const CustomEvent>& event) {
  std::vector<std::shared_ptr<eventListener>> calls;
  {
    // Counting down and choosing the calls under one hold of the lock keeps concurrent emissions from
    // calling a counted listener more often than its count.
    std::lock_guard lock(s->notifyLock);
    auto it = s->listeners.find(event->Name);
    // An emission of a name with no listeners ends here, without touching any counter.
    if (it == s->listeners.end()) return;
    bool spent = false;
    for (const auto& record : it->second) {
      // Example: counter 3 goes to 2, 1 and then 0 across three emissions; at 0 the record is
      // called a last time and then removed. A negative counter is never changed.
      if (record->counter > 0) --record->counter;
      calls.push_back(record);
      if (record->counter == 0) {
        record->remove = true;
        spent = true;
      }
    }
    // Records are erased only when some counter reached zero, sparing a pass over the list on most
    // emissions.
    if (spent) std::erase_if(it->second, [](const auto& record) { return record->remove; });
  }
  for (auto& record : calls) {
    base::GoGuarded([record = std::move(record), event] {
      // Checked as each task starts, so a cancel by a carrier or by a listener that already ran
      // skips listeners whose tasks have not begun.
      if (event->IsCancelled()) return;
      record->callback(event);
    });
  }
}

}  // namespace tolvy::application

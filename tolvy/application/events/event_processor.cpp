#include "tolvy/application/events/event_processor.hpp"

#include <algorithm>

#include "tolvy/application/events/event_data_registry.hpp"
#include "tolvy/base/go.hpp"

namespace tolvy::application {
namespace {

// Removes the one record a registration made, by identity, keeping the order of the rest and the
// name's entry itself; nothing when the entry or the record is gone.
template <typename Record, typename Table>
void removeRecord(Table& table, const std::string& name, const std::weak_ptr<Record>& weak) {
  std::shared_ptr<Record> record = weak.lock();
  if (!record) return;
  auto it = table.find(name);
  if (it == table.end()) return;
  auto& list = it->second;
  if (auto pos = std::find(list.begin(), list.end(), record); pos != list.end()) list.erase(pos);
}

}  // namespace

EventProcessor::EventProcessor(CustomEventListener dispatchEventToWindows) : state_(std::make_shared<state>()) {
  state_->dispatchEventToWindows = std::move(dispatchEventToWindows);
}

EventRemover EventProcessor::On(std::string name, CustomEventListener callback) {
  return OnMultiple(std::move(name), std::move(callback), -1);
}

EventRemover EventProcessor::Once(std::string name, CustomEventListener callback) {
  return OnMultiple(std::move(name), std::move(callback), 1);
}

EventRemover EventProcessor::OnMultiple(std::string name, CustomEventListener callback, int counter) {
  auto record = std::make_shared<eventListener>(eventListener{std::move(callback), counter});
  {
    std::lock_guard lock(state_->notifyLock);
    state_->listeners[name].push_back(record);
  }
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
  state_->listeners.erase(name);
}

void EventProcessor::OffAll() {
  decltype(state::listeners) old;
  {
    std::lock_guard lock(state_->notifyLock);
    old.swap(state_->listeners);
  }
  // The old records are released here, outside the lock: their callbacks may own anything.
}

EventRemover EventProcessor::RegisterHook(std::string name, CustomEventHook callback) {
  auto record = std::make_shared<hook>(hook{std::move(callback)});
  {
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
  if (!event) return nullptr;
  if (base::Error err = validateCustomEvent(*event)) {
    event->Cancel();
    return err;
  }

  std::vector<std::shared_ptr<hook>> hooks;
  {
    std::shared_lock lock(state_->hookLock);
    if (auto it = state_->hooks.find(event->Name); it != state_->hooks.end()) hooks = it->second;
  }
  // No recovery here: a panicking hook is the emitter's own panic.
  for (const auto& h : hooks) {
    h->callback(*event);
    if (event->IsCancelled()) return nullptr;
  }

  std::shared_ptr<const CustomEvent> shared = event;
  base::GoGuarded([s = state_, shared] { dispatchEventToListeners(s, shared); });
  base::GoGuarded([s = state_, shared = std::move(shared)] {
    if (s->dispatchEventToWindows) s->dispatchEventToWindows(shared);
  });
  return nullptr;
}

void EventProcessor::dispatchEventToListeners(const std::shared_ptr<state>& s,
                                              const std::shared_ptr<const CustomEvent>& event) {
  std::vector<std::shared_ptr<eventListener>> calls;
  {
    // Counting down and choosing the calls under one hold of the lock keeps concurrent emissions from
    // calling a counted listener more often than its count.
    std::lock_guard lock(s->notifyLock);
    auto it = s->listeners.find(event->Name);
    if (it == s->listeners.end()) return;
    bool spent = false;
    for (const auto& record : it->second) {
      if (record->counter > 0) --record->counter;
      calls.push_back(record);
      if (record->counter == 0) {
        record->remove = true;
        spent = true;
      }
    }
    if (spent) std::erase_if(it->second, [](const auto& record) { return record->remove; });
  }
  for (auto& record : calls) {
    base::GoGuarded([record = std::move(record), event] {
      if (event->IsCancelled()) return;
      record->callback(event);
    });
  }
}

}  // namespace tolvy::application

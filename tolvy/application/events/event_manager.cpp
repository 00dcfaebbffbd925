/*
 * Implements the event manager by forwarding custom-event calls to the application's event
 * processor and by keeping application-event listeners and hooks in the application's tables,
 * keyed by identifier. Registrations go through appendRecord, which appends under the table's
 * unique lock and returns a remover tied to that one record. dispatch copies the carrier list
 * under its lock and then hands the event to each carrier outside the lock.
 */
#include "tolvy/application/events/event_manager.hpp"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/platform_app.hpp"
#include "tolvy/base/go.hpp"

namespace tolvy::application {
namespace {

// Appends a record to the type's list and returns the remover of exactly that record.
template <typename Record, typename Table>
EventRemover appendRecord(std::shared_mutex& lock, Table& table, unsigned id, std::shared_ptr<Record> record) {
  // The remover holds only a weak reference, so it never keeps the record alive by itself.
  std::weak_ptr<Record> weak = record;
  {
    std::unique_lock hold(lock);
    table[id].push_back(std::move(record));
  }
  // The lock and table are captured by reference, so a remover must not be called after they are
  // destroyed.
  return [&lock, &table, id, weak] {
    std::shared_ptr<Record> r = weak.lock();
    // A second call is harmless: the record is either gone or no longer found in the list.
    if (!r) return;
    std::unique_lock hold(lock);
    auto it = table.find(id);
    if (it == table.end()) return;
    auto& list = it->second;
    // Compares pointers, so only this registration goes even when another holds an equal callback;
    // the emptied list stays in the table, so the identifier still counts as listened for.
    if (auto pos = std::find(list.begin(), list.end(), r); pos != list.end()) list.erase(pos);
  };
}

}  // namespace

bool EventManager::EmitEvent(std::shared_ptr<CustomEvent> event) {
  if (!event) return false;
  if (base::Error err = app_.customEventProcessor_->Emit(event)) app_.handleError(err);
  // Read right after Emit returns, so it reflects only cancels made up to that point.
  return event->IsCancelled();
}

EventRemover EventManager::On(std::string name, CustomEventListener callback) {
  return app_.customEventProcessor_->On(std::move(name), std::move(callback));
}

void EventManager::OnMultiple(std::string name, CustomEventListener callback, int counter) {
  app_.customEventProcessor_->OnMultiple(std::move(name), std::move(callback), counter);
}

void EventManager::Off(const std::string& name) { app_.customEventProcessor_->Off(name); }

void EventManager::Reset() { app_.customEventProcessor_->OffAll(); }

EventRemover EventManager::OnApplicationEvent(events::ApplicationEventType type, ApplicationEventListener callback) {
  const auto id = static_cast<unsigned>(type);
  EventRemover remover = appendRecord(app_.applicationEventListenersLock_, app_.applicationEventListeners_, id,
                                      std::make_shared<EventListener>(EventListener{std::move(callback)}));
  // Tell the native layer that the identifier has a listener; before the run there is none to tell.
  if (platformApp* impl = app_.platform()) base::GoGuarded([impl, id] { impl->on(id); });
  return remover;
}

std::vector<unsigned> EventManager::applicationEventIDs() const {
  std::vector<unsigned> ids;
  {
    std::shared_lock hold(app_.applicationEventListenersLock_);
    ids.reserve(app_.applicationEventListeners_.size());
    for (const auto& [id, listeners] : app_.applicationEventListeners_) ids.push_back(id);
  }
  // Sorted here so that callers always get ascending IDs, whatever order the table iterates in.
  std::sort(ids.begin(), ids.end());
  return ids;
}

EventRemover EventManager::RegisterApplicationEventHook(events::ApplicationEventType type,
                                                        ApplicationEventHook callback) {
  return appendRecord(app_.applicationEventHooksLock_, app_.applicationEventHooks_, static_cast<unsigned>(type),
                      std::make_shared<eventHook>(eventHook{std::move(callback)}));
}

void App::appendTolvyEventListener(std::shared_ptr<TolvyEventListener> carrier) {
  std::lock_guard lock(tolvyEventListenerLock_);
  tolvyEventListeners_.push_back(std::move(carrier));
}

void EventManager::dispatch(const std::shared_ptr<const CustomEvent>& event) {
  std::vector<std::shared_ptr<TolvyEventListener>> carriers;
  {
    std::lock_guard lock(app_.tolvyEventListenerLock_);
    carriers = app_.tolvyEventListeners_;
  }
  for (const auto& carrier : carriers) {
    // Checked before each carrier, so a carrier that cancels stops the ones after it but not
    // itself.
    if (event->IsCancelled()) return;
    carrier->DispatchTolvyEvent(event);
  }
}

}  // namespace tolvy::application

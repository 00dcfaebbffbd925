/*
 * Tracks global shortcuts in two tables, by canonical name and by ID, under mu_, and hands them to
 * the platform object. Until flushPending runs, Register only queues shortcuts in pending_. After
 * that, it calls the platform on the main thread through InvokeSyncWithError with the lock
 * released. registering_ marks registrations in flight, so an Unregister or UnregisterAll during
 * the call is noticed and Register undoes the system registration when it returns. Presses come
 * back through dispatch, which finds the callback by ID.
 */
#include "tolvy/application/desktop/global_shortcut_manager.hpp"

#include <algorithm>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/main_thread.hpp"
#include "tolvy/base/go.hpp"
#include "tolvy/base/sprintf.hpp"

namespace tolvy::application {

// Made on first need and kept for the manager's life; callers copy the pointer out so they can
// still use it after the lock is dropped.
std::shared_ptr<globalShortcutImpl> GlobalShortcutManager::getImpl() {
  if (!impl_) impl_ = newGlobalShortcutImpl(*this);
  return impl_;
}

// Compares pointers, not just keys: after Unregister and a new Register of the same text, byName_
// holds a newer shortcut, and a late failure of the old one must not remove it.
void GlobalShortcutManager::forget(const std::shared_ptr<globalShortcut>& shortcut) {
  auto it = byID_.find(shortcut->id);
  if (it == byID_.end() || it->second != shortcut) return;
  byID_.erase(it);
  auto named = byName_.find(shortcut->accelerator);
  if (named != byName_.end() && named->second == shortcut) byName_.erase(named);
}

base::Error GlobalShortcutManager::Register(std::string_view text, std::function<void()> callback) {
  if (!callback) return base::NewError("global shortcut callback must not be nil");
  base::Result<accelerator> parsed = parseAccelerator(text);
  if (!parsed) return base::Errorf("invalid global shortcut %q: %w", text, parsed.Err());
  auto shortcut = std::make_shared<globalShortcut>();
  // The canonical text is the table key, so two spellings that print the same count as one
  // shortcut.
  shortcut->accelerator = parsed->String();
  shortcut->parsed = std::make_shared<const accelerator>(std::move(parsed).Value());
  shortcut->callback = std::move(callback);

  std::shared_ptr<globalShortcutImpl> impl;
  {
    std::lock_guard lock(mu_);
    if (byName_.contains(shortcut->accelerator)) {
      return base::Errorf("global shortcut %q is already registered", shortcut->accelerator);
    }
    // IDs go even to pending shortcuts and are not reused, so a stale ID from a native event
    // cannot reach a newer shortcut.
    shortcut->id = nextID_++;
    byName_[shortcut->accelerator] = shortcut;
    byID_[shortcut->id] = shortcut;
    // Before the run the system is not asked: success here only means queued, and a later system
    // refusal is reported to app_.handleError by flushPending.
    if (!started_) {
      pending_.push_back(shortcut);
      return nullptr;
    }
    impl = getImpl();
    // false means not unregistered yet; Unregister and UnregisterAll set it to true while the call
    // below runs.
    registering_[shortcut->id] = false;
  }

  // Runs without mu_, so other calls and dispatch are not held up by the system call.
  base::Error err = InvokeSyncWithError([&] { return impl->registerShortcut(shortcut->id, *shortcut->parsed); });
  bool unregisteredMeanwhile = false;
  {
    std::lock_guard lock(mu_);
    unregisteredMeanwhile = registering_[shortcut->id];
    registering_.erase(shortcut->id);
    // A failed shortcut leaves the tables, unless an Unregister already took it out or a newer one
    // replaced it.
    if (err) forget(shortcut);
  }
  if (err) return base::Errorf("failed to register global shortcut %q: %w", shortcut->accelerator, err);
  // The tables no longer know it, so neither may the system.
  if (unregisteredMeanwhile) {
    // Register itself still succeeds here; a failed undo is reported to the application instead.
    if (base::Error undo = InvokeSyncWithError([&] { return impl->unregisterShortcut(shortcut->id); })) {
      app_.handleError(undo);
    }
  }
  return nullptr;
}

// Once only: started_ flips even with nothing pending, so every later Register goes straight to
// the system. The platform is called directly, as this already runs on the main thread.
void GlobalShortcutManager::flushPending() {
  std::vector<std::shared_ptr<globalShortcut>> pending;
  std::shared_ptr<globalShortcutImpl> impl;
  {
    std::lock_guard lock(mu_);
    if (started_) return;
    started_ = true;
    pending.swap(pending_);
    if (pending.empty()) return;
    impl = getImpl();
  }
  // One refusal does not stop the rest: each failed shortcut is forgotten and reported on its own.
  for (const auto& shortcut : pending) {
    base::Error err = impl->registerShortcut(shortcut->id, *shortcut->parsed);
    if (!err) continue;
    {
      std::lock_guard lock(mu_);
      forget(shortcut);
    }
    app_.handleError(base::Errorf("failed to register global shortcut %q: %w", shortcut->accelerator, err));
  }
}

// The tables drop the shortcut before the system does, so IsRegistered, GetAll and dispatch no
// longer see it even if the system call below fails.
base::Error GlobalShortcutManager::Unregister(std::string_view text) {
  base::Result<accelerator> parsed = parseAccelerator(text);
  if (!parsed) return base::Errorf("invalid global shortcut %q: %w", text, parsed.Err());
  const std::string name = parsed->String();
  std::shared_ptr<globalShortcut> shortcut;
  std::shared_ptr<globalShortcutImpl> impl;
  bool started = false;
  {
    std::lock_guard lock(mu_);
    auto it = byName_.find(name);
    if (it == byName_.end()) return base::Errorf("global shortcut %q is not registered", name);
    shortcut = it->second;
    byName_.erase(it);
    byID_.erase(shortcut->id);
    started = started_;
    if (started) impl = getImpl();
    auto inFlight = registering_.find(shortcut->id);
    // A Register still waiting on the system will undo its registration when it returns.
    if (inFlight != registering_.end()) inFlight->second = true;
  }
  // Before the run only the queue holds it, and the system never saw it.
  if (!started) {
    removePending(shortcut);
    return nullptr;
  }
  return InvokeSyncWithError([&] { return impl->unregisterShortcut(shortcut->id); });
}

void GlobalShortcutManager::removePending(const std::shared_ptr<globalShortcut>& shortcut) {
  std::lock_guard lock(mu_);
  auto it = std::find(pending_.begin(), pending_.end(), shortcut);
  if (it != pending_.end()) pending_.erase(it);
}

// Counted before clearing: with nothing registered, or before the run, the platform is not called.
// pending_ is emptied too, so flushPending finds nothing.
base::Error GlobalShortcutManager::UnregisterAll() {
  size_t registered = 0;
  std::shared_ptr<globalShortcutImpl> impl;
  bool started = false;
  {
    std::lock_guard lock(mu_);
    registered = byName_.size();
    byName_.clear();
    byID_.clear();
    pending_.clear();
    // Every in-flight Register is marked, so each undoes its own registration.
    for (auto& [id, unregistered] : registering_) unregistered = true;
    impl = impl_;
    started = started_;
  }
  if (!impl || !started || registered == 0) return nullptr;
  return InvokeSyncWithError([&] { return impl->unregisterAll(); });
}

// Text that does not parse counts as not registered rather than as an error.
bool GlobalShortcutManager::IsRegistered(std::string_view text) {
  base::Result<accelerator> parsed = parseAccelerator(text);
  if (!parsed) return false;
  std::lock_guard lock(mu_);
  return byName_.contains(parsed->String());
}

std::vector<std::string> GlobalShortcutManager::GetAll() {
  std::vector<std::string> names;
  {
    std::lock_guard lock(mu_);
    names.reserve(byName_.size());
    for (const auto& [name, shortcut] : byName_) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Unknown IDs, as after Unregister, are ignored. The callback is copied under the lock, so it
// still runs if the shortcut is unregistered meanwhile.
void GlobalShortcutManager::dispatch(int64_t id) {
  std::function<void()> callback;
  {
    std::lock_guard lock(mu_);
    auto it = byID_.find(id);
    if (it == byID_.end() || !it->second->callback) return;
    callback = it->second->callback;
  }
  // Never on the main thread: a slow callback would hold up the interface.
  base::GoGuarded([callback = std::move(callback)] { callback(); });
}

}  // namespace tolvy::application

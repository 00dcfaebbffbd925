/*
 * Stores the application-wide bindings in a map from canonical accelerator text to callback,
 * guarded by a shared_mutex. Add and Remove canonicalise their input through parseAccelerator, so
 * any spelling of a combination reaches the same entry. Process expects text that is already
 * canonical.
 */
#include "tolvy/application/windows/key_binding_manager.hpp"

#include <mutex>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/windows/accelerator.hpp"

namespace tolvy::application {

void KeyBindingManager::Add(std::string_view acceleratorText, KeyBindingCallback callback) {
  base::Result<accelerator> parsed = parseAccelerator(acceleratorText);
  if (!parsed) {
    app_.error("invalid keybinding: %w", parsed.Err());
    return;
  }
  std::unique_lock lock(keyBindingsLock_);
  // Writing under the canonical text makes "command+Q" replace an earlier "CmdOrCtrl+q".
  keyBindings_[parsed->String()] = std::move(callback);
}

void KeyBindingManager::Remove(std::string_view acceleratorText) {
  base::Result<accelerator> parsed = parseAccelerator(acceleratorText);
  if (!parsed) return;
  std::unique_lock lock(keyBindingsLock_);
  keyBindings_.erase(parsed->String());
}

bool KeyBindingManager::Process(const std::string& acceleratorString, const std::shared_ptr<Window>& window) {
  KeyBindingCallback callback;
  {
    // The callback is copied under the shared lock and called after the lock is released, so a
    // callback may itself call Add or Remove without deadlocking.
    std::shared_lock lock(keyBindingsLock_);
    auto it = keyBindings_.find(acceleratorString);
    // An entry holding an empty callback counts as no binding and returns false.
    if (it == keyBindings_.end() || !it->second) return false;
    callback = it->second;
  }
  callback(window);
  return true;
}

std::vector<KeyBinding> KeyBindingManager::GetAll() {
  std::shared_lock lock(keyBindingsLock_);
  std::vector<KeyBinding> all;
  all.reserve(keyBindings_.size());
  for (const auto& [accel, callback] : keyBindings_) all.push_back({accel, callback});
  return all;
}

void KeyBindingManager::setBindings(std::map<std::string, KeyBindingCallback> bindings) {
  std::unique_lock lock(keyBindingsLock_);
  // Replaces the whole table, discarding anything added before.
  keyBindings_ = std::move(bindings);
}

}  // namespace tolvy::application

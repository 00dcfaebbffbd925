/*
 * Keeps the defaults as an in-memory map of text by key, each access under one mutex; Standard
 * gives the one shared instance.
 */
#include "tolvy/toolkit/user_defaults.hpp"

namespace tolvy::toolkit {

UserDefaults& UserDefaults::Standard() {
  // Never deleted, so it remains usable during static destruction.
  static auto* defaults = new UserDefaults;
  return *defaults;
}

std::optional<std::string> UserDefaults::StringForKey(const std::string& key) const {
  std::lock_guard lock(mu_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void UserDefaults::SetString(const std::string& key, std::string value) {
  std::lock_guard lock(mu_);
  values_[key] = std::move(value);
}

void UserDefaults::RemoveObject(const std::string& key) {
  std::lock_guard lock(mu_);
  values_.erase(key);
}

}  // namespace tolvy::toolkit

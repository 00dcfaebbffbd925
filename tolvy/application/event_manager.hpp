// Custom and application events: emitting, listening and hooks.
#pragma once

namespace tolvy::application {

class App;

class EventManager {
 public:
  explicit EventManager(App& app) : app_(app) {}
  EventManager(const EventManager&) = delete;
  EventManager& operator=(const EventManager&) = delete;

 private:
  [[maybe_unused]] App& app_;
};

}  // namespace tolvy::application

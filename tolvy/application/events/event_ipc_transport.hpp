// The default carrier of custom events to pages: every window runs the event's dispatch script in its page.
#pragma once

#include <memory>

#include "tolvy/application/events/custom_event.hpp"

namespace tolvy::application {

class App;

class EventIPCTransport final : public TolvyEventListener {
 public:
  explicit EventIPCTransport(App& app) : app_(app) {}
  // Hands the event to the windows open now, in the table's order, until one cancels it.
  void DispatchTolvyEvent(const std::shared_ptr<const CustomEvent>& event) override;

 private:
  App& app_;
};

}  // namespace tolvy::application

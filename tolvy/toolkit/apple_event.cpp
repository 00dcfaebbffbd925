/*
 * Keeps a process-wide table of Apple event handlers, keyed by class and ID and guarded by a
 * mutex. Send posts to the main thread and looks the handler up only at delivery. The first
 * installation of the get-URL handler also sends the URL that the launch variable carries.
 */
#include "tolvy/toolkit/apple_event.hpp"

#include <cstdlib>

#include "tolvy/toolkit/runloop.hpp"

namespace tolvy::toolkit {

std::optional<std::string> AppleEvent::ParamString(uint32_t keyword) const {
  auto it = Parameters.find(keyword);
  if (it == Parameters.end()) return std::nullopt;
  return it->second;
}

AppleEventManager& AppleEventManager::Shared() {
  // Never freed, so posted events that capture this manager stay valid.
  static auto* manager = new AppleEventManager;
  return *manager;
}

void AppleEventManager::SetEventHandler(uint32_t eventClass, uint32_t eventID, Handler handler) {
  std::optional<std::string> launchURL;
  {
    std::lock_guard lock(mu_);
    handlers_[{eventClass, eventID}] = std::move(handler);
    // Marked taken even when the variable is unset, so reinstalling the handler never reads it
    // again.
    if (eventClass == kInternetEventClass && eventID == kAEGetURL && !launchURLTaken_) {
      launchURLTaken_ = true;
      if (const char* url = std::getenv(std::string(kLaunchURLVariable).c_str()); url != nullptr && *url != '\0') {
        launchURL = url;
      }
    }
  }
  // Sent after the lock is released, as Send's delivery takes the same mutex.
  if (launchURL) Send({kInternetEventClass, kAEGetURL, {{keyDirectObject, *launchURL}}});
}

void AppleEventManager::RemoveEventHandler(uint32_t eventClass, uint32_t eventID) {
  std::lock_guard lock(mu_);
  handlers_.erase({eventClass, eventID});
}

void AppleEventManager::Send(AppleEvent event) {
  PostToMain([this, event = std::move(event)] {
    Handler handler;
    {
      std::lock_guard lock(mu_);
      auto it = handlers_.find({event.EventClass, event.EventID});
      if (it == handlers_.end()) return;
      // Copied out so the handler runs unlocked and may itself install or remove handlers.
      handler = it->second;
    }
    handler(event);
  });
}

}  // namespace tolvy::toolkit

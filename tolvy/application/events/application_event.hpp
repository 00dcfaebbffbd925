// Application events: the operating system's notifications about the application as a whole, each named
// by an identifier of tolvy/events and carrying the native event's details.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tolvy/base/json.hpp"
#include "tolvy/events/events.hpp"

namespace tolvy::application {

// The details of one native event. Every accessor tolerates a missing key and a value of another type.
class ApplicationEventContext {
 public:
  ApplicationEventContext() = default;
  // data must be an object; anything else is taken as no details.
  explicit ApplicationEventContext(base::JSON data);

  std::optional<std::vector<std::string>> OpenedFiles() const;
  bool IsDarkMode() const;
  bool HasVisibleWindows() const;
  const base::JSON& Data() const { return data_; }
  std::string Filename() const;
  // Empty when absent or not text; either case is written to standard error.
  std::string URL() const;

  void setURL(std::string url);

 private:
  bool flag(const char* key) const;
  std::string text(const char* key) const;

  base::JSON data_ = base::JSON::object();
};

class ApplicationEvent {
 public:
  unsigned Id;

  explicit ApplicationEvent(unsigned id, ApplicationEventContext ctx = {}) : Id(id), ctx_(std::move(ctx)) {}
  explicit ApplicationEvent(events::ApplicationEventType type, ApplicationEventContext ctx = {})
      : ApplicationEvent(static_cast<unsigned>(type), std::move(ctx)) {}

  const ApplicationEventContext& Context() const { return ctx_; }
  ApplicationEventContext& Context() { return ctx_; }
  // Listeners of one event run concurrently and may all cancel, so cancelling is allowed on a shared event.
  void Cancel() const noexcept { cancelled_.store(true); }
  bool IsCancelled() const noexcept { return cancelled_.load(); }

 private:
  ApplicationEventContext ctx_;
  mutable std::atomic<bool> cancelled_{false};
};

// Listeners of one event share it across tasks and see it read-only; hooks run one after another first.
using ApplicationEventListener = std::function<void(const std::shared_ptr<const ApplicationEvent>&)>;
using ApplicationEventHook = std::function<void(ApplicationEvent&)>;

// Registrations kept in the application's tables.
struct EventListener {
  ApplicationEventListener callback;
};
struct eventHook {
  ApplicationEventHook callback;
};

}  // namespace tolvy::application

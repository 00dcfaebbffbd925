// Window events: what hooks and listeners of one window receive, and the record that carries a window
// event from the native layer (or from the window itself) to the window-event dispatch loop.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvy::application {

// The page element a file drop landed on.
struct DropTargetDetails {
  int X = 0;
  int Y = 0;
  std::string ElementID;
  std::vector<std::string> ClassList;
  std::map<std::string, std::string> Attributes;
};

// Extra values of an event, by key; only a file drop carries any.
class WindowEventContext {
 public:
  WindowEventContext() = default;
  explicit WindowEventContext(std::map<std::string, std::any> data) : data_(std::move(data)) {}

  // The "droppedFiles" entry when it is a list of text.
  std::optional<std::vector<std::string>> DroppedFiles() const;
  // The "dropTargetDetails" entry when it is a DropTargetDetails reference.
  std::shared_ptr<application::DropTargetDetails> DropTargetDetails() const;

 private:
  std::map<std::string, std::any> data_;
};

// One delivery of a window event, shared by the hooks and the listener tasks.
class WindowEvent {
 public:
  WindowEvent() = default;
  explicit WindowEvent(std::shared_ptr<WindowEventContext> ctx) : ctx_(std::move(ctx)) {}

  // None for events delivered by HandleWindowEvent.
  std::shared_ptr<WindowEventContext> Context() const { return ctx_; }
  bool IsCancelled() const noexcept { return cancelled_.load(); }
  void Cancel() noexcept { cancelled_.store(true); }

 private:
  std::shared_ptr<WindowEventContext> ctx_;
  std::atomic<bool> cancelled_{false};
};

using WindowEventCallback = std::function<void(std::shared_ptr<WindowEvent>)>;

// One registration of a hook or listener; removed by its identity, so one callback registered twice is
// two registrations.
struct WindowEventListener {
  WindowEventCallback callback;
};

// The record on the window-event queue.
struct windowEvent {
  uint64_t WindowID = 0;
  uint64_t EventID = 0;
};

// The native layer's entry for raising a window event: queues the record, waiting while the queue is full.
void processWindowEvent(uint32_t windowID, uint32_t eventID);

}  // namespace tolvy::application

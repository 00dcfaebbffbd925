// The message processor executes one runtime call: it finds the window the call concerns, refuses objects
// that need a window when there is none, logs the call and hands it to the handler of its object.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "tolvy/application/runtime/runtime_request.hpp"
#include "tolvy/application/services/early_cancels.hpp"
#include "tolvy/base/context.hpp"
#include "tolvy/base/json.hpp"
#include "tolvy/base/result.hpp"
#include "tolvy/base/slog/logger.hpp"

namespace tolvy::application {

class Window;

// What a runtime call answered: nothing ("{}" on the wire) or a value; a text value goes out as text,
// anything else as JSON.
using RuntimeResult = std::optional<base::JSON>;

class MessageProcessor {
 public:
  explicit MessageProcessor(std::shared_ptr<base::slog::Logger> logger);
  MessageProcessor(const MessageProcessor&) = delete;
  MessageProcessor& operator=(const MessageProcessor&) = delete;

  // Executes the call; safe to call from many tasks at once. A panic while the call is handled is
  // reported through the application's panic path and fails the call.
  base::Result<RuntimeResult> HandleRuntimeCallWithIDs(const base::Context& ctx, const RuntimeRequest& req);

  // Cancels every running binding call that the window started and forgets them.
  void CancelWindowCalls(uint32_t windowID);

  template <typename... Args>
  void Error(std::string_view message, const Args&... args) const {
    logger_->Error(message, args...);
  }
  template <typename... Args>
  void Debug(std::string_view message, const Args&... args) const {
    logger_->Debug(message, args...);
  }

 private:
  struct targetWindow {
    std::shared_ptr<Window> window;
    // How the request named it: the name, the decimal ID, or empty.
    std::string identifier;
  };
  // A running binding call; the tables hold the same entry, so removal can tell a call from a later one
  // that reuses its ID.
  struct runningCall {
    base::CancelFunc cancel;
  };

  base::Result<RuntimeResult> dispatch(const base::Context& ctx, const RuntimeRequest& req);
  // Resolution through the window manager (message_processor_window.cpp).
  targetWindow getTargetWindow(const RuntimeRequest& req) const;
  static uint32_t windowID(Window& window);
  void logRuntimeCall(const RuntimeRequest& req) const;

  // Binding calls and their cancellation (binding_call.cpp).
  base::Result<RuntimeResult> processCallMethod(const base::Context& ctx, const RuntimeRequest& req,
                                                const std::shared_ptr<Window>& window);
  base::Result<RuntimeResult> processCallCancelMethod(const RuntimeRequest& req);
  // Registers the call under its ID; false when the ID is running already.
  bool registerCall(const std::string& id, const std::shared_ptr<runningCall>& call,
                    const std::shared_ptr<Window>& window);
  void unregisterCall(const std::string& id, const std::shared_ptr<runningCall>& call,
                      const std::shared_ptr<Window>& window);

  // The other runtime objects, one handler each.
  base::Result<RuntimeResult> processClipboardMethod(const RuntimeRequest& req);
  base::Result<RuntimeResult> processApplicationMethod(const RuntimeRequest& req);
  base::Result<RuntimeResult> processEventsMethod(const RuntimeRequest& req, const std::shared_ptr<Window>& window);
  base::Result<RuntimeResult> processContextMenuMethod(const RuntimeRequest& req,
                                                       const std::shared_ptr<Window>& window);
  base::Result<RuntimeResult> processDialogMethod(const RuntimeRequest& req, const std::shared_ptr<Window>& window);
  base::Result<RuntimeResult> processWindowMethod(const RuntimeRequest& req, const std::shared_ptr<Window>& window);
  base::Result<RuntimeResult> processScreensMethod(const RuntimeRequest& req);
  base::Result<RuntimeResult> processSystemMethod(const RuntimeRequest& req);
  base::Result<RuntimeResult> processBrowserMethod(const RuntimeRequest& req);
  base::Result<RuntimeResult> processIOSMethod(const RuntimeRequest& req, const std::shared_ptr<Window>& window);
  base::Result<RuntimeResult> processAndroidMethod(const RuntimeRequest& req, const std::shared_ptr<Window>& window);
  // Window method 50: the page's report of files dropped on one of its elements.
  base::Result<RuntimeResult> processFilesDropped(const RuntimeRequest& req, const std::shared_ptr<Window>& window);

  // Running binding calls by call ID, and the IDs each window started, split by call ID over shards that
  // each have their own lock l, so that concurrent calls do not queue on one lock. l is never held while a
  // method or a cancel function runs.
  struct alignas(64) callShard {
    std::mutex l;
    std::unordered_map<std::string, std::shared_ptr<runningCall>> runningCalls;
    std::unordered_map<uint32_t, std::unordered_map<std::string, std::shared_ptr<runningCall>>> windowCalls;
  };
  static constexpr size_t kCallShards = 32;
  callShard& shardOf(const std::string& callID);
  std::shared_ptr<runningCall> findCall(const std::string& callID);

  std::shared_ptr<base::slog::Logger> logger_;
  std::array<callShard, kCallShards> shards_;
  // Cancels that arrived before their call, by the window the requests came from (binding_call.cpp).
  earlyCancels earlyCancels_;
};

}  // namespace tolvy::application

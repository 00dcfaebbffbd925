/*
 * Runs one runtime call and keeps the registry of running binding calls. HandleRuntimeCallWithIDs
 * supplies empty arguments when none came, then calls dispatch inside a catch-all that sends any
 * escaping exception to handlePanic. dispatch resolves the target window, refuses objects that
 * need one when it is missing, logs, and switches on the object. Running calls are spread over 32
 * shards by a hash of the call ID. Each shard maps IDs to calls and window IDs to the calls they
 * started, under that shard's own lock.
 */
#include "tolvy/application/runtime/message_processor.hpp"

#include <exception>
#include <vector>

#include "tolvy/application/app/fatal.hpp"
#include "tolvy/application/runtime/runtime_objects.hpp"
#include "tolvy/base/slog/handler.hpp"
#include "tolvy/errs/errs.hpp"

namespace tolvy::application {

MessageProcessor::MessageProcessor(std::shared_ptr<base::slog::Logger> logger) : logger_(std::move(logger)) {
  // A null logger is replaced, so every later logger_ call can dereference it.
  if (!logger_) logger_ = base::slog::DiscardLogger();
}

base::Result<RuntimeResult> MessageProcessor::HandleRuntimeCallWithIDs(const base::Context& ctx,
                                                                       const RuntimeRequest& req) {
  if (!req.Args) {
    // A transport that built the request without arguments gets the empty ones.
    RuntimeRequest withArgs = req;
    withArgs.Args = std::make_shared<const Args>();
    // The copy now has arguments, so this recursion goes only one level deep.
    return HandleRuntimeCallWithIDs(ctx, withArgs);
  }
  try {
    return dispatch(ctx, req);
  } catch (...) {
    // Without a PanicHandler the panic path ends the process; with one the page still gets its answer.
    handlePanic(std::current_exception());
    // The page receives this fixed text whatever handlePanic returned.
    return errs::NewInvalidRuntimeCallErrorf("runtime panic detected!");
  }
}

base::Result<RuntimeResult> MessageProcessor::dispatch(const base::Context& ctx, const RuntimeRequest& req) {
  const targetWindow target = getTargetWindow(req);
  if (!target.window && runtimeObjectNeedsWindow(req.Object)) {
    // The identifier is the name or decimal ID that the request used, or empty, so the refusal
    // says which window was asked for.
    return errs::NewInvalidRuntimeCallErrorf("window '%s' not found", target.identifier);
  }
  logRuntimeCall(req);
  switch (req.Object) {
    case callRequest:
      return processCallMethod(ctx, req, target.window);
    case clipboardRequest:
      return processClipboardMethod(req);
    case applicationRequest:
      return processApplicationMethod(req);
    case eventsRequest:
      return processEventsMethod(req, target.window);
    case contextMenuRequest:
      return processContextMenuMethod(req, target.window);
    case dialogRequest:
      return processDialogMethod(req, target.window);
    case windowRequest:
      return processWindowMethod(req, target.window);
    case screensRequest:
      return processScreensMethod(req);
    case systemRequest:
      return processSystemMethod(req);
    case browserRequest:
      return processBrowserMethod(req);
    case cancelCallRequest:
      return processCallCancelMethod(req);
    case iosRequest:
      return processIOSMethod(req, target.window);
    case androidRequest:
      return processAndroidMethod(req, target.window);
    default:
      return errs::NewInvalidRuntimeCallErrorf("unknown object %d", req.Object);
  }
}

void MessageProcessor::logRuntimeCall(const RuntimeRequest& req) const {
  // Binding calls log their own lines.
  if (req.Object == callRequest || !logger_->Enabled(base::slog::Level::Debug)) return;
  // Clipboard text may be private: only its length is written.
  if (req.Object == clipboardRequest && req.Method == 0) {
    // textLength is -1 when the argument is absent, so an empty text (0) can be told apart from
    // none.
    const std::optional<std::string> text = req.Args->AsMap().String("text");
    logger_->Debug("Runtime call:", "method", runtimeCallName(req.Object, req.Method), "textLength",
                   text ? static_cast<int64_t>(text->size()) : int64_t{-1});
    return;
  }
  logger_->Debug("Runtime call:", "method", runtimeCallName(req.Object, req.Method), "args", req.Args->String());
}

MessageProcessor::callShard& MessageProcessor::shardOf(const std::string& callID) {
  // The same ID always maps to the same shard, so find, register and unregister agree on where a
  // call lives.
  return shards_[std::hash<std::string>{}(callID) % kCallShards];
}

std::shared_ptr<MessageProcessor::runningCall> MessageProcessor::findCall(const std::string& callID) {
  callShard& shard = shardOf(callID);
  std::lock_guard lock(shard.l);
  const auto it = shard.runningCalls.find(callID);
  return it == shard.runningCalls.end() ? nullptr : it->second;
}

bool MessageProcessor::registerCall(const std::string& id, const std::shared_ptr<runningCall>& call,
                                    const std::shared_ptr<Window>& window) {
  const std::optional<uint32_t> wid = window ? std::optional(windowID(*window)) : std::nullopt;
  callShard& shard = shardOf(id);
  std::lock_guard lock(shard.l);
  // A duplicate ID is refused before the window table is touched, so the running call keeps its
  // entries.
  if (!shard.runningCalls.try_emplace(id, call).second) return false;
  if (wid) shard.windowCalls[*wid].insert_or_assign(id, call);
  return true;
}

void MessageProcessor::unregisterCall(const std::string& id, const std::shared_ptr<runningCall>& call,
                                      const std::shared_ptr<Window>& window) {
  const std::optional<uint32_t> wid = window ? std::optional(windowID(*window)) : std::nullopt;
  callShard& shard = shardOf(id);
  std::lock_guard lock(shard.l);
  // By identity: after CancelWindowCalls forgot this call, a newer call may hold the same ID.
  if (auto it = shard.runningCalls.find(id); it != shard.runningCalls.end() && it->second == call) {
    shard.runningCalls.erase(it);
  }
  // A call started without a window has no window entry to remove.
  if (!wid) return;
  auto calls = shard.windowCalls.find(*wid);
  if (calls == shard.windowCalls.end()) return;
  if (auto it = calls->second.find(id); it != calls->second.end() && it->second == call) calls->second.erase(it);
  // A window with no calls left loses its entry, so CancelWindowCalls finds only windows that
  // still have some.
  if (calls->second.empty()) shard.windowCalls.erase(calls);
}

void MessageProcessor::CancelWindowCalls(uint32_t windowID) {
  std::vector<std::shared_ptr<runningCall>> cancelled;
  // Every shard is visited because one window's calls are spread over the shards by call ID.
  for (callShard& shard : shards_) {
    std::lock_guard lock(shard.l);
    auto calls = shard.windowCalls.find(windowID);
    if (calls == shard.windowCalls.end()) continue;
    for (const auto& [id, call] : calls->second) {
      cancelled.push_back(call);
      if (auto it = shard.runningCalls.find(id); it != shard.runningCalls.end() && it->second == call) {
        shard.runningCalls.erase(it);
      }
    }
    // Calls are removed before they are cancelled. A later register of the same ID then succeeds,
    // and the cancelled call's unregister, which matches by identity, leaves the new call alone.
    shard.windowCalls.erase(calls);
  }
  // A cancel function runs the context's callbacks, which may be anything: never under a shard's lock.
  for (const auto& call : cancelled) call->cancel();
}

}  // namespace tolvy::application

#include "tolvy/application/windows/webview_drag_darwin_native.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "tolvy/application/app/main_thread.hpp"
#include "tolvy/application/windows/webview_drag_view_darwin_native.hpp"
#include "tolvy/application/windows/webview_native_darwin_native.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/application/windows/webview_window_darwin.hpp"
#include "tolvy/application/windows/window_event.hpp"
#include "tolvy/toolkit/window.hpp"

namespace tolvy::application::native {
namespace {

// A window's throttle. Guarded by the tables' lock: a drag-over needs the table and the state together, so
// one lock covers both (it is never held while an update is sent).
struct dragThrottleState {
  // Tells this state apart from a later one of the same window, for a timer that fires after a clear.
  uint64_t serial = 0;
  int lastX = 0;
  int lastY = 0;
  std::shared_ptr<base::Timer> timer;
  int pendingX = 0;
  int pendingY = 0;
  bool hasPending = false;
};

// Process-wide tables, leaked with the process.
struct dragTables {
  std::mutex mu;
  std::map<uint32_t, dragThrottleState> throttle;
  std::map<uint32_t, std::weak_ptr<macosWebviewWindow>> windowImplCache;
  // Installed a few times per process (by tests) and each kept for good, so that a drag-over reads it
  // under the lock it takes anyway, without copying the function or counting a reference.
  const dragTimerSource* timers = nullptr;
  uint64_t serials = 0;
};

dragTables& tables() {
  static auto* t = new dragTables;
  return *t;
}

// The window's throttle state when it is still the one of that serial. Under tables().mu.
dragThrottleState* throttleLocked(uint32_t windowID, uint64_t serial) {
  auto it = tables().throttle.find(windowID);
  return it != tables().throttle.end() && it->second.serial == serial ? &it->second : nullptr;
}

constexpr char kDragOverJSPrefix[] = "window._tolvy.handleDragOver(";
constexpr size_t kDragOverJSPrefixLength = sizeof(kDragOverJSPrefix) - 1;
static_assert(kDragOverJSPrefixLength == 29);
// One buffer for every drag-over script: the longest script takes 72 bytes.
char dragOverJSBuffer[128];
std::mutex dragOverJSMutex;

std::shared_ptr<WebviewWindow> webviewWindow(uint32_t windowID) {
  App* app = globalApplication();
  if (app == nullptr) return nullptr;
  return std::dynamic_pointer_cast<WebviewWindow>(app->Window.GetByID(windowID));
}

// The cached platform window; null when not cached yet. Under tables().mu.
std::shared_ptr<macosWebviewWindow> cachedLocked(uint32_t windowID) {
  auto it = tables().windowImplCache.find(windowID);
  return it != tables().windowImplCache.end() ? it->second.lock() : nullptr;
}

std::shared_ptr<macosWebviewWindow> cachedImpl(uint32_t windowID) {
  {
    std::lock_guard lock(tables().mu);
    if (auto impl = cachedLocked(windowID)) return impl;
  }
  std::shared_ptr<WebviewWindow> window = webviewWindow(windowID);
  auto* impl = window ? dynamic_cast<macosWebviewWindow*>(window->platformWindow()) : nullptr;
  if (impl == nullptr) return nullptr;
  std::shared_ptr<macosWebviewWindow> shared = impl->shared_from_this();
  std::lock_guard lock(tables().mu);
  tables().windowImplCache[windowID] = shared;
  return shared;
}

// impl: the window's platform window when the caller already found it in the cache.
void sendDragUpdate(uint32_t windowID, int x, int y, std::shared_ptr<macosWebviewWindow> impl = nullptr) {
  if (!impl) impl = cachedImpl(windowID);
  if (!impl) return;
  std::lock_guard lock(dragOverJSMutex);
  char* p = dragOverJSBuffer;
  char* const end = dragOverJSBuffer + sizeof(dragOverJSBuffer);
  std::memcpy(p, kDragOverJSPrefix, kDragOverJSPrefixLength);
  p += kDragOverJSPrefixLength;
  const auto put = [&p, end](int64_t v) {
    const size_t n = writeInt(p, static_cast<size_t>(end - p), v);
    p += n;
    return n != 0;
  };
  const auto putChar = [&p, end](char c) {
    if (p >= end) return false;
    *p++ = c;
    return true;
  };
  if (!put(x) || !putChar(',') || !put(y) || !putChar(')') || !putChar('\0')) return;
  impl->execJSDragOver(dragOverJSBuffer);
}

void timerFired(uint32_t windowID, uint64_t serial) {
  InvokeSync([windowID, serial] {
    // Released after the lock.
    std::shared_ptr<base::Timer> fired;
    int x = 0;
    int y = 0;
    {
      std::lock_guard lock(tables().mu);
      dragThrottleState* state = throttleLocked(windowID, serial);
      if (state == nullptr) return;
      fired = std::move(state->timer);
      if (!state->hasPending) return;
      state->lastX = state->pendingX;
      state->lastY = state->pendingY;
      state->hasPending = false;
      x = state->lastX;
      y = state->lastY;
    }
    sendDragUpdate(windowID, x, y);
  });
}

std::shared_ptr<base::Timer> startTimer(const dragTimerSource* source, uint32_t windowID, uint64_t serial) {
  // Two plain values: the function is kept inside std::function itself.
  std::function<void()> fire = [windowID, serial] { timerFired(windowID, serial); };
  if (source != nullptr && *source) return (*source)(kDragOverDelay, std::move(fire));
  return base::AfterFunc(kDragOverDelay, std::move(fire));
}

void runInPage(uint32_t windowID, const char* script) {
  App* app = globalApplication();
  std::shared_ptr<Window> window = app != nullptr ? app->Window.GetByID(windowID) : nullptr;
  if (window) window->ExecJS(script);
}

}  // namespace

void macosOnDragEnter(uint32_t windowID) { runInPage(windowID, "window._tolvy.handleDragEnter();"); }
void macosOnDragExit(uint32_t windowID) { runInPage(windowID, "window._tolvy.handleDragLeave();"); }

void macosOnDragOver(uint32_t windowID, int x, int y) {
  // One look-up under one lock gives the state, the cached platform window and the timer source.
  std::shared_ptr<macosWebviewWindow> impl;
  const dragTimerSource* source = nullptr;
  uint64_t serial = 0;
  bool send = false;
  {
    std::lock_guard lock(tables().mu);
    auto [it, created] = tables().throttle.try_emplace(windowID);
    dragThrottleState& state = it->second;
    if (created) {
      // The first point waits for the timer.
      state.serial = ++tables().serials;
      state.lastX = x;
      state.lastY = y;
    }
    state.pendingX = x;
    state.pendingY = y;
    state.hasPending = true;
    // A pending timer will send the latest point.
    if (state.timer) return;
    if (std::abs(x - state.lastX) >= 5 || std::abs(y - state.lastY) >= 5) {
      state.lastX = x;
      state.lastY = y;
      state.hasPending = false;
      send = true;
      impl = cachedLocked(windowID);
    }
    serial = state.serial;
    source = tables().timers;
  }
  if (send) sendDragUpdate(windowID, x, y, std::move(impl));
  // Only this entry arms the timer, on the main thread, so the slot is still empty here unless the window
  // was cleared meanwhile (from another thread), and then the timer is not wanted.
  std::shared_ptr<base::Timer> timer = startTimer(source, windowID, serial);
  if (!timer) return;
  {
    std::lock_guard lock(tables().mu);
    if (dragThrottleState* state = throttleLocked(windowID, serial)) {
      state->timer = std::move(timer);
      return;
    }
  }
  timer->Stop();
}

void processDragItems(uint32_t windowID, const std::vector<std::string>& names, int x, int y) {
  App* app = globalApplication();
  if (app != nullptr) {
    app->debug("[DragDropDebug] processDragItems called", "windowID", windowID, "fileCount", names.size(), "x", x,
               "y", y);
  }
  std::shared_ptr<Window> window = app != nullptr ? app->Window.GetByID(windowID) : nullptr;
  if (!window) {
    std::fprintf(stderr, "Error: processDragItems could not find window with ID: %u\n", windowID);
    return;
  }
  app->debug("[DragDropDebug] processDragItems: Calling targetWindow.InitiateFrontendDropProcessing");
  window->InitiateFrontendDropProcessing(names, x, y);
}

void clearWindowDragCache(uint32_t windowID) {
  std::shared_ptr<base::Timer> timer;
  {
    std::lock_guard lock(tables().mu);
    tables().windowImplCache.erase(windowID);
    if (auto it = tables().throttle.find(windowID); it != tables().throttle.end()) {
      timer = std::move(it->second.timer);
      tables().throttle.erase(it);
    }
  }
  // The state is gone, so a timer that fires anyway finds nothing to send.
  if (timer) timer->Stop();
}

void setDragTimerSource(dragTimerSource source) {
  // Every source set stays alive to the end: a drag-over reads the current one without counting a reference,
  // so one replaced meanwhile may still be running.
  static auto* everySource = new std::vector<std::unique_ptr<const dragTimerSource>>();
  std::lock_guard lock(tables().mu);
  const dragTimerSource* kept = nullptr;
  if (source) {
    everySource->push_back(std::make_unique<const dragTimerSource>(std::move(source)));
    kept = everySource->back().get();
  }
  tables().timers = kept;
}

// The overlay.

WebviewDrag::WebviewDrag(toolkit::NSRect frame) : toolkit::View(frame) {
  RegisterForDraggedTypes({toolkit::kFilenamesPboardType});
}

toolkit::NSPoint WebviewDrag::flipped(const toolkit::DraggingInfo& info) const {
  toolkit::NSPoint p = ConvertPointFromWindow(info.LocationInWindow);
  toolkit::Window* window = Window();
  const double height = window != nullptr && window->ContentView() ? window->ContentView()->Frame().Height : 0;
  p.Y = height - p.Y;
  return p;
}

uint64_t WebviewDrag::DraggingEntered(const toolkit::DraggingInfo& info) {
  if (!info.HasType(toolkit::kFilenamesPboardType)) return toolkit::kDragOperationNone;
  processWindowEvent(windowId, 1161);
  macosOnDragEnter(windowId);
  return toolkit::kDragOperationCopy;
}

uint64_t WebviewDrag::DraggingUpdated(const toolkit::DraggingInfo& info) {
  if (!info.HasType(toolkit::kFilenamesPboardType)) return toolkit::kDragOperationNone;
  const toolkit::NSPoint p = flipped(info);
  macosOnDragOver(windowId, static_cast<int>(p.X), static_cast<int>(p.Y));
  return toolkit::kDragOperationCopy;
}

void WebviewDrag::DraggingExited(const toolkit::DraggingInfo&) {
  processWindowEvent(windowId, 1162);
  macosOnDragExit(windowId);
}

bool WebviewDrag::PerformDragOperation(const toolkit::DraggingInfo& info) {
  processWindowEvent(windowId, 1163);
  if (!info.HasType(toolkit::kFilenamesPboardType) || info.Filenames.empty()) return false;
  const toolkit::NSPoint p = flipped(info);
  processDragItems(windowId, info.Filenames, static_cast<int>(p.X), static_cast<int>(p.Y));
  return true;
}

}  // namespace tolvy::application::native

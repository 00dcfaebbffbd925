/*
 * Moves functions onto the main thread. On the main thread they run immediately. Otherwise each
 * function is stored under a numeric ID in a locked, process-wide map, and the ID is posted to the
 * platform or native queue. The callback takes the function out by ID and runs it. The Invoke
 * helpers add exception capture, and the synchronous form blocks its caller on a latch until the
 * function has run.
 */
#include "tolvy/application/app/main_thread.hpp"

#include <latch>
#include <limits>
#include <map>
#include <mutex>

#include "tolvy/application/app/application_darwin_native.hpp"
#include "tolvy/application/app/fatal.hpp"
#include "tolvy/application/app/platform_app.hpp"
#include "tolvy/base/mainthread.hpp"
#include "tolvy/application/app/app.hpp"

namespace tolvy::application {
namespace {

struct FunctionStore {
  std::mutex mu;
  std::map<uint32_t, MainThreadFunction> functions;
};

FunctionStore& store() {
  static auto* s = new FunctionStore;
  return *s;
}

// The smallest ID not in use. The caller holds the store lock.
uint32_t generateFunctionStoreID(const std::map<uint32_t, MainThreadFunction>& functions) {
  // Example: with IDs 0, 1 and 3 taken, the loop stops at 3 != 2 and returns 2, so freed IDs are
  // reused.
  uint32_t id = 0;
  for (const auto& [taken, fn] : functions) {
    if (taken != id) break;
    if (id == std::numeric_limits<uint32_t>::max()) {
      Fatal("Too many functions have been dispatched to the main thread");
    }
    ++id;
  }
  return id;
}

bool onMainThread() {
  // The platform application's own check is used once it exists; before that, the base check
  // decides.
  if (App* app = globalApplication()) {
    if (platformApp* impl = app->platform()) return impl->isOnMainThread();
  }
  return base::IsMainThread();
}

}  // namespace

void dispatchOnMainThread(MainThreadFunction fn) {
  if (onMainThread()) {
    fn();
    return;
  }
  uint32_t id;
  {
    auto& s = store();
    std::lock_guard lock(s.mu);
    id = generateFunctionStoreID(s.functions);
    // Stored before the ID is posted, so the callback can find it.
    s.functions.emplace(id, std::move(fn));
  }
  // Before the platform application exists the native queue still takes the ID; it runs once the loop runs.
  App* app = globalApplication();
  platformApp* impl = app ? app->platform() : nullptr;
  if (impl) {
    impl->dispatchOnMainThread(id);
  } else {
    native::dispatchOnMainThread(id);
  }
}

void dispatchOnMainThreadCallback(uint32_t id) {
  MainThreadFunction fn;
  {
    auto& s = store();
    std::lock_guard lock(s.mu);
    auto it = s.functions.find(id);
    if (it != s.functions.end()) {
      // Moved out under the lock, and the lock is released before fn runs, so a long fn does not
      // hold up other threads that are dispatching.
      fn = std::move(it->second);
      s.functions.erase(it);
    }
  }
  if (!fn) Fatal("dispatchCallback called with invalid id: %v", id);
  fn();
}

std::vector<uint32_t> pendingMainThreadFunctionIDs() {
  auto& s = store();
  std::lock_guard lock(s.mu);
  std::vector<uint32_t> ids;
  for (const auto& [id, fn] : s.functions) ids.push_back(id);
  return ids;
}

base::Error detail::invokeSyncGuarded(MainThreadFunction fn) {
  base::Error panicked;
  std::latch done(1);
  dispatchOnMainThread([&] {
    try {
      fn();
    } catch (...) {
      panicked = handlePanic(std::current_exception());
    }
    done.count_down();
  });
  // The lambda's references to locals stay valid because this frame waits here until the main
  // thread has counted down.
  done.wait();
  return panicked;
}

void InvokeAsync(MainThreadFunction fn) {
  dispatchOnMainThread([fn = std::move(fn)]() mutable {
    try {
      fn();
    } catch (...) {
      handlePanic(std::current_exception());
    }
  });
}

}  // namespace tolvy::application

/*
 * Keeps the application's window table and creation callbacks, both held in App and guarded by its
 * windowsLock_. NewWithOptions builds a window, registers it under its ID, announces it to the
 * callbacks, then has the app run it now or when it starts. Lookup by ID reads the table under a
 * shared lock; lookup by name scans a snapshot from GetAll. Callbacks are copied out under the
 * lock and called after it is released.
 */
#include "tolvy/application/windows/window_manager.hpp"

#include "tolvy/application/app/platform_app.hpp"
#include "tolvy/application/windows/webview_window.hpp"

namespace tolvy::application {

// Every field keeps its zero value, which the window turns into its defaults, such as 800 by 600
// for a 0 width and height.
std::shared_ptr<WebviewWindow> WindowManager::New() { return NewWithOptions({}); }

std::shared_ptr<WebviewWindow> WindowManager::NewWithOptions(WebviewWindowOptions options) {
  std::shared_ptr<WebviewWindow> window = NewWindow(std::move(options));
  {
    std::unique_lock lock(app_.windowsLock_);
    // Registering before announcing means a creation callback that calls GetByID finds the window.
    app_.windows_[window->ID()] = window;
  }
  announce(window);
  // This comes after announce, so every creation callback has returned before the window is
  // started.
  app_.runOrDeferToAppRun(window);
  return window;
}

void WindowManager::Add(std::shared_ptr<Window> window) {
  // A null window is neither stored nor announced.
  if (!window) return;
  {
    std::unique_lock lock(app_.windowsLock_);
    app_.windows_[window->ID()] = window;
  }
  // Unlike a lock held through the callbacks, this lets a callback use the manager.
  announce(window);
}

void WindowManager::announce(const std::shared_ptr<Window>& window) {
  std::vector<CreatedCallback> callbacks;
  {
    std::shared_lock lock(app_.windowsLock_);
    // The copy means a callback registered during announce is not called for this window. It also
    // lets a callback call OnCreate, which takes the lock exclusively.
    callbacks = app_.windowCreatedCallbacks_;
  }
  for (auto& callback : callbacks) callback(window);
}

void WindowManager::OnCreate(CreatedCallback callback) {
  // Dropping an empty callback means announce never calls an empty std::function, which would
  // throw.
  if (!callback) return;
  std::unique_lock lock(app_.windowsLock_);
  app_.windowCreatedCallbacks_.push_back(std::move(callback));
}

std::shared_ptr<Window> WindowManager::Get(const std::string& name) { return GetByName(name); }

std::shared_ptr<Window> WindowManager::GetByName(const std::string& name) {
  // Name() is called on the snapshot, outside the lock.
  std::vector<std::shared_ptr<Window>> windows = GetAll();
  for (auto& window : windows) {
    if (window->Name() == name) return window;
  }
  return nullptr;
}

std::shared_ptr<Window> WindowManager::GetByID(uint32_t id) {
  std::shared_lock lock(app_.windowsLock_);
  auto it = app_.windows_.find(id);
  return it == app_.windows_.end() ? nullptr : it->second;
}

std::shared_ptr<Window> WindowManager::Current() {
  platformApp* platform = app_.platform();
  // There is no platform application yet, so there is no current window.
  if (platform == nullptr) return nullptr;
  return GetByID(platform->getCurrentWindowID());
}

std::vector<std::shared_ptr<Window>> WindowManager::GetAll() {
  std::shared_lock lock(app_.windowsLock_);
  std::vector<std::shared_ptr<Window>> windows;
  windows.reserve(app_.windows_.size());
  for (const auto& [id, window] : app_.windows_) windows.push_back(window);
  return windows;
}

void WindowManager::Remove(uint32_t id) {
  std::shared_ptr<Window> removed;
  std::unique_lock lock(app_.windowsLock_);
  if (auto it = app_.windows_.find(id); it != app_.windows_.end()) {
    // Released after the lock: the last reference may take the window down with it.
    removed = std::move(it->second);
    app_.windows_.erase(it);
  }
  lock.unlock();
}

bool WindowManager::RemoveByName(const std::string& name) {
  std::shared_ptr<Window> window = GetByName(name);
  if (!window) return false;
  Remove(window->ID());
  return true;
}

void WindowManager::setPlatformWindowFactory(platformWindowFactory factory) { factory_.Set(std::move(factory)); }

std::shared_ptr<webviewWindowImpl> WindowManager::makePlatformWindow(WebviewWindow& window) {
  // The lambda is the product's maker, newPlatformWindow; factory_ chooses between it and any
  // factory set through setPlatformWindowFactory.
  return factory_.Make(window, [](WebviewWindow& w) { return newPlatformWindow(w); });
}

}  // namespace tolvy::application

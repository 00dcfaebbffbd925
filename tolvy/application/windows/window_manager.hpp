// The windows of the application: creation, lookup by ID and name. The table itself lives in App.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tolvy/application/app/platform_factory.hpp"

namespace tolvy::application {

class App;
class Window;
class WebviewWindow;
class webviewWindowImpl;
struct WebviewWindowOptions;

// Makes the platform window of a window that starts running; null when it cannot, after reporting why.
using platformWindowFactory = std::function<std::shared_ptr<webviewWindowImpl>(WebviewWindow&)>;

// The product's platform window (webview_window_darwin.cpp).
std::shared_ptr<webviewWindowImpl> newPlatformWindow(WebviewWindow& window);

class WindowManager {
 public:
  using CreatedCallback = std::function<void(std::shared_ptr<Window>)>;

  explicit WindowManager(App& app) : app_(app) {}
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  // A window with default options.
  std::shared_ptr<WebviewWindow> New();
  // Creates and registers a window, calls the creation callbacks with it, and starts it now when the
  // application runs, otherwise when it starts running.
  std::shared_ptr<WebviewWindow> NewWithOptions(WebviewWindowOptions options);
  // Registers an existing window under its ID (replacing any other) and calls the creation callbacks; it
  // neither constructs nor runs the window.
  void Add(std::shared_ptr<Window> window);
  // Called with every window created or added from now on, in registration order.
  void OnCreate(CreatedCallback callback);
  // Same as GetByName.
  std::shared_ptr<Window> Get(const std::string& name);
  // A window with exactly this name, or null; which one when two share a name is unspecified.
  std::shared_ptr<Window> GetByName(const std::string& name);
  // The window with this ID, or null.
  std::shared_ptr<Window> GetByID(uint32_t id);
  // The window the platform reports as current (the key window), or null.
  std::shared_ptr<Window> Current();
  // A snapshot of the table.
  std::vector<std::shared_ptr<Window>> GetAll();
  // Deletes the ID from the table; the window itself is not closed.
  void Remove(uint32_t id);
  // Removes the window found by GetByName; false when there is none.
  bool RemoveByName(const std::string& name);

  // Replaces the maker of platform windows (tests install a recording one).
  void setPlatformWindowFactory(platformWindowFactory factory);
  // Makes the platform window for a window that starts running.
  std::shared_ptr<webviewWindowImpl> makePlatformWindow(WebviewWindow& window);

 private:
  void announce(const std::shared_ptr<Window>& window);

  App& app_;
  platformFactory<webviewWindowImpl, WebviewWindow> factory_;
};

}  // namespace tolvy::application

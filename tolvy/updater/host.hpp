// What the updater needs of the application and of its window, as abstract classes, so that the updater does
// not depend on the application package.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tolvy/base/json.hpp"

namespace tolvy::updater {

class WindowHandle;

// How the application opens the updater window.
struct WindowOptions {
  std::string Title;
  int Width = 0;
  int Height = 0;
  bool Frameless = false;
  bool AlwaysOnTop = false;
  bool DisableResize = false;
  std::string InitialHTML;
};

// The application as the updater reaches it.
class Host {
 public:
  virtual ~Host() = default;
  // Raises an application-wide custom event: no value gives null data, one value is the data, several are
  // sent as a list. Returns whether the event was cancelled.
  virtual bool Emit(const std::string& name, std::vector<base::JSON> values) = 0;
  // Calls callback with the data of every later event of that name; the returned function removes it.
  virtual std::function<void()> OnEvent(const std::string& name, std::function<void(const base::JSON&)> callback) = 0;
  // Opens and shows a window with options, its page allowed to raise simple events.
  virtual std::shared_ptr<WindowHandle> OpenWindow(const WindowOptions& options) = 0;
  // Asks the application to quit; waits until the main thread has started the shutdown.
  virtual void Quit() = 0;
};

// One updater window.
class WindowHandle {
 public:
  virtual ~WindowHandle() = default;
  virtual void Close() = 0;
  virtual bool EmitEvent(const std::string& name, std::vector<base::JSON> values) = 0;
  virtual void Show() = 0;
};

// Offered by a window handle that can be resized with the update states.
class WindowSizer {
 public:
  virtual ~WindowSizer() = default;
  virtual void SetSize(int width, int height) = 0;
};

}  // namespace tolvy::updater

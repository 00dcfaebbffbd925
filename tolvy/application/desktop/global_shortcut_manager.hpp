// System-wide keyboard shortcuts: key combinations that call back into the application while another
// application has the keyboard. Registered before the run they wait as pending until the run hands them to
// the system; the shutdown removes them all. Names are the accelerator printer's canonical texts; IDs grow
// from 0 over the whole run.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tolvy/application/windows/accelerator.hpp"
#include "tolvy/base/error.hpp"

namespace tolvy::application {

class App;

struct globalShortcut {
  int64_t id = 0;
  std::string accelerator;
  std::shared_ptr<const application::accelerator> parsed;
  std::function<void()> callback;
};

// The system registration of shortcuts. Called on the main thread, never under the manager's lock.
class globalShortcutImpl {
 public:
  virtual ~globalShortcutImpl() = default;
  virtual base::Error registerShortcut(int64_t id, const accelerator& parsed) = 0;
  virtual base::Error unregisterShortcut(int64_t id) = 0;
  virtual base::Error unregisterAll() = 0;
};

class GlobalShortcutManager;

// The product's platform object (global_shortcuts_darwin.cpp).
std::shared_ptr<globalShortcutImpl> newGlobalShortcutImpl(GlobalShortcutManager& manager);

class GlobalShortcutManager {
 public:
  explicit GlobalShortcutManager(App& app) : app_(app) {}
  GlobalShortcutManager(const GlobalShortcutManager&) = delete;
  GlobalShortcutManager& operator=(const GlobalShortcutManager&) = delete;

  base::Error Register(std::string_view accelerator, std::function<void()> callback);
  base::Error Unregister(std::string_view accelerator);
  base::Error UnregisterAll();
  bool IsRegistered(std::string_view accelerator);
  // The canonical names, sorted by bytes.
  std::vector<std::string> GetAll();

  // Internal.
  // Hands the shortcuts registered before the run to the system; once only, on the thread that runs the
  // application (the main thread).
  void flushPending();
  // A hot key with this ID was pressed: its callback runs on a task of its own under panic recovery.
  void dispatch(int64_t id);

 private:
  void removePending(const std::shared_ptr<globalShortcut>& shortcut);
  // Under mu_.
  std::shared_ptr<globalShortcutImpl> getImpl();
  // Takes the shortcut out of the tables when they still hold this very one. Under mu_.
  void forget(const std::shared_ptr<globalShortcut>& shortcut);

  App& app_;
  std::shared_ptr<globalShortcutImpl> impl_;
  std::mutex mu_;
  bool started_ = false;
  std::map<std::string, std::shared_ptr<globalShortcut>> byName_;
  std::map<int64_t, std::shared_ptr<globalShortcut>> byID_;
  std::vector<std::shared_ptr<globalShortcut>> pending_;
  int64_t nextID_ = 0;
  // Shortcuts unregistered while their system registration ran; undone when it returns.
  std::map<int64_t, bool> registering_;
};

}  // namespace tolvy::application

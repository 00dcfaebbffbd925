/*
 * Routes a native key press to the bindings and canonicalises option tables.
 * processWindowKeyDownEvent queues the press, and App::handleWindowKeyEvent finds the window and
 * passes the text on. WebviewWindow::processKeyBinding then tries the menu bindings, the window's
 * own table and the application's KeyBindingManager, in that order, and the first match wins.
 */
#include "tolvy/application/windows/key_bindings.hpp"

#include <mutex>

#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/dispatch_queues.hpp"
#include "tolvy/application/menus/menu_item.hpp"
#include "tolvy/application/windows/accelerator.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/base/go.hpp"

namespace tolvy::application {

std::map<std::string, KeyBindingCallback> processKeyBindingOptions(
    const std::map<std::string, KeyBindingCallback>& bindings) {
  // With no application, bad entries are skipped without any error or debug output.
  App* app = globalApplication();
  std::map<std::string, KeyBindingCallback> result;
  for (const auto& [text, callback] : bindings) {
    base::Result<accelerator> parsed = parseAccelerator(text);
    if (!parsed) {
      if (app != nullptr) app->error("invalid keybinding: %w", parsed.Err());
      continue;
    }
    std::string canonical = parsed->String();
    if (app != nullptr) app->debug("Added Keybinding", "accelerator", canonical);
    // Two spellings of one combination collide here, and the later one in map order wins. The map
    // sorts bytewise, so given "CmdOrCtrl+q" and "cmd+q", the callback of "cmd+q" is the one kept.
    result[std::move(canonical)] = callback;
  }
  return result;
}

void processWindowKeyDownEvent(uint32_t windowID, const std::string& acceleratorText) {
  windowKeyEvents().Send(std::make_shared<windowKeyEvent>(windowKeyEvent{windowID, acceleratorText}));
}

void App::handleWindowKeyEvent(std::shared_ptr<windowKeyEvent> event) {
  std::shared_ptr<application::Window> window;
  // Ids above UINT32_MAX skip the lookup and end in the same warning as an unknown window.
  if (event->windowId <= UINT32_MAX) window = Window.GetByID(static_cast<uint32_t>(event->windowId));
  if (!window) {
    warning("WebviewWindow #%d not found", event->windowId);
    return;
  }
  window->HandleKeyEvent(event->acceleratorString);
}

void WebviewWindow::setupKeyBindings() {
  WebviewWindowOptions o = options();
  if (!o.KeyBindings.empty()) {
    // The table is parsed before the lock is taken. An empty option table leaves any existing
    // table untouched.
    auto table = std::make_unique<std::map<std::string, KeyBindingCallback>>(processKeyBindingOptions(o.KeyBindings));
    std::unique_lock lock(keyBindingsLock_);
    keyBindings_ = std::move(table);
  }
  // After the options' table, so it wins over an options entry for escape.
  if (o.HideOnEscape) {
    // Written through RegisterKeyBinding after the table is installed, so it overwrites any
    // "escape" entry from the options.
    RegisterKeyBinding("escape", [](const std::shared_ptr<Window>& w) {
      if (w) w->Hide();
    });
  }
}

Window::Ptr WebviewWindow::RegisterKeyBinding(const std::string& acceleratorText, KeyBindingCallback callback) {
  base::Result<accelerator> parsed = parseAccelerator(acceleratorText);
  if (!parsed) {
    if (App* app = globalApplication()) app->error("invalid keybinding: %w", parsed.Err());
    // self() is returned even on failure, so chained calls continue.
    return self();
  }
  std::unique_lock lock(keyBindingsLock_);
  // The table is created on first use, because setupKeyBindings installs one only when the options
  // have bindings.
  if (!keyBindings_) keyBindings_ = std::make_unique<std::map<std::string, KeyBindingCallback>>();
  (*keyBindings_)[parsed->String()] = std::move(callback);
  return self();
}

bool WebviewWindow::processKeyBinding(const std::string& acceleratorString) {
  // Each table's lock is let go before its binding runs, so a binding may change the window's bindings.
  std::shared_ptr<MenuItem> item;
  {
    std::shared_lock lock(menuBindingsLock_);
    auto it = menuBindings_.find(acceleratorString);
    if (it != menuBindings_.end()) item = it->second;
  }
  if (item) {
    // A menu item's click runs here on the calling thread.
    item->handleClick();
    return true;
  }

  KeyBindingCallback callback;
  {
    std::shared_lock lock(keyBindingsLock_);
    if (keyBindings_) {
      auto it = keyBindings_->find(acceleratorString);
      if (it != keyBindings_->end()) callback = it->second;
    }
  }
  if (callback) {
    // The window's own binding is passed to base::GoGuarded with a copy of the callback and
    // self(), instead of being called here, and a match is reported as true at once.
    base::GoGuarded([callback = std::move(callback), window = self()] { callback(window); });
    return true;
  }

  App* app = globalApplication();
  // Last resort: the application-wide table, which calls its binding on this thread.
  return app != nullptr && app->KeyBinding.Process(acceleratorString, self());
}

}  // namespace tolvy::application

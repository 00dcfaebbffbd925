// Application-wide key bindings, looked up under the canonical accelerator text when no menu or window
// binding takes a key press.
#pragma once

#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tolvy/application/app/options.hpp"

namespace tolvy::application {

class App;
class Window;

// An application key binding as GetAll lists it.
struct KeyBinding {
  std::string Accelerator;  // canonical text
  KeyBindingCallback Callback;
};

class KeyBindingManager {
 public:
  explicit KeyBindingManager(App& app) : app_(app) {}
  KeyBindingManager(const KeyBindingManager&) = delete;
  KeyBindingManager& operator=(const KeyBindingManager&) = delete;

  // Stores callback under the canonical text, replacing any earlier one; an invalid text is reported
  // ("invalid keybinding: %w") and nothing is stored.
  void Add(std::string_view acceleratorText, KeyBindingCallback callback);
  // Deletes the binding stored under the text's canonical form; a text that does not parse matches none.
  void Remove(std::string_view acceleratorText);
  // Calls the binding stored under the canonical text with window, on the calling thread, with no lock
  // held; false when there is none.
  bool Process(const std::string& acceleratorString, const std::shared_ptr<Window>& window);
  // The bindings, in no particular order.
  std::vector<KeyBinding> GetAll();

  // Replaces the table (application::New, from the options).
  void setBindings(std::map<std::string, KeyBindingCallback> bindings);

 private:
  [[maybe_unused]] App& app_;
  std::shared_mutex keyBindingsLock_;
  std::map<std::string, KeyBindingCallback> keyBindings_;
};

}  // namespace tolvy::application

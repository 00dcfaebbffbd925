// Text on the clipboard.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "tolvy/application/desktop/clipboard.hpp"

namespace tolvy::application {

class App;

class ClipboardManager {
 public:
  explicit ClipboardManager(App& app) : app_(app) {}
  ClipboardManager(const ClipboardManager&) = delete;
  ClipboardManager& operator=(const ClipboardManager&) = delete;

  // Puts text on the clipboard; whether it was accepted. Text that is not valid UTF-8 is refused and leaves
  // the clipboard as it was.
  bool SetText(const std::string& text);
  // The clipboard's text (empty when it holds none) and true.
  std::pair<std::string, bool> Text();

 private:
  // The clipboard, made on first use.
  Clipboard& clipboard();

  [[maybe_unused]] App& app_;
  std::once_flag made_;
  std::unique_ptr<Clipboard> clipboard_;
};

}  // namespace tolvy::application

/*
 * Forwards text reads and writes to one Clipboard that the first call builds from
 * newClipboardImpl; the once flag keeps concurrent first calls from making two.
 */
#include "tolvy/application/desktop/clipboard_manager.hpp"

namespace tolvy::application {

Clipboard& ClipboardManager::clipboard() {
  std::call_once(made_, [this] { clipboard_ = std::make_unique<Clipboard>(newClipboardImpl()); });
  return *clipboard_;
}

bool ClipboardManager::SetText(const std::string& text) { return clipboard().SetText(text); }

std::pair<std::string, bool> ClipboardManager::Text() { return clipboard().Text(); }

}  // namespace tolvy::application

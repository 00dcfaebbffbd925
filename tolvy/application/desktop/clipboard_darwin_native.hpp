// The native side of the clipboard: the general pasteboard. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvy::application::native {

// Replaces the pasteboard's contents by the text, whole (also past a NUL byte); whether it was taken. Text
// of which no string can be made (not UTF-8) is refused before the pasteboard is touched.
bool setClipboardText(std::string_view text);
// The pasteboard's string, or nothing when it holds none.
std::optional<std::string> getClipboardText();

}  // namespace tolvy::application::native

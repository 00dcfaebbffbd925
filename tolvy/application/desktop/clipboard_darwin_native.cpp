#include "tolvy/application/desktop/clipboard_darwin_native.hpp"

#include "tolvy/base/utf8.hpp"
#include "tolvy/toolkit/pasteboard.hpp"

namespace tolvy::application::native {

bool setClipboardText(std::string_view text) {
  // Making the string comes first: clearing and then failing would lose what the user had copied.
  if (!base::utf8::Valid(text)) return false;
  auto& board = toolkit::Pasteboard::General();
  board.ClearContents();
  return board.SetString(text);
}

std::optional<std::string> getClipboardText() { return toolkit::Pasteboard::General().String(); }

}  // namespace tolvy::application::native

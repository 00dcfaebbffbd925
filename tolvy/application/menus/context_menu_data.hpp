// What a page sends when it opens a context menu; the chosen item's callback reads Data back.
#pragma once

#include <string>

namespace tolvy::application {

struct ContextMenuData {
  std::string Id;
  int X = 0;
  int Y = 0;
  std::string Data;
};

}  // namespace tolvy::application

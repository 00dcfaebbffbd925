#include "tolvy/toolkit/face.hpp"

#include <gtk/gtk.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

#include "tolvy/toolkit/fault.hpp"
#include "tolvy/toolkit/screen_gtk.hpp"

namespace tolvy::toolkit {
namespace {

Face decide() {
  const char* env = std::getenv("TOLVY_TOOLKIT");
  const std::string_view chosen = env != nullptr ? env : "";
  if (chosen == "headless") return Face::Headless;
  if (!chosen.empty() && chosen != "gtk") {
    Fault("TOLVY_TOOLKIT must be \"headless\" or \"gtk\", not \"" + std::string(chosen) + "\"");
  }
  RequireMainThread("gtk_init");
  const bool opened = gtk_init_check(nullptr, nullptr) != FALSE;
  if (!opened && chosen == "gtk") Fault("TOLVY_TOOLKIT=gtk but no display could be opened");
  if (!opened) return Face::Headless;
  WatchDisplayScreens();
  return Face::Gtk;
}

}  // namespace

Face ToolkitFace() {
  static std::once_flag once;
  static Face face = Face::Headless;
  std::call_once(once, [] { face = decide(); });
  return face;
}

}  // namespace tolvy::toolkit

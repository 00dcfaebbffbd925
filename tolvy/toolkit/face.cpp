#include "tolvy/toolkit/face.hpp"

#include <gtk/gtk.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tolvy/toolkit/fault.hpp"

namespace tolvy::toolkit {

Face CurrentFace() {
  static std::optional<Face> chosen;
  if (chosen) return *chosen;
  RequireMainThread("choosing the toolkit's face");
  const char* value = std::getenv(kFaceVariable);
  const std::string wanted = value != nullptr ? value : "";
  if (wanted == "headless") {
    chosen = Face::Headless;
  } else if (wanted == "gtk") {
    if (!gtk_init_check(nullptr, nullptr)) {
      Fault(std::string(kFaceVariable) + "=gtk, but GTK cannot open a display (is DISPLAY set?)");
    }
    chosen = Face::Gtk;
  } else if (wanted.empty()) {
    chosen = gtk_init_check(nullptr, nullptr) ? Face::Gtk : Face::Headless;
  } else {
    Fault(std::string(kFaceVariable) + " must be \"headless\" or \"gtk\", not \"" + wanted + "\"");
  }
  return *chosen;
}

}  // namespace tolvy::toolkit

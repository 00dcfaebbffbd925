// Colours as the system hands them out: components in 0..1 in a colour space. A colour in a space with no
// sRGB equivalent (a pattern, a catalogue colour) cannot be converted, and conversion says so.
#pragma once

#include <optional>

namespace tolvy::toolkit {

struct Color {
  double Red = 0;
  double Green = 0;
  double Blue = 0;
  double Alpha = 1;
  // Whether the colour can be expressed in sRGB.
  bool Convertible = true;

  // The colour in the sRGB space; none when it cannot be converted.
  std::optional<Color> UsingSRGB() const;

  // The user's control accent colour (10.14 and later).
  static Color ControlAccentColor();
  static Color SystemBlueColor();
  // Sets the accent colour (the system settings; the Driver).
  static void SetControlAccentColor(Color c);
};

}  // namespace tolvy::toolkit

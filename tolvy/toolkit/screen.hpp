// The displays attached to the machine, in the system's order: the first one carries the menu bar and its
// bottom-left corner is the origin of the global coordinates (y grows upwards). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tolvy::toolkit {

// Points with a bottom-left origin.
struct NSPoint {
  double X = 0;
  double Y = 0;
};
struct NSSize {
  double Width = 0;
  double Height = 0;
};
struct NSRect {
  double X = 0;
  double Y = 0;
  double Width = 0;
  double Height = 0;

  bool Contains(NSPoint p) const { return p.X >= X && p.X < X + Width && p.Y >= Y && p.Y < Y + Height; }
  // Area of the overlap with other; 0 when they do not overlap.
  double OverlapArea(const NSRect& other) const;
};

class Screen {
 public:
  struct Description {
    uint32_t DisplayNumber = 0;
    std::string LocalizedName;
    NSRect Frame;
    NSRect VisibleFrame;  // empty: the whole frame
    // Pixels.
    NSSize DeviceSize;
    double BackingScaleFactor = 1;
    // Degrees.
    double Rotation = 0;
  };

  explicit Screen(Description d) : d_(std::move(d)) {}

  uint32_t DisplayNumber() const { return d_.DisplayNumber; }
  // Present on the system from 10.15 on; callers check the system version first.
  const std::string& LocalizedName() const { return d_.LocalizedName; }
  NSRect Frame() const { return d_.Frame; }
  NSRect VisibleFrame() const { return d_.VisibleFrame; }
  NSSize DeviceSize() const { return d_.DeviceSize; }
  double BackingScaleFactor() const { return d_.BackingScaleFactor; }

  // Every screen, in order; never empty while the machine has a display.
  static std::vector<std::shared_ptr<Screen>> Screens();
  // The screen of the key window, else the first one; null without screens.
  static std::shared_ptr<Screen> MainScreen();
  // Replaces the displays (the Driver); the application learns of it by its screen-parameters notification.
  static void SetScreens(std::vector<Description> screens);

 private:
  friend double DisplayRotation(uint32_t displayNumber);
  Description d_;
};

// The rotation of the display with this number in degrees, 0 for an unknown display.
double DisplayRotation(uint32_t displayNumber);

}  // namespace tolvy::toolkit

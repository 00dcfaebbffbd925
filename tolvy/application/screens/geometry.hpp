// Integer geometry in points with a top-left origin (y grows downwards), shared by windows and screens.
#pragma once

namespace tolvy::application {

struct Point {
  int X = 0;
  int Y = 0;
};

struct Size {
  int Width = 0;
  int Height = 0;
};

struct Rect {
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
};

// Border sizes of a window frame.
struct LRTB {
  int Left = 0;
  int Right = 0;
  int Top = 0;
  int Bottom = 0;
};

}  // namespace tolvy::application

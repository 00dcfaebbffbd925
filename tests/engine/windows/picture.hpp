// What a window shows on the X server, read back as the display has it (not as the program drew it).
#pragma once

#include <gdk/gdk.h>

#include <cstdint>
#include <vector>

namespace tolvy::tests {

class Picture {
 public:
  // The whole of the window as it is now; Taken() is false without a window. On the main thread.
  explicit Picture(GdkWindow* window);
  // The part of the window in area (the window's coordinates).
  Picture(GdkWindow* window, const GdkRectangle& area);
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  bool Taken() const { return pixbuf_ != nullptr; }
  int Width() const;
  int Height() const;
  // 0xRRGGBB.
  uint32_t At(int x, int y) const;
  // The colours along the four edges and through the middle both ways, each once, in the order met.
  std::vector<uint32_t> Colours() const;

 private:
  GdkPixbuf* pixbuf_ = nullptr;
};

// A PNG file of the pixbuf's picture, made by the display's own image library.
std::vector<uint8_t> PngOf(GdkPixbuf* pixbuf);

}  // namespace tolvy::tests

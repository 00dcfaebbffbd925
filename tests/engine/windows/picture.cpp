/*
 * Copies a window's pixels from the X server into a pixbuf that the Picture owns and releases when
 * destroyed, then answers pixel and colour queries on it. Colours samples six lines (the four
 * edges and both middles) rather than every pixel, and PngOf encodes any pixbuf to PNG bytes.
 */
#include "tests/engine/windows/picture.hpp"

#include <algorithm>

namespace tolvy::tests {

Picture::Picture(GdkWindow* window)
    : Picture(window, {0, 0, window != nullptr ? gdk_window_get_width(window) : 0,
                       window != nullptr ? gdk_window_get_height(window) : 0}) {}

Picture::Picture(GdkWindow* window, const GdkRectangle& area) {
  // With no window or an empty area pixbuf_ stays null, so Taken() is false and Width, Height and
  // At must not be called.
  if (window == nullptr || area.width <= 0 || area.height <= 0) return;
  pixbuf_ = gdk_pixbuf_get_from_window(window, area.x, area.y, area.width, area.height);
}

Picture::~Picture() {
  if (pixbuf_ != nullptr) g_object_unref(pixbuf_);
}

int Picture::Width() const { return gdk_pixbuf_get_width(pixbuf_); }
int Picture::Height() const { return gdk_pixbuf_get_height(pixbuf_); }

uint32_t Picture::At(int x, int y) const {
  const guchar* p =
      gdk_pixbuf_get_pixels(pixbuf_) + y * gdk_pixbuf_get_rowstride(pixbuf_) + x * gdk_pixbuf_get_n_channels(pixbuf_);
  // Only the first three channels are read, so bytes 0x33, 0x66, 0x99 give 0x336699 and any alpha
  // is ignored.
  return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

std::vector<uint32_t> Picture::Colours() const {
  std::vector<uint32_t> seen;
  const auto add = [&](int x, int y) {
    const uint32_t c = At(x, y);
    // A linear search keeps each colour once, in the order it was first met.
    if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
  };
  for (int x = 0; x < Width(); ++x) {
    add(x, 0);
    add(x, Height() / 2);
    add(x, Height() - 1);
  }
  for (int y = 0; y < Height(); ++y) {
    add(0, y);
    add(Width() / 2, y);
    add(Width() - 1, y);
  }
  return seen;
}

std::vector<uint8_t> PngOf(GdkPixbuf* pixbuf) {
  gchar* data = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &data, &size, "png", nullptr, nullptr);
  std::vector<uint8_t> bytes(data, data + size);
  g_free(data);
  return bytes;
}

}  // namespace tolvy::tests

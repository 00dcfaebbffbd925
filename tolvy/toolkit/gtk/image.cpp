/*
 * Decodes an image's file bytes into a GDK picture through a pixbuf loader, then shrinks it when a
 * size is given and the picture is larger.
 */
#include "tolvy/toolkit/gtk/image.hpp"

#include <algorithm>
#include <cmath>

namespace tolvy::toolkit {

GdkPixbuf* PixbufOf(const Image& image, int size) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  const std::vector<uint8_t>& bytes = image.Data();
  const bool read = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr) != FALSE;
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr) != FALSE;
  GdkPixbuf* pixbuf = read && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // The loader owns its pixbuf, so this extra reference keeps it alive once the loader is
  // released.
  if (pixbuf != nullptr) g_object_ref(pixbuf);
  g_object_unref(loader);
  if (pixbuf == nullptr || size <= 0) return pixbuf;
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  if (width <= size && height <= size) return pixbuf;
  // The longer side sets the scale: 400x200 into 100 gives 0.25, so 100x50, each side kept at
  // least 1.
  const double scale = static_cast<double>(size) / std::max(width, height);
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(pixbuf, std::max(1, static_cast<int>(std::lround(width * scale))),
                                              std::max(1, static_cast<int>(std::lround(height * scale))),
                                              GDK_INTERP_BILINEAR);
  g_object_unref(pixbuf);
  return scaled;
}

}  // namespace tolvy::toolkit

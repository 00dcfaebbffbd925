// Pictures of the model's images on the GTK face.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "tolvy/toolkit/image.hpp"

namespace tolvy::toolkit {

// The picture in the image's file bytes, a new reference; null when GDK cannot read them. A size above 0
// scales the picture to fit a square of that many pixels, keeping its proportions.
GdkPixbuf* PixbufOf(const Image& image, int size = 0);

}  // namespace tolvy::toolkit

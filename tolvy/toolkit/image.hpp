// An image made from the bytes of an image file. The system recognises a file by its signature; bytes of
// no known format give no image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvy::toolkit {

class Image {
 public:
  // PNG, JPEG, GIF, TIFF or ICNS bytes make an image; anything else none.
  static std::optional<Image> FromData(std::vector<uint8_t> bytes);

  // "png", "jpeg", "gif", "tiff" or "icns".
  const std::string& Format() const { return format_; }
  const std::vector<uint8_t>& Data() const { return bytes_; }

 private:
  Image(std::string format, std::vector<uint8_t> bytes) : format_(std::move(format)), bytes_(std::move(bytes)) {}
  std::string format_;
  std::vector<uint8_t> bytes_;
};

}  // namespace tolvy::toolkit

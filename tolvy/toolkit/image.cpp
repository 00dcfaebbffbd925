/*
 * Recognises image bytes by comparing their start with a fixed table of signatures, tagging the
 * Image with the format of the first match.
 */
#include "tolvy/toolkit/image.hpp"

#include <array>
#include <string_view>

namespace tolvy::toolkit {
namespace {

struct signature {
  std::string_view format;
  std::string_view magic;
};

// Rows are tried in order. The tiff signatures contain a zero byte, so they are given explicit
// lengths.
constexpr std::array<signature, 7> kSignatures{{
    {"png", std::string_view("\x89PNG\r\n\x1a\n", 8)},
    {"jpeg", "\xff\xd8\xff"},
    {"gif", "GIF87a"},
    {"gif", "GIF89a"},
    {"tiff", std::string_view("II*\0", 4)},
    {"tiff", std::string_view("MM\0*", 4)},
    {"icns", "icns"},
}};

// Shorter input fails, so empty bytes match nothing.
bool startsWith(const std::vector<uint8_t>& bytes, std::string_view magic) {
  if (bytes.size() < magic.size()) return false;
  for (size_t i = 0; i < magic.size(); ++i) {
    if (bytes[i] != static_cast<uint8_t>(magic[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<Image> Image::FromData(std::vector<uint8_t> bytes) {
  for (const auto& s : kSignatures) {
    if (startsWith(bytes, s.magic)) return Image(std::string(s.format), std::move(bytes));
  }
  return std::nullopt;
}

}  // namespace tolvy::toolkit

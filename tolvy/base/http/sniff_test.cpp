/*
 * Checks DetectContentType against the leading bytes of real files of each format. It also checks
 * the 512-byte limit, and that SniffContentTypeIfAbsent fills in a type only when the header has
 * neither Content-Type nor Transfer-Encoding.
 */
#include "tolvy/base/http/sniff.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tolvy::base::http {
namespace {

// Keeps embedded zero bytes by sizing from the array instead of stopping at the first NUL.
template <size_t N>
std::string bytes(const char (&s)[N]) {
  return std::string(s, N - 1);
}

// Leading bytes of real files of each format.
TEST(SniffTest, DetectsRealFileHeaders) {
  // Each input is sniffed on its own, so the order of this table does not matter. "<htmlx>" fails
  // as HTML because 'x' is neither a space nor '>', and falls to text. An input that matches no
  // signature and holds a non-text byte, like the last one, must come out as
  // "application/octet-stream".
  const std::pair<std::string, std::string_view> cases[] = {
      {"", "text/plain; charset=utf-8"},
      {"Hello, world!\n", "text/plain; charset=utf-8"},
      {"{\"object\":1,\"method\":2}", "text/plain; charset=utf-8"},
      {"export function f() { return 1; }\n", "text/plain; charset=utf-8"},
      {"<!DOCTYPE html>\n<html lang=\"en\">", "text/html; charset=utf-8"},
      {"\n\t <HtMl><body>", "text/html; charset=utf-8"},
      {"<p>paragraph</p>", "text/html; charset=utf-8"},
      {"<!-- built -->\n<div>", "text/html; charset=utf-8"},
      {"<br/>", "text/plain; charset=utf-8"},     // a tag name must end with a space or '>'
      {"<htmlx>", "text/plain; charset=utf-8"},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg", "text/xml; charset=utf-8"},
      {"\r\n  <?xml version=\"1.0\"?>", "text/xml; charset=utf-8"},
      {bytes("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"), "application/pdf"},
      {" %PDF-1.7", "text/plain; charset=utf-8"},  // binary signatures are not found after whitespace
      {"%!PS-Adobe-3.0 EPSF-3.0\n", "application/postscript"},
      {bytes("\xFE\xFF\x00h\x00i"), "text/plain; charset=utf-16be"},
      {bytes("\xFF\xFEh\x00i\x00"), "text/plain; charset=utf-16le"},
      {bytes("\xEF\xBB\xBFhello"), "text/plain; charset=utf-8"},
      {bytes("\x00\x00\x01\x00\x01\x00\x10\x10\x00\x00"), "image/x-icon"},
      {bytes("\x00\x00\x02\x00\x01\x00\x20\x20"), "image/x-icon"},
      {bytes("BM6\x0c\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00"), "image/bmp"},
      {bytes("GIF87a\x01\x00\x01\x00"), "image/gif"},
      {bytes("GIF89a\x01\x00\x01\x00\x80\x00\x00"), "image/gif"},
      {bytes("RIFF\x24\x10\x00\x00WEBPVP8 \x18\x10\x00\x00"), "image/webp"},
      {bytes("RIFF\x24\x10\x00\x00WEBPVP8L"), "image/webp"},
      {bytes("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\x00\x00\x00\x10"), "image/png"},
      {bytes("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01"), "image/jpeg"},
      {bytes("\xFF\xD8\xFF\xE1\x1c\x45" "Exif\x00\x00"), "image/jpeg"},
      {bytes(".snd\x00\x00\x00\x18\x00\x00\x00\x00"), "audio/basic"},
      {bytes("FORM\x00\x00\x00\x2e" "AIFFCOMM"), "audio/aiff"},
      {bytes("ID3\x04\x00\x00\x00\x00\x00\x23TSSE"), "audio/mpeg"},
      {bytes("OggS\x00\x02\x00\x00\x00\x00"), "application/ogg"},
      {bytes("MThd\x00\x00\x00\x06\x00\x01\x00\x02"), "audio/midi"},
      {bytes("RIFF\x00\x10\x00\x00" "AVI LIST"), "video/avi"},
      {bytes("RIFF\x24\x08\x00\x00WAVEfmt \x10\x00"), "audio/wave"},
      {bytes("\x00\x00\x00\x18" "ftypmp42\x00\x00\x00\x00mp42isom"), "video/mp4"},
      {bytes("\x00\x00\x00\x20" "ftypisom\x00\x00\x02\x00isomiso2avc1mp41"), "video/mp4"},
      // "mp4" in the minor-version slot is not a brand.
      {bytes("\x00\x00\x00\x14" "ftypqt  mp41qt  "), "application/octet-stream"},
      {bytes("\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01"), "video/webm"},
      {bytes("\x01\x02\x00\x00\x01\x00\x00\x00\x02\x00\x02\x00\x04\x00\x00\x00\x02\x0b\x06\x06\x03\x05\x04\x04\x02\x04\x01\x00\x90\x01\x00\x00\x00\x00LP\x00\x00"), "application/vnd.ms-fontobject"},
      {bytes("\x00\x01\x00\x00\x00\x0e\x00\x80\x00\x03"), "font/ttf"},
      {bytes("OTTO\x00\x0b\x00\x80"), "font/otf"},
      {bytes("ttcf\x00\x01\x00\x00"), "font/collection"},
      {bytes("wOFF\x00\x01\x00\x00"), "font/woff"},
      {bytes("wOF2\x00\x01\x00\x00"), "font/woff2"},
      {bytes("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03"), "application/x-gzip"},
      {bytes("PK\x03\x04\x14\x00\x00\x00\x08\x00"), "application/zip"},
      {bytes("Rar!\x1A\x07\x00\xCF\x90"), "application/x-rar-compressed"},
      {bytes("Rar!\x1A\x07\x01\x00\x33\x92"), "application/x-rar-compressed"},
      {bytes("\x00" "asm\x01\x00\x00\x00\x01\x07"), "application/wasm"},
      {bytes("\x7F" "ELF\x02\x01\x01\x00"), "application/octet-stream"},
  };
  for (const auto& [data, want] : cases) {
    // PrintToString escapes binary input so failure messages stay readable.
    EXPECT_EQ(DetectContentType(data), want) << testing::PrintToString(data);
  }
}

TEST(SniffTest, LooksAtTheFirst512BytesOnly) {
  // Worked case: 512 'a' bytes plus a NUL put the NUL at index 512, outside the window, so the
  // result is text. With 511 'a' bytes the NUL lands at index 511, inside the window, and the text
  // test fails.
  std::string text(kSniffLen, 'a');
  EXPECT_EQ(DetectContentType(text + '\x00'), "text/plain; charset=utf-8");
  EXPECT_EQ(DetectContentType(text.substr(1) + '\x00'), "application/octet-stream");
  // A truncated signature is not a match.
  EXPECT_EQ(DetectContentType("<html"), "text/plain; charset=utf-8");
}

TEST(SniffTest, SniffContentTypeIfAbsentHonoursExplicitSettings) {
  Header h;
  EXPECT_TRUE(SniffContentTypeIfAbsent(h, "<html><body>"));
  EXPECT_EQ(h.Get("Content-Type"), "text/html; charset=utf-8");
  // Returns false because the first call already set Content-Type, and the old value stays.
  EXPECT_FALSE(SniffContentTypeIfAbsent(h, "plain"));
  EXPECT_EQ(h.Get("Content-Type"), "text/html; charset=utf-8");

  Header suppressed;
  // An empty value list still counts as present, so nothing is sniffed.
  suppressed.SetValues("Content-Type", {});
  EXPECT_FALSE(SniffContentTypeIfAbsent(suppressed, "<html>"));
  Header chunked{{"Transfer-Encoding", "chunked"}};
  EXPECT_FALSE(SniffContentTypeIfAbsent(chunked, "<html>"));
  // With Transfer-Encoding set, the header is left untouched.
  EXPECT_FALSE(chunked.Has("Content-Type"));
}

}  // namespace
}  // namespace tolvy::base::http

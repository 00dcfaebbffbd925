/*
 * Checks that a known extension beats the content, that other names are sniffed once and keep that
 * type, and that ServeFile writes a complete 200 reply. The sniff cache is process-wide, so each
 * test uses file names the others do not.
 */
#include "tolvy/internal/assetserver/mime.hpp"

#include <gtest/gtest.h>

#include "tolvy/base/http/recorder.hpp"
#include "tolvy/internal/assetserver/assetserver.hpp"

namespace tolvy::internal::assetserver {
namespace {

const std::string_view kPNG = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";

TEST(MimeTest, TheExtensionDecidesWhenTheTableKnowsIt) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"index.htm", "text/html; charset=utf-8"},
      {"dist/app.mjs", "text/javascript; charset=utf-8"},
      {"types.d.ts", "application/x-typescript; charset=utf-8"},
      {"app.js.map", "application/json"},
      {"config.toml", "text/toml; charset=utf-8"},
      {"fonts/x.woff2", "font/woff2"},
      {"x.eot", "application/vnd.ms-fontobject"},
      {"clip.ogv", "video/ogg"},
      {"clip.mkv", "video/x-matroska"},
      {"notes.md", "text/markdown; charset=utf-8"},
      {"a.tar", "application/x-tar"},
      {"mod.wasm", "application/wasm"},
  };
  for (const auto& [name, type] : cases) {
    // The content says otherwise; the table wins.
    EXPECT_EQ(GetMimetype(name, kPNG), type) << name;
  }
  // The lookup is exact and case-sensitive, and an empty extension finds nothing.
  EXPECT_EQ(mimeTypeByExt(".JS"), "");
  EXPECT_EQ(mimeTypeByExt(""), "");
}

TEST(MimeTest, OtherNamesAreSniffedOnceAndKeepTheirFirstType) {
  // The table is case-sensitive: ".JS" is sniffed.
  EXPECT_EQ(GetMimetype("legacy/APP.JS", "var x = 1;"), "text/plain; charset=utf-8");
  // The same name with PNG content still gets its first, cached type.
  EXPECT_EQ(GetMimetype("legacy/APP.JS", kPNG), "text/plain; charset=utf-8");
  EXPECT_EQ(GetMimetype("legacy/app.JS", kPNG), "image/png");  // a different name is judged afresh

  EXPECT_EQ(GetMimetype("LICENSE", "<!DOCTYPE html>"), "text/html; charset=utf-8");
  EXPECT_EQ(GetMimetype("blob.bin", std::string_view("\0\1\2\3", 4)), "application/octet-stream");
  // Whatever the dot in "v1.2" yields as an extension, no table row matches it, so the content is
  // sniffed.
  EXPECT_EQ(GetMimetype("v1.2/readme", "plain words"), "text/plain; charset=utf-8");
}

TEST(MimeTest, ServeFileWritesACompleteReply) {
  base::http::ResponseRecorder rec;
  // A falsy error means the reply was written; the type comes from the ".png" row and the length
  // from the data.
  ASSERT_FALSE(ServeFile(rec, "logo.png", kPNG));
  EXPECT_EQ(rec.Code(), 200);
  EXPECT_EQ(rec.SentHeader().Get("Content-Type"), "image/png");
  EXPECT_EQ(rec.SentHeader().Get("Content-Length"), std::to_string(kPNG.size()));
  EXPECT_EQ(rec.Body(), kPNG);

  // A Content-Type the caller set beforehand is kept, not replaced.
  base::http::ResponseRecorder typed;
  typed.Header().Set("Content-Type", "text/x-custom");
  ASSERT_FALSE(ServeFile(typed, "logo.png", kPNG));
  EXPECT_EQ(typed.SentHeader().Get("Content-Type"), "text/x-custom");
}

}  // namespace
}  // namespace tolvy::internal::assetserver

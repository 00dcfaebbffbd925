/*
 * Resolves a served file's MIME type in three steps: a compile-time extension table searched by
 * binary search, then a process-wide cache of earlier sniffs keyed by the exact file name, then
 * sniffing the content. The cache is shared by all threads behind a reader/writer lock, and once a
 * name is stored its type is fixed.
 */
#include "tolvy/internal/assetserver/mime.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

#include "tolvy/base/http/sniff.hpp"
#include "tolvy/base/path.hpp"

namespace tolvy::internal::assetserver {
namespace {

using Entry = std::pair<std::string_view, std::string_view>;

// Sorted by extension, for a binary search.
constexpr auto kMimeTypesByExt = [] {
  // The size must equal the number of rows. With fewer rows the array fills the rest with empty
  // pairs, which the static_assert below rejects; with more, it does not compile.
  std::array<Entry, 51> table{{
      {".htm", "text/html; charset=utf-8"},
      {".html", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".jsx", "text/javascript; charset=utf-8"},
      {".ts", "application/x-typescript; charset=utf-8"},
      {".tsx", "application/x-typescript; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".xml", "text/xml; charset=utf-8"},
      {".yaml", "text/yaml; charset=utf-8"},
      {".yml", "text/yaml; charset=utf-8"},
      {".toml", "text/toml; charset=utf-8"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".avif", "image/avif"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".bmp", "image/bmp"},
      {".tiff", "image/tiff"},
      {".tif", "image/tiff"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".eot", "application/vnd.ms-fontobject"},
      {".mp3", "audio/mpeg"},
      {".wav", "audio/wav"},
      {".ogg", "audio/ogg"},
      {".m4a", "audio/mp4"},
      {".aac", "audio/aac"},
      {".flac", "audio/flac"},
      {".opus", "audio/opus"},
      {".mp4", "video/mp4"},
      {".m4v", "video/mp4"},
      {".webm", "video/webm"},
      {".ogv", "video/ogg"},
      {".mov", "video/quicktime"},
      {".avi", "video/x-msvideo"},
      {".mkv", "video/x-matroska"},
      {".pdf", "application/pdf"},
      {".txt", "text/plain; charset=utf-8"},
      {".md", "text/markdown; charset=utf-8"},
      {".zip", "application/zip"},
      {".gz", "application/gzip"},
      {".tar", "application/x-tar"},
      {".wasm", "application/wasm"},
  }};
  // The sort is constexpr and orders rows by extension, so the order written above does not matter
  // to the lookup.
  std::sort(table.begin(), table.end());
  return table;
}();
static_assert(std::none_of(kMimeTypesByExt.begin(), kMimeTypesByExt.end(),
                           [](const Entry& e) { return e.first.empty(); }),
              "every row of the table is filled");

// Sniffed types by file name. Entries are never removed: the first sniff of a name decides its type.
class mimeCache {
 public:
  // Returns "" for an unknown name. That is safe as a miss marker because no stored type is empty.
  std::string Get(std::string_view name) const {
    std::shared_lock lock(mu_);
    auto it = types_.find(std::string(name));
    return it == types_.end() ? std::string() : it->second;
  }
  // Stores type unless another request stored one first; returns the type that holds.
  std::string Store(std::string_view name, std::string type) {
    std::unique_lock lock(mu_);
    // try_emplace leaves an existing entry in place, so when two requests race, both return the
    // first type stored.
    return types_.try_emplace(std::string(name), std::move(type)).first->second;
  }

 private:
  mutable std::shared_mutex mu_;
  std::unordered_map<std::string, std::string> types_;
};

// The cache is allocated once and never destroyed, so calls made during static teardown still find
// it.
mimeCache& cache() {
  static auto* c = new mimeCache();
  return *c;
}

}  // namespace

// Binary search on the extension with an exact match required. ".JS" sorts before ".aac", lands on
// a row that differs, and returns "". An empty extension never matches, because no row is empty.
std::string_view mimeTypeByExt(std::string_view ext) {
  auto it = std::lower_bound(kMimeTypesByExt.begin(), kMimeTypesByExt.end(), ext,
                             [](const Entry& e, std::string_view key) { return e.first < key; });
  return it != kMimeTypesByExt.end() && it->first == ext ? it->second : std::string_view();
}

std::string GetMimetype(std::string_view filename, std::string_view data) {
  if (std::string_view byExt = mimeTypeByExt(base::PathExt(filename)); !byExt.empty()) {
    return std::string(byExt);
  }
  // The cache is checked before sniffing, so a name keeps the type of its first content even if
  // later content differs.
  if (std::string cached = cache().Get(filename); !cached.empty()) return cached;
  std::string sniffed(base::http::DetectContentType(data));
  // When the sniffer names nothing, the generic binary type is used, which keeps stored types
  // non-empty.
  if (sniffed.empty()) sniffed = "application/octet-stream";
  return cache().Store(filename, std::move(sniffed));
}

}  // namespace tolvy::internal::assetserver

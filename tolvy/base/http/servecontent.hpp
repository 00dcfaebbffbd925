// Serving a whole resource with the standard HTTP/1.1 semantics: conditional requests (RFC 7232), byte
// ranges (RFC 7233; one range as 206 with Content-Range, several as multipart/byteranges), HEAD.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "tolvy/base/http/handler.hpp"
#include "tolvy/base/result.hpp"

namespace tolvy::base::http {

// Content that can be read from any offset: files and other streams that know their size.
class ReadSeeker {
 public:
  enum class Whence { kStart, kCurrent, kEnd };
  virtual ~ReadSeeker() = default;
  // As Body::Read: at least one byte for n > 0, or 0 at the end.
  virtual Result<size_t> Read(char* buf, size_t n) = 0;
  // Moves the read position; returns the new offset from the start.
  virtual Result<int64_t> Seek(int64_t offset, Whence whence) = 0;
};

// Replies to r with content named name, last modified at modtime (the epoch, i.e. a default time_point,
// means unknown: no Last-Modified and no date conditions).
//
// - "Last-Modified" is set from modtime; an "Etag" set by the caller takes part in If-Match, If-None-Match
//   and If-Range. Failed preconditions answer 412, unchanged resources 304.
// - "Content-Type" is left as the caller set it (an empty value list suppresses it); when absent it comes
//   from the extension of name in a small built-in table (.html .css .js .mjs .json .wasm .svg .png .jpg
//   .jpeg .gif .webp .avif .pdf .xml), else from sniffing the first 512 bytes.
// - A Range header gives 206 with "Content-Range" (several ranges: multipart/byteranges with a random
//   boundary); a range that does not overlap the content gives 416 with "Content-Range: bytes */size"; a
//   malformed one 416; ranges adding up to more than the content are ignored (200).
// - "Accept-Ranges: bytes" and "Content-Length" are always set ("Content-Length" is left out of a 200
//   when the caller set "Content-Encoding"); HEAD gets the headers without the body.
void ServeContent(ResponseWriter& w, Request& r, std::string_view name,
                  std::chrono::system_clock::time_point modtime, ReadSeeker& content);
// The same over bytes in memory; ranges are written straight from data without copying.
void ServeContent(ResponseWriter& w, Request& r, std::string_view name,
                  std::chrono::system_clock::time_point modtime, std::string_view data);

}  // namespace tolvy::base::http

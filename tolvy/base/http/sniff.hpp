// Content sniffing: the MIME type of bytes judged from their start, per the WHATWG MIME Sniffing
// standard's table of signatures.
#pragma once

#include <cstddef>
#include <string_view>

#include "tolvy/base/http/header.hpp"

namespace tolvy::base::http {

// Bytes beyond this many are never looked at.
inline constexpr size_t kSniffLen = 512;

// The type of data, e.g. "text/html; charset=utf-8" or "image/png"; "text/plain; charset=utf-8" for text
// (empty data included) and "application/octet-stream" when nothing matches. Never empty.
std::string_view DetectContentType(std::string_view data) noexcept;

// What a server does on the first write of a reply: when h has no "Content-Type" name at all (a name with
// an empty value list counts as present, meaning "do not sniff") and no "Transfer-Encoding", sets
// "Content-Type" to the sniffed type of firstBytes. Returns whether it set it.
bool SniffContentTypeIfAbsent(Header& h, std::string_view firstBytes);

}  // namespace tolvy::base::http

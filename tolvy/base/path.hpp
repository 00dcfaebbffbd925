// Slash-separated paths as file trees and URLs use them, whatever the operating system's own separator.
#pragma once

#include <string>
#include <string_view>

namespace tolvy::base {

// The shortest path naming the same thing, by lexical rules only: repeated slashes become one, "." segments
// go, ".." removes the segment before it (at the root it goes; in a relative path it stays when nothing is
// left to remove), no trailing slash. An empty result is ".".
std::string CleanPath(std::string_view path);
// The segments joined with "/" and cleaned; empty segments are skipped, and all empty gives "".
std::string JoinPath(std::string_view a, std::string_view b);
// Everything but the last segment, cleaned ("a/b" -> "a", "a" -> ".", "/a" -> "/").
std::string PathDir(std::string_view path);
// The last segment after trailing slashes are removed; "" gives "." and only slashes give "/".
std::string_view PathBase(std::string_view path);
// The last segment's suffix from its last ".", or "" when it has none ("a.b/c" -> "", "x.tar.gz" -> ".gz").
std::string_view PathExt(std::string_view path);

}  // namespace tolvy::base

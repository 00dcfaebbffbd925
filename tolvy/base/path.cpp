/*
 * Lexical helpers over slash-separated strings: CleanPath splits on '/', drops empty and "."
 * segments and resolves ".." against a stack of kept segments, while JoinPath and PathDir build a
 * string and pass it to CleanPath, so their results follow its rules. PathBase and PathExt only
 * scan from the end and return views into the argument, which live only as long as the caller's
 * buffer.
 */
#include "tolvy/base/path.hpp"

#include <vector>

namespace tolvy::base {

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  std::vector<std::string_view> parts;
  size_t pos = 0;
  // The bound is <= so the segment after the last slash is visited too; for "a/" the final pass
  // reads an empty part at the end and skips it.
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view part = path.substr(pos, slash - pos);
    pos = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." kept earlier is never popped, so "a/../.." gives ".."; at the root there is nothing
      // above, so "/../x" gives "/x".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

std::string JoinPath(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) return "";
  if (a.empty()) return CleanPath(b);
  if (b.empty()) return CleanPath(a);
  std::string joined(a);
  joined += '/';
  joined += b;
  return CleanPath(joined);
}

std::string PathDir(std::string_view path) {
  const size_t slash = path.rfind('/');
  // Keeping the slash lets "/a" give "/" instead of "", and a name with no slash gives "", which
  // cleans to ".".
  return CleanPath(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1));
}

std::string_view PathBase(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return path;
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view PathExt(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (path[i - 1] == '/') break;
    if (path[i - 1] == '.') return path.substr(i - 1);
  }
  return {};
}

}  // namespace tolvy::base

/*
 * Defines the shared sentinel errors, the path rule and PathError's text. Each sentinel is created
 * once and never freed, so every tree hands out the same handle and Is can match it by identity.
 */
#include "tolvy/base/fs.hpp"

namespace tolvy::base {

const Error& ErrNotExist() {
  static const Error* const err = new Error(NewError("file does not exist"));
  return *err;
}

const Error& ErrInvalid() {
  static const Error* const err = new Error(NewError("invalid argument"));
  return *err;
}

bool ValidPath(std::string_view name) {
  // "." is allowed only as the whole name; "./a" fails on the segment check.
  if (name == ".") return true;
  if (name.find('\0') != std::string_view::npos) return false;
  while (true) {
    const size_t slash = name.find('/');
    const std::string_view segment = name.substr(0, slash);
    // An empty segment covers "", a leading or trailing "/", and "//".
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (slash == std::string_view::npos) return true;
    name.remove_prefix(slash + 1);
  }
}

std::string PathError::Message() const { return op + " " + path + ": " + err.Message(); }

Error MakePathError(std::string op, std::string_view path, Error err) {
  return MakeError<PathError>(std::move(op), std::string(path), std::move(err));
}

}  // namespace tolvy::base

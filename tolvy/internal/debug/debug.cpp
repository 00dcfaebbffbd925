#include "tolvy/internal/debug/debug.hpp"

#include <sys/stat.h>

#include "tolvy/base/path.hpp"

namespace tolvy::internal::debug {
namespace {

// A file name the compiler was given relative to the build folder (as a compiler cache hands them over)
// is taken from there.
std::string absoluteSource(std::string_view file) {
  if (file.starts_with('/')) return std::string(file);
  return base::JoinPath(TOLVY_BUILD_DIR, file);
}

}  // namespace

std::string RelativePath(std::string_view relativePath, std::initializer_list<std::string_view> more,
                         const char* callerFile) {
  std::string out = base::JoinPath(base::PathDir(absoluteSource(callerFile)), relativePath);
  for (std::string_view part : more) out = base::JoinPath(out, part);
  return out;
}

const std::string& LocalModulePath() {
  static const std::string* path = [] {
    // This file sits at tolvy/internal/debug in the source tree.
    std::string root = RelativePath("..", {"..", ".."});
    struct stat st {};
    if (::stat(base::JoinPath(root, ".git").c_str(), &st) != 0) root.clear();
    return new std::string(std::move(root));
  }();
  return *path;
}

}  // namespace tolvy::internal::debug

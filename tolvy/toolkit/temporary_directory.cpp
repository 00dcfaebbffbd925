#include "tolvy/toolkit/temporary_directory.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tolvy/base/sprintf.hpp"

namespace tolvy::toolkit {
namespace {

// Makes dir (0700) unless it exists, then checks that it is a private directory of this user.
base::Error privateDirectory(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return base::Errorf("mkdir %s: %s", dir, std::strerror(errno));
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return base::Errorf("stat %s: %s", dir, std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return base::Errorf("%s is not a directory", dir);
  if (st.st_uid != ::geteuid()) return base::Errorf("%s belongs to another user", dir);
  if ((st.st_mode & 0077) != 0) return base::Errorf("%s is open to other users", dir);
  return nullptr;
}

std::string withSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

base::Result<std::string> TemporaryDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string root = base != nullptr && *base == '/' ? base : "/tmp";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  const std::string dir = base::Sprintf("%s/tolvy-%d", root, static_cast<int>(::geteuid()));
  if (base::Error err = privateDirectory(dir)) return base::Errorf("temporary directory: %w", err);
  return withSlash(dir);
}

base::Result<std::string> StateDirectory(std::string_view sub) {
  std::string dir;
  if (const char* state = std::getenv("TOLVY_TOOLKIT_STATE"); state != nullptr && *state == '/') {
    dir = withSlash(state);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
      return base::Errorf("toolkit state: mkdir %s: %s", dir, std::strerror(errno));
    }
  } else {
    base::Result<std::string> tmp = TemporaryDirectory();
    if (!tmp) return tmp.Err();
    dir = *tmp + "toolkit/";
    if (base::Error err = privateDirectory(dir)) return base::Errorf("toolkit state: %w", err);
  }
  if (sub.empty()) return dir;
  dir += std::string(sub);
  if (base::Error err = privateDirectory(dir)) return base::Errorf("toolkit state: %w", err);
  return withSlash(dir);
}

}  // namespace tolvy::toolkit

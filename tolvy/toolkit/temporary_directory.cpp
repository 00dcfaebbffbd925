#include "tolvy/toolkit/temporary_directory.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tolvy/base/sprintf.hpp"

namespace tolvy::toolkit {
namespace {

// Whether dir is a directory (not a link) of this user that nobody else can enter; the reason when not.
base::Error checkPrivate(const std::string& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return base::Errorf("stat %s: %s", dir, std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return base::Errorf("%s is not a directory", dir);
  if (st.st_uid != ::geteuid()) return base::Errorf("%s belongs to another user", dir);
  if ((st.st_mode & 0077) != 0) return base::Errorf("%s is open to other users", dir);
  return nullptr;
}

// Makes dir (0700) unless it exists, then checks that it is a private directory of this user.
base::Error privateDirectory(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return base::Errorf("mkdir %s: %s", dir, std::strerror(errno));
  }
  return checkPrivate(dir);
}

std::string withoutSlash(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string homeDirectory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') return withoutSlash(home);
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && *found->pw_dir == '/') {
    return withoutSlash(found->pw_dir);
  }
  return "";
}

std::string withSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

base::Result<std::string> TemporaryDirectory() {
  // The session's runtime directory is private by construction; one that is not is passed over.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
    const std::string root = withoutSlash(runtime);
    if (!checkPrivate(root)) {
      const std::string dir = root + "/tolvy";
      if (base::Error err = privateDirectory(dir)) return base::Errorf("temporary directory: %w", err);
      return withSlash(dir);
    }
  }
  const std::string home = homeDirectory();
  if (home.empty()) return base::NewError("temporary directory: no home directory");
  for (const std::string& dir : {home + "/.tolvy", home + "/.tolvy/tmp"}) {
    if (base::Error err = privateDirectory(dir)) return base::Errorf("temporary directory: %w", err);
  }
  return withSlash(home + "/.tolvy/tmp");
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

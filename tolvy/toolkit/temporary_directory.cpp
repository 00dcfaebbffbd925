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

// Whether dir is a directory (not a link) of uid that nobody else can enter; the reason when not.
base::Error checkPrivate(const std::string& dir, uid_t uid) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return base::Errorf("stat %s: %s", dir, std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return base::Errorf("%s is not a directory", dir);
  if (st.st_uid != uid) return base::Errorf("%s belongs to another user", dir);
  if ((st.st_mode & 0077) != 0) return base::Errorf("%s is open to other users", dir);
  return nullptr;
}

// Makes dir (0700) unless it exists, then checks that it is a private directory of uid. unmakable is set
// when the directory is not there and cannot be made (its parent missing, read-only or not the user's).
base::Error privateDirectory(const std::string& dir, uid_t uid, bool* unmakable = nullptr) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    if (unmakable != nullptr) *unmakable = true;
    return base::Errorf("mkdir %s: %s", dir, std::strerror(errno));
  }
  return checkPrivate(dir, uid);
}

std::string withoutSlash(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string withSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

// The home directory of the user's password entry; empty without one.
std::string passwordHome(uid_t uid) {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr && found->pw_dir != nullptr &&
      *found->pw_dir == '/') {
    return withoutSlash(found->pw_dir);
  }
  return "";
}

}  // namespace

base::Result<std::string> TemporaryDirectoryIn(const TemporaryDirectoryPlaces& places) {
  const uid_t uid = places.uid;
  // The user's runtime directory exists while they have a session, for every process of theirs alike; one
  // that is not private is passed over.
  const std::string runtime = base::Sprintf("%s/%d", withoutSlash(places.runtimeRoot), uid);
  if (!checkPrivate(runtime, uid)) {
    const std::string dir = runtime + "/tolvy";
    if (base::Error err = privateDirectory(dir, uid)) return base::Errorf("temporary directory: %w", err);
    return withSlash(dir);
  }
  std::string homeProblem = "no home directory";
  if (!places.home.empty()) {
    bool unmakable = false;
    base::Error err;
    for (const std::string& dir : {places.home + "/.tolvy", places.home + "/.tolvy/tmp"}) {
      if ((err = privateDirectory(dir, uid, &unmakable))) break;
    }
    if (!err) return withSlash(places.home + "/.tolvy/tmp");
    // A folder that is there but not private is a fault to mend, not a reason to look elsewhere.
    if (!unmakable) return base::Errorf("temporary directory: %w", err);
    homeProblem = err.Message();
  }
  // A user without a home to write in (a service account): a folder of their own in the shared temporary
  // folder, which another user may have taken first; then there is none, and the error says so.
  const std::string shared = base::Sprintf("%s/tolvy-%d", withoutSlash(places.sharedRoot), uid);
  if (base::Error err = privateDirectory(shared, uid)) {
    return base::Errorf("temporary directory: no private folder for user %d (%s): %w", uid, homeProblem, err);
  }
  return withSlash(shared);
}

base::Result<std::string> TemporaryDirectory() {
  if (const char* dir = std::getenv("TOLVY_TOOLKIT_TMPDIR"); dir != nullptr && *dir == '/') {
    const std::string chosen = withoutSlash(dir);
    if (base::Error err = privateDirectory(chosen, ::geteuid())) return base::Errorf("temporary directory: %w", err);
    return withSlash(chosen);
  }
  const uid_t uid = ::geteuid();
  return TemporaryDirectoryIn({.uid = uid, .home = passwordHome(uid)});
}

base::Result<std::string> StateDirectory(std::string_view sub) {
  const uid_t uid = ::geteuid();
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
    if (base::Error err = privateDirectory(dir, uid)) return base::Errorf("toolkit state: %w", err);
  }
  if (sub.empty()) return dir;
  dir += std::string(sub);
  if (base::Error err = privateDirectory(dir, uid)) return base::Errorf("toolkit state: %w", err);
  return withSlash(dir);
}

}  // namespace tolvy::toolkit

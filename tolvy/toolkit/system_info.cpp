/*
 * Answers three sysctl names from environment variables, under a lock that SetSystemVariable also
 * takes, and parses the product version into major and minor numbers for version checks.
 */
#include "tolvy/toolkit/system_info.hpp"

#include <cstdlib>
#include <mutex>

namespace tolvy::toolkit {
namespace {

// Reads of the environment race with a change to it made on another thread; the system's variables are
// read and changed under this lock.
std::mutex& environmentLock() {
  static std::mutex lock;
  return lock;
}

std::string fromEnvironment(const char* name, std::string_view fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string(fallback);
}

}  // namespace

base::Result<std::string> Sysctl(std::string_view name) {
  std::lock_guard hold(environmentLock());
  // Checked before any name, so with the variable set even kern.ostype fails.
  if (std::getenv(kSysctlFailVariable) != nullptr) return base::NewError("sysctl: unknown oid");
  // An unset variable gives the default, while a variable set to the empty string gives "".
  if (name == "kern.osproductversion") return fromEnvironment("TOLVY_TOOLKIT_OSPRODUCTVERSION", kDefaultProductVersion);
  if (name == "kern.osversion") return fromEnvironment("TOLVY_TOOLKIT_OSVERSION", kDefaultBuildVersion);
  if (name == "kern.ostype") return std::string("Darwin");
  return base::NewError("sysctl: unknown oid");
}

void SetSystemVariable(const char* name, const char* value) {
  std::lock_guard hold(environmentLock());
  if (value != nullptr) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

// Reads leading digits only: "14.2" gives 14, and "beta" gives 0, as does any number past 100000,
// which stops the sum from overflowing.
int SystemVersion::Major() const {
  int major = 0;
  for (char c : ProductVersion) {
    if (c < '0' || c > '9') break;
    major = major * 10 + (c - '0');
    if (major > 100000) return 0;
  }
  return major;
}

// With "14.2", AtLeast(14, 3) compares minor 2 with 3 and is false, and AtLeast(13, 9) is true
// from the major number alone; "15" with no dot has minor 0.
bool SystemVersion::AtLeast(int major, int minor) const {
  const int have = Major();
  if (have != major) return have > major;
  // The minor number follows the first dot.
  const size_t dot = ProductVersion.find('.');
  int have_minor = 0;
  if (dot != std::string::npos) {
    for (size_t i = dot + 1; i < ProductVersion.size(); ++i) {
      const char c = ProductVersion[i];
      if (c < '0' || c > '9') break;
      have_minor = have_minor * 10 + (c - '0');
      if (have_minor > 100000) return false;
    }
  }
  return have_minor >= minor;
}

SystemVersion CurrentSystemVersion() {
  // A failed read leaves the field empty, so Major then gives 0.
  return {"macOS", Sysctl("kern.osproductversion").ValueOr(""), Sysctl("kern.osversion").ValueOr("")};
}

}  // namespace tolvy::toolkit

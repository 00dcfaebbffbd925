// What the system says about itself: the product version ("14.2") and build ("23C64"), read as the sysctl
// values "kern.osproductversion" and "kern.osversion" and printed by the sw_vers program. The values are
// the system's for every process: TOLVY_TOOLKIT_OSPRODUCTVERSION and TOLVY_TOOLKIT_OSVERSION, inherited by
// child processes, stand for them, with a recent release as default.
#pragma once

#include <string>
#include <string_view>

#include "tolvy/base/result.hpp"

namespace tolvy::toolkit {

inline constexpr std::string_view kDefaultProductVersion = "14.2";
inline constexpr std::string_view kDefaultBuildVersion = "23C64";

// Set (to anything) in the environment: every sysctl read fails, as on a system that refuses them.
inline constexpr const char* kSysctlFailVariable = "TOLVY_TOOLKIT_SYSCTL_FAIL";

// The value of a sysctl name; an unknown name fails with "sysctl: unknown oid".
base::Result<std::string> Sysctl(std::string_view name);

// Changes one of the variables above (unset when value is null) for this process and the processes it
// starts. The change is serialized with Sysctl's reads, which may run on any thread.
void SetSystemVariable(const char* name, const char* value);

struct SystemVersion {
  std::string ProductName;     // "macOS"
  std::string ProductVersion;  // "14.2"
  std::string BuildVersion;    // "23C64"
  // The major number of ProductVersion (14), 0 when it has none.
  int Major() const;
  // Whether the version is major.minor or later.
  bool AtLeast(int major, int minor) const;
};

SystemVersion CurrentSystemVersion();

}  // namespace tolvy::toolkit

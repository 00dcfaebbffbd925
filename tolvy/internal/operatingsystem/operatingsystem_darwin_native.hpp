// The native side of the operating-system lookup: the system's tools it runs.
#pragma once

#include <string>

namespace tolvy::internal::operatingsystem::native {

// The path of the system's sysctl.
std::string sysctlPath();

}  // namespace tolvy::internal::operatingsystem::native

/*
 * Gives the path of sysctl as the toolkit's ProgramPath resolves it, for the operating-system
 * lookup to run.
 */
#include "tolvy/internal/operatingsystem/operatingsystem_darwin_native.hpp"

#include "tolvy/toolkit/programs.hpp"

namespace tolvy::internal::operatingsystem::native {

std::string sysctlPath() { return toolkit::ProgramPath("sysctl"); }

}  // namespace tolvy::internal::operatingsystem::native

// The runtime's version as the start-up log reports it.
#pragma once

#include <string>

#include "tolvy/internal/debug/build_info.hpp"

namespace tolvy::application {

// The version text, "v<project version>-dev" for a runtime built from its own tree; for a runtime another project built
// from a source tree, "(local) => " and that tree, with its HEAD commit in parentheses when git can tell.
std::string startupRuntimeVersion(const internal::debug::BuildInfo& build, const std::string& localModulePath);

}  // namespace tolvy::application

// What the runtime was built with, as the start-up log reports it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvy::internal::debug {

// The runtime's version text: "v" and the project's version (the package's own, one version everywhere).
extern const std::string_view kVersion;
// The version text of a runtime built from its own source tree: kVersion with "-dev".
extern const std::string_view kDevVersion;

struct BuildInfo {
  std::string Compiler;
  // Build settings, key and value.
  std::vector<std::pair<std::string, std::string>> Settings;
  // The runtime's source tree when another project built the runtime from it; empty otherwise.
  std::string Replacement;
};

// The build information recorded by the build, or null when the build carries none.
const BuildInfo* ReadBuildInfo();

}  // namespace tolvy::internal::debug

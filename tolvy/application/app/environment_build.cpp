/*
 * Builds the runtime version text for the start-up log, from the release, development or
 * local-replacement form.
 */
#include "tolvy/application/app/environment_build.hpp"

#include "tolvy/internal/git/git.hpp"

namespace tolvy::application {

std::string startupRuntimeVersion(const internal::debug::BuildInfo& build, const std::string& localModulePath) {
  std::string version(localModulePath.empty() ? internal::debug::kVersion : internal::debug::kDevVersion);
  if (build.Replacement.empty()) return version;
  version = "(local) => " + build.Replacement;
  // When git cannot read the tree's HEAD, the hash is left off and only the path remains.
  if (base::Result<std::string> hash = internal::git::HeadHash(build.Replacement)) {
    version += " (" + *hash + ")";
  }
  return version;
}

}  // namespace tolvy::application

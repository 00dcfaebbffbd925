/*
 * Defines the version texts and the build record from macros supplied by the build; the literals
 * join at compile time, so a version X gives "vX" and "vX-dev".
 */
#include "tolvy/internal/debug/build_info.hpp"

namespace tolvy::internal::debug {

const std::string_view kVersion = "v" TOLVY_VERSION;
const std::string_view kDevVersion = "v" TOLVY_VERSION "-dev";

const BuildInfo* ReadBuildInfo() {
  // Built once on the first call as a function-local static, so every call returns the same
  // pointer, and this definition never returns null.
  static const BuildInfo info{
      TOLVY_BUILD_COMPILER,
      {
          {"CMAKE_BUILD_TYPE", TOLVY_BUILD_TYPE},
          {"CXXFLAGS", TOLVY_BUILD_FLAGS},
          {"SANITIZE", TOLVY_BUILD_SANITIZE},
          {"SYSTEM", TOLVY_BUILD_SYSTEM},
      },
      TOLVY_BUILD_REPLACEMENT,
  };
  return &info;
}

}  // namespace tolvy::internal::debug

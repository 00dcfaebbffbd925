#include "tolvy/internal/debug/build_info.hpp"

namespace tolvy::internal::debug {

const BuildInfo* ReadBuildInfo() {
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

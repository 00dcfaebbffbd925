// Starting the installed build through the desktop: a bundle as a new instance of itself, anything else as
// a program of its own.
#include <filesystem>

#include "tolvy/base/process.hpp"
#include "tolvy/toolkit/bundle_launch.hpp"
#include "tolvy/updater/helper.hpp"

namespace tolvy::updater {

base::Error osLauncher::launch(const std::string& path) {
  if (std::filesystem::path(path).extension() == ".app") return toolkit::LaunchBundleNewInstance(path);
  auto pid = base::process::StartDetached({.Args = {path}});
  if (!pid) return pid.Err();
  return nullptr;
}

}  // namespace tolvy::updater

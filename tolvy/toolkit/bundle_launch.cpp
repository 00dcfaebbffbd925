/*
 * Finds the executable inside an application bundle and starts it detached. The name comes from
 * CFBundleExecutable in the bundle's Info.plist, falling back to the bundle's stem when the key is
 * missing or unsafe.
 */
#include "tolvy/toolkit/bundle_launch.hpp"

#include <filesystem>

#include "tolvy/base/process.hpp"
#include "tolvy/toolkit/property_list.hpp"

namespace tolvy::toolkit {

std::string BundleExecutable(const std::string& bundle) {
  const std::filesystem::path root = std::filesystem::path(bundle).lexically_normal();
  std::filesystem::path top = root;
  // With a trailing slash, "X.app/" has an empty filename, so the parent "X.app" is used and its
  // stem gives "X".
  if (!top.has_filename()) top = top.parent_path();
  std::string name;
  if (auto info = ReadPropertyList((root / "Contents" / "Info.plist").string())) {
    name = PropertyString(*info, "CFBundleExecutable");
  }
  // A name that climbs out of Contents/MacOS is no executable of this bundle.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    name = top.stem().string();
  }
  return (root / "Contents" / "MacOS" / name).string();
}

base::Error LaunchBundleNewInstance(const std::string& bundle) {
  const std::string exe = BundleExecutable(bundle);
  // Only the executable path is passed, so the new instance receives no arguments.
  auto pid = base::process::StartDetached({.Args = {exe}});
  if (!pid) return pid.Err();
  return nullptr;
}

}  // namespace tolvy::toolkit

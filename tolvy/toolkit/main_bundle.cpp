/*
 * Finds the application bundle from the resolved location of the running executable and reads its
 * identifier from the bundle's Info.plist; a failure at either step yields an empty string.
 */
#include "tolvy/toolkit/main_bundle.hpp"

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "tolvy/toolkit/property_list.hpp"

namespace tolvy::toolkit {

std::string MainBundle::BundlePath() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) return "";
  const std::filesystem::path macos = exe.parent_path();
  const std::filesystem::path contents = macos.parent_path();
  const std::filesystem::path bundle = contents.parent_path();
  // For /A/X.app/Contents/MacOS/x the three parents are MacOS, Contents and /A/X.app, which is
  // returned.
  if (macos.filename() != "MacOS" || contents.filename() != "Contents" || bundle.extension() != ".app") return "";
  return bundle.string();
}

std::string MainBundle::BundleIdentifier() {
  const std::string bundle = BundlePath();
  if (bundle.empty()) return "";
  base::Result<PropertyList> info = ReadPropertyList(bundle + "/Contents/Info.plist");
  if (!info) return "";
  return PropertyString(*info, "CFBundleIdentifier");
}

}  // namespace tolvy::toolkit

// The main bundle: the application bundle the running executable belongs to, when it runs from
// X.app/Contents/MacOS.
#pragma once

#include <string>

namespace tolvy::toolkit {

class MainBundle {
 public:
  // The resolved path of X.app, or "" when the executable does not sit in X.app/Contents/MacOS.
  static std::string BundlePath();
  // CFBundleIdentifier of X.app/Contents/Info.plist, or "" without a bundle or without the key.
  static std::string BundleIdentifier();
};

}  // namespace tolvy::toolkit

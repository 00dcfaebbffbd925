// Starting an application bundle as a new instance, as the system's application launcher does: the
// bundle's executable runs detached from the caller, in a session of its own without standard streams.
#pragma once

#include <string>

#include "tolvy/base/error.hpp"

namespace tolvy::toolkit {

// The executable of bundle X.app: Contents/MacOS/ followed by CFBundleExecutable of Contents/Info.plist,
// or by the bundle's name without ".app" when the list or the key is missing.
std::string BundleExecutable(const std::string& bundle);

// Starts a new instance of bundle, without arguments, in the caller's environment; the error says why the
// executable could not be started (missing, not executable, not a program).
base::Error LaunchBundleNewInstance(const std::string& bundle);

}  // namespace tolvy::toolkit

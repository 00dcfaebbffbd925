/*
 * Answers the bundle identifier by asking the toolkit's main bundle.
 */
#include "tolvy/mac/bundle.hpp"
#include "tolvy/toolkit/main_bundle.hpp"

namespace tolvy::mac {

std::string GetBundleID() { return toolkit::MainBundle::BundleIdentifier(); }

}  // namespace tolvy::mac

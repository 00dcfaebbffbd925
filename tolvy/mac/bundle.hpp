// The running application's bundle.
#pragma once

#include <string>

namespace tolvy::mac {

// The main bundle's identifier; "" when the process has none.
std::string GetBundleID();

}  // namespace tolvy::mac

// What the platform's web view can do.
#pragma once

#include <string>

namespace tolvy::internal::capabilities {

struct Capabilities {
  bool HasNativeDrag = false;
  int GTKVersion = 0;
  std::string WebKitVersion;

  // The record as JSON with the field names as keys; "{}" when it cannot be encoded.
  std::string AsBytes() const;
};

}  // namespace tolvy::internal::capabilities

// Where the runtime's sources were at build time: paths beside a source file, and the source tree the
// runtime was built from when it is still there.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tolvy::internal::debug {

// The folder that held the calling source file at build time, joined with relativePath and then with
// more, cleaned.
std::string RelativePath(std::string_view relativePath, std::initializer_list<std::string_view> more = {},
                         const char* callerFile = __builtin_FILE());

// The runtime's source root when it held ".git" at program start (a runtime built from its own tree),
// else empty.
const std::string& LocalModulePath();

}  // namespace tolvy::internal::debug

// Shows a folder, or reveals a file, in the system file manager with the tool "open".
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "tolvy/base/error.hpp"

namespace tolvy::internal::fileexplorer {

// How long a call waits for the tool before ending it (10 seconds unless set).
std::chrono::nanoseconds TimeLimit();
void SetTimeLimit(std::chrono::nanoseconds limit);

// Shows path in the file manager: environment references expanded, cleaned, made absolute, checked to
// exist; with selectFile, a path that is not a folder is revealed in its folder. Waits for the tool.
base::Error OpenFileManager(const std::string& path, bool selectFile);

// s with every "$NAME" and "${NAME}" replaced by the environment variable's value (empty when unset).
std::string ExpandEnv(std::string_view s);

}  // namespace tolvy::internal::fileexplorer

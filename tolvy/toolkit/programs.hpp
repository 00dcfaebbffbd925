// The toolkit's programs that stand for the system's command-line tools (sysctl, sw_vers, launchctl).
#pragma once

#include <string>
#include <string_view>

namespace tolvy::toolkit {

// The path to run the program name by: beside the running executable, else in the build's folder of the
// toolkit's programs; the bare name (looked up on PATH) when neither holds it.
std::string ProgramPath(std::string_view name);

}  // namespace tolvy::toolkit

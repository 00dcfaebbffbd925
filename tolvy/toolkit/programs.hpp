// The toolkit's programs that stand for the system's command-line tools (sysctl, sw_vers, launchctl).
#pragma once

#include <string>
#include <string_view>

namespace tolvy::toolkit {

// The path to run the program name by: beside the running executable, else in the build's folder of the
// toolkit's programs, else where they are installed (<prefix>/libexec/tolvy, the prefix found from the
// running executable's folder, <prefix>/bin, or the one the toolkit was built for); the bare name (looked
// up on PATH) when none holds it.
std::string ProgramPath(std::string_view name);

}  // namespace tolvy::toolkit

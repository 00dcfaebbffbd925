// The toolkit's programs that stand for the system's command-line tools (sysctl, sw_vers, launchctl).
#pragma once

#include <string>
#include <string_view>

// The folder of the toolkit's programs, given to each program when it is linked: the build's own folder
// for the programs and tests of Tolvy's tree, and for an application built against the installed package,
// that package's <prefix>/libexec/tolvy as found from the package's location when the application was
// configured (so a moved prefix is followed once the application is configured again).
extern "C" const char tolvy_toolkit_programs_dir[];

namespace tolvy::toolkit {

// The path to run the program name by: in the linked folder of the toolkit's programs. Never the bare
// name: a search of PATH would find the system's own tool of that name (a missing stand-in fails to start
// and says which path it tried).
std::string ProgramPath(std::string_view name);

}  // namespace tolvy::toolkit

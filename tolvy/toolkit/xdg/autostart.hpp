// The desktop's start at login: an autostart entry ($XDG_CONFIG_HOME/autostart/<label>.desktop, the
// configuration folder defaulting to ~/.config) that the session starts when the user logs in. The launch
// agents of the per-user service manager are kept there: loading one writes its entry, unloading removes it.
#pragma once

#include <string>
#include <vector>

#include "tolvy/base/error.hpp"
#include "tolvy/base/result.hpp"

namespace tolvy::toolkit {

// The folder of the user's autostart entries.
base::Result<std::string> AutostartDirectory();
// The Exec value that starts argv (the program first): each argument quoted by the Desktop Entry rules and
// then escaped as a string value. Fails for an empty argv and for an argument that is not UTF-8 or holds a
// control character other than tab, line feed and carriage return, which no entry can carry.
base::Result<std::string> DesktopExecLine(const std::vector<std::string>& argv);
// Writes (atomically, replacing any earlier one) the entry named label that starts argv at login.
base::Error WriteAutostartEntry(const std::string& label, const std::vector<std::string>& argv);
// Removes the entry named label; one that does not exist is no error.
base::Error RemoveAutostartEntry(const std::string& label);

}  // namespace tolvy::toolkit

// The per-user service manager: launch agents loaded into a user's GUI domain ("gui/<uid>") from their
// property lists, shared by every process of the user (launchctl bootstrap and bootout go through here).
#pragma once

#include <string>
#include <vector>

#include "tolvy/base/error.hpp"

namespace tolvy::toolkit {

struct LaunchAgent {
  std::string Label;
  std::string Path;  // the property list it was loaded from
  std::vector<std::string> ProgramArguments;
};

// Loads the agent described by plist into domain. The file must hold a non-empty Label and a non-empty
// ProgramArguments of texts; a label already loaded fails.
base::Error LaunchdBootstrap(const std::string& domain, const std::string& plist);
// Unloads the agent whose label the file names; one not loaded fails.
base::Error LaunchdBootout(const std::string& domain, const std::string& plist);
// The agents loaded into domain, by label.
std::vector<LaunchAgent> LaunchdLoaded(const std::string& domain);
// "gui/<uid>" of this process's real user.
std::string LaunchdUserDomain();

}  // namespace tolvy::toolkit

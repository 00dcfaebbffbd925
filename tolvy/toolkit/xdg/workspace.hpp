// The workspace on a freedesktop.org desktop: "open TARGET" runs the desktop's xdg-open, and "open -R PATH"
// shows the file in the file manager through org.freedesktop.FileManager1 on the session bus where a file
// manager offers it, else opens its folder. Each runs as a child of its own (no shell), whose exit status
// or failure to start is what the caller gets.
#pragma once

#include <memory>

#include "tolvy/toolkit/workspace.hpp"

namespace tolvy::toolkit {

std::unique_ptr<Workspace> MakeXdgWorkspace();

}  // namespace tolvy::toolkit

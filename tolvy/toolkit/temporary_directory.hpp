// The user's temporary directory, as the system gives it to every process of one user: private to the user
// (mode 0700, owned by them) and ending in "/".
#pragma once

#include <string>

#include "tolvy/base/result.hpp"

namespace tolvy::toolkit {

// Made on first use, never under a name that another user could take first: "tolvy/" in the session's
// runtime directory ($XDG_RUNTIME_DIR) when that is an absolute path to a directory of this user that only
// they can enter, otherwise ".tolvy/tmp/" in the user's home ($HOME, else the password entry's). Fails
// when a directory on the way is not a private directory of this user (a link, another owner, group or
// other access).
base::Result<std::string> TemporaryDirectory();

// Where the toolkit keeps what the system keeps across processes (loaded agents, login items): the
// variable TOLVY_TOOLKIT_STATE when set, otherwise "toolkit/" in the temporary directory. Made on use,
// mode 0700, with a trailing "/".
base::Result<std::string> StateDirectory(std::string_view sub = "");

}  // namespace tolvy::toolkit

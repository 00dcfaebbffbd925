// The user's temporary directory, as the system gives it to every process of one user: private to the user
// (mode 0700, owned by them) and ending in "/".
#pragma once

#include <string>

#include "tolvy/base/result.hpp"

namespace tolvy::toolkit {

// "<TMPDIR or /tmp>/tolvy-<uid>/", made on first use. Fails when the directory is not a directory of this
// user that only they can enter (a link, another owner, group or other access).
base::Result<std::string> TemporaryDirectory();

// Where the toolkit keeps what the system keeps across processes (loaded agents, login items): the
// variable TOLVY_TOOLKIT_STATE when set, otherwise "toolkit/" in the temporary directory. Made on use,
// mode 0700, with a trailing "/".
base::Result<std::string> StateDirectory(std::string_view sub = "");

}  // namespace tolvy::toolkit

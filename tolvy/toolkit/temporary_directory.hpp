// The user's temporary directory, as the system gives it to every process of one user: private to the user
// (mode 0700, owned by them) and ending in "/".
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

#include "tolvy/base/result.hpp"

namespace tolvy::toolkit {

// Made on first use, never under a name that another user could take first, and found by every process of
// the user wherever it was started (a desktop session, cron, a service, "sudo -u"): the place follows from
// the user's ID and the password database, never from the environment. "tolvy/" in /run/user/<uid> when
// that is a directory of this user that only they can enter; else ".tolvy/tmp/" in the home directory of
// the user's password entry; else, when the home cannot hold it (missing, not writable), "/tmp/tolvy-<uid>/".
// Fails, saying why, when a directory on the way is not a private directory of this user (a link, another
// owner, group or other access) or none of these can be made.
//
// TOLVY_TOOLKIT_TMPDIR, when set to an absolute path, stands in for the whole choice: tests give each run a
// folder of its own with it, as the system gives each user one. No desktop sets it.
base::Result<std::string> TemporaryDirectory();

// The places TemporaryDirectory chooses from, for a user; the real ones by default.
struct TemporaryDirectoryPlaces {
  uid_t uid;
  std::string runtimeRoot = "/run/user";  // holds <uid>/
  std::string home;                       // from the password entry; empty when there is none
  std::string sharedRoot = "/tmp";        // holds tolvy-<uid>/
};
base::Result<std::string> TemporaryDirectoryIn(const TemporaryDirectoryPlaces& places);

// Where the toolkit keeps what the system keeps across processes (loaded agents, login items): the
// variable TOLVY_TOOLKIT_STATE when set, otherwise "toolkit/" in the temporary directory. Made on use,
// mode 0700, with a trailing "/".
base::Result<std::string> StateDirectory(std::string_view sub = "");

}  // namespace tolvy::toolkit

// The commit a source tree is at, asked of the git tool.
#pragma once

#include <string>

#include "tolvy/base/error.hpp"
#include "tolvy/base/result.hpp"

namespace tolvy::internal::git {

// git cannot be found on PATH.
const base::Error& ErrNotInstalled();

// The first 8 characters of the hash of dir's HEAD commit.
base::Result<std::string> HeadHash(const std::string& dir);

}  // namespace tolvy::internal::git

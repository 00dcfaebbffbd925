// Errors of system calls on paths, printed "op path: reason".
#pragma once

#include <string>
#include <string_view>
#include <system_error>

#include "tolvy/base/error.hpp"
#include "tolvy/base/fs.hpp"

namespace tolvy::updater {

inline base::Error errnoError(int err) { return base::NewError(std::generic_category().message(err)); }

inline base::Error pathError(std::string op, std::string_view path, int err) {
  return base::MakePathError(std::move(op), path, errnoError(err));
}

}  // namespace tolvy::updater

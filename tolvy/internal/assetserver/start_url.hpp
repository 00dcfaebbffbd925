// The URL a window starts at: the private origin tolvy://localhost, with the development server's port
// while one is in use.
#pragma once

#include <string>
#include <string_view>

#include "tolvy/base/result.hpp"

namespace tolvy::internal::assetserver {

// windowURL resolved against the private origin as a browser resolves a link ("/", a relative file name or
// an absolute URL); the origin itself when windowURL is empty. When FRONTEND_DEVSERVER_URL names a port,
// the origin takes that port for the rest of the process. Safe to call from any thread.
base::Result<std::string> GetStartURL(std::string_view windowURL);

}  // namespace tolvy::internal::assetserver

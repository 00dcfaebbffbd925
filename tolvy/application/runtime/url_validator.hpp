// The check a URL passes before page script may have it opened in the user's browser: it refuses texts
// that could smuggle commands to the opener or deceive the user.
#pragma once

#include <string>
#include <string_view>

#include "tolvy/base/result.hpp"

namespace tolvy::application {

// The URL in its normal form, or a plain error saying why it was refused.
base::Result<std::string> ValidateAndSanitizeURL(std::string_view rawURL);

}  // namespace tolvy::application

#pragma once

#include <string>
#include <string_view>

#include "tolvy/base/result.hpp"

namespace tolvy::base {

// Standard, padded Base64 (RFC 4648 section 4).
std::string Base64Encode(std::string_view data);

// Decodes padded standard Base64; anything else (wrong alphabet, missing padding, spaces) is an error.
Result<std::string> Base64Decode(std::string_view text);

}  // namespace tolvy::base

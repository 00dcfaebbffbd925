// Reading XML property lists: the top-level dictionary of a bundle's Info.plist or a launch agent's file,
// with text, boolean and integer values and arrays of texts.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tolvy/base/result.hpp"

namespace tolvy::toolkit {

// A value of the top-level dictionary. Nested dictionaries, and arrays of anything but texts, are skipped.
using PropertyValue = std::variant<std::string, bool, long long, std::vector<std::string>>;
using PropertyList = std::map<std::string, PropertyValue, std::less<>>;

// Parses XML; fails on malformed XML or when the document's root is not <plist> holding a <dict>.
base::Result<PropertyList> ParsePropertyList(std::string_view xml);
// Reads path (at most 1 MiB) and parses it.
base::Result<PropertyList> ReadPropertyList(const std::string& path);

// The text under key, or "".
std::string PropertyString(const PropertyList& plist, std::string_view key);

}  // namespace tolvy::toolkit

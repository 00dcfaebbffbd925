// The page bootstrap: the script a window runs in its page after every navigation, before the page runtime
// loads. It makes the window._tolvy namespace, publishes the application's flags and the platform, and
// defines window._tolvy.invoke, through which page script posts messages to the back end.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "tolvy/base/json.hpp"

namespace tolvy::internal::runtime {

// Flags handed to every page: text keys, any JSON values.
using Flags = std::map<std::string, base::JSON>;

// The environment the page sees: {"OS":"darwin","Arch":<the build's CPU, "amd64" or "arm64">,"Debug":true}.
std::string_view environmentJSON();

// The bootstrap script for flags, one line: namespace, flags (left out when there are none), invoke,
// environment. JSON in it is written for a script.
std::string Core(const Flags& flags);

}  // namespace tolvy::internal::runtime

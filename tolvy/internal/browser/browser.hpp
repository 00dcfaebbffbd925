// The opener: opens a URL in the default browser, or a file with its default application, by running the
// system tool "open" with the target as its argument.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tolvy/base/error.hpp"
#include "tolvy/internal/browser/command.hpp"

namespace tolvy::internal::browser {

using CommandFactory = std::function<std::unique_ptr<Command>(const std::string& target)>;

// Makes the command "open" with the target as its only argument. Replaceable, before any opening starts.
extern CommandFactory openCmd;

// Receives the warning about a tool that started and then ended with a non-zero status.
using WarningFunc = std::function<void(const std::string& text)>;

// Opens a URL. The tool would read a leading "-" as an option, so such a text is refused.
base::Error OpenURL(const std::string& url, WarningFunc warn = nullptr);
// Opens a file; a path beginning with "-" is passed as "./" + path, which names the same file.
base::Error OpenFile(const std::string& path, WarningFunc warn = nullptr);

}  // namespace tolvy::internal::browser

// Dates in HTTP headers (Last-Modified, If-Modified-Since, ...).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "tolvy/base/result.hpp"

namespace tolvy::base::http {

// "Mon, 02 Jan 2006 15:04:05 GMT" (RFC 7231 IMF-fixdate), always in UTC, whole seconds.
std::string FormatTime(std::chrono::system_clock::time_point t);

// Accepts the three forms HTTP/1.1 allows: IMF-fixdate, RFC 850 ("Monday, 02-Jan-06 15:04:05 GMT") and
// ANSI C asctime ("Mon Jan  2 15:04:05 2006"); times are UTC.
Result<std::chrono::system_clock::time_point> ParseTime(std::string_view text);

}  // namespace tolvy::base::http

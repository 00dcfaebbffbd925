// Times written with Go's reference layouts ("3:04PM", "Jan _2 15:04:05.000",
// "2006-01-02T15:04:05.000Z07:00"), in local time.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace tolvy::base::slog {

// Appends t in local time, laid out as Go lays out the reference time Mon Jan 2 15:04:05 MST 2006.
// Fractions (".000", ".999", also after ",") are truncated, not rounded.
void AppendTime(std::string& out, std::chrono::system_clock::time_point t, std::string_view layout);

std::string FormatTime(std::chrono::system_clock::time_point t, std::string_view layout);

inline constexpr std::string_view kLayoutRFC3339Millis = "2006-01-02T15:04:05.000Z07:00";
inline constexpr std::string_view kLayoutTimeString = "2006-01-02 15:04:05.999999999 -0700 MST";

}  // namespace tolvy::base::slog

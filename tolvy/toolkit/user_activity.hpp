// A user activity handed over to the application (Handoff, a universal link): its type and, for web
// browsing, the web page's URL.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvy::toolkit {

inline constexpr std::string_view kUserActivityTypeBrowsingWeb = "NSUserActivityTypeBrowsingWeb";

struct UserActivity {
  std::string ActivityType;
  // The absolute text of the web page's URL, when there is one.
  std::optional<std::string> WebpageURL;
};

}  // namespace tolvy::toolkit

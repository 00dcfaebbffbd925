#include "tolvy/application/runtime/page_origin.hpp"

#include "tolvy/base/ascii.hpp"
#include "tolvy/base/url.hpp"

namespace tolvy::application {

bool onPrivateOrigin(std::string_view url) {
  base::Result<base::URL> parsed = base::ParseURL(url);
  if (!parsed) return false;
  return base::EqualFoldASCII(parsed->Scheme, "tolvy") && base::EqualFoldASCII(parsed->Hostname(), "localhost");
}

bool fromPrivateOrigin(const base::http::Header& header, std::string& sender) {
  if (const std::string& origin = header.Get("Origin"); !origin.empty()) {
    sender = origin;
    return onPrivateOrigin(origin);
  }
  if (const std::string& referer = header.Get("Referer"); !referer.empty()) {
    sender = referer;
    return onPrivateOrigin(referer);
  }
  sender.clear();
  return !header.Get("X-Tolvy-Client-Id").empty();
}

bool fromApplicationPage(std::string_view url) { return url.empty() || onPrivateOrigin(url); }

}  // namespace tolvy::application

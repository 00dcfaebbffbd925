/*
 * Decides whether a runtime request or a page message comes from the application's own pages. Note
 * keeps the first non-empty Origin and Referer values and flags the client header, and
 * fromPrivateOrigin and senderOf then read only those fields.
 */
#include "tolvy/application/runtime/page_origin.hpp"

#include "tolvy/base/ascii.hpp"
#include "tolvy/base/url.hpp"

namespace tolvy::application {

bool onPrivateOrigin(std::string_view url) {
  base::Result<base::URL> parsed = base::ParseURL(url);
  if (!parsed) return false;
  // Scheme and host are compared ignoring ASCII case and the port is never looked at, so any port
  // on the private host passes.
  return base::EqualFoldASCII(parsed->Scheme, "tolvy") && base::EqualFoldASCII(parsed->Hostname(), "localhost");
}

void SenderFields::Note(std::string_view name, std::string_view value) {
  if (value.empty()) return;
  if (Origin.empty() && base::EqualFoldASCII(name, "Origin")) {
    Origin = value;
  } else if (Referer.empty() && base::EqualFoldASCII(name, "Referer")) {
    Referer = value;
  } else if (base::EqualFoldASCII(name, "X-Tolvy-Client-Id")) {
    HasClientID = true;
  }
}

bool fromPrivateOrigin(const SenderFields& fields) {
  // A present Origin decides alone: a foreign Origin is refused even when a Referer or the client
  // header is also there.
  if (!fields.Origin.empty()) return onPrivateOrigin(fields.Origin);
  if (!fields.Referer.empty()) return onPrivateOrigin(fields.Referer);
  return fields.HasClientID;
}

std::string_view senderOf(const SenderFields& fields) {
  return !fields.Origin.empty() ? fields.Origin : fields.Referer;
}

bool fromApplicationPage(std::string_view url) { return url.empty() || onPrivateOrigin(url); }

}  // namespace tolvy::application

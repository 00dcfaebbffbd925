// Which page a runtime request or a page message comes from. The runtime's calls and its own page messages
// are taken only from the pages the application gives its windows: those served on the private origin
// (scheme "tolvy", host "localhost", the development server's port included) and a window's own HTML, which
// has no address. A page of another origin, in the window or in a frame of it, reaches the same handlers
// and is refused there, before anything runs.
#pragma once

#include <string>
#include <string_view>

namespace tolvy::application {

// Whether url (a page's address or an origin) is on the private origin.
bool onPrivateOrigin(std::string_view url);

// The header fields that name a request's sender, the first value of each, as the request keeps them.
struct SenderFields {
  std::string_view Origin;
  std::string_view Referer;
  bool HasClientID = false;

  // Notes one header field of the request, if it is one of these.
  void Note(std::string_view name, std::string_view value);
};

// Whether a request comes from a page on the private origin. The engine names the sender in the Origin
// header (on a request to another origin, and on some to its own), else in the Referer, which a page may
// leave out but not change; a request that names neither is taken only when it carries the runtime's
// client header, which a page cannot add to a request for another origin without the Origin header.
bool fromPrivateOrigin(const SenderFields& fields);
// The origin or page the request names, "" when none.
std::string_view senderOf(const SenderFields& fields);

// Whether a page message from a frame at url (empty for a window's own HTML) comes from a page the
// application gave the window.
bool fromApplicationPage(std::string_view url);

}  // namespace tolvy::application

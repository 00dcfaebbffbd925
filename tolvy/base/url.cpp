/*
 * Turns URL text into URL fields and writes them back out. parse splits off the scheme and the
 * query, then treats the rest as opaque data, as an authority followed by a path, or as a path
 * alone. The authority goes through parseAuthority and parseHost, and the path goes through
 * SetPath, which keeps the decoded Path and stores RawPath only when it adds something. String,
 * EscapedPath and RequestURI rebuild text and prefer the raw forms while those still decode to the
 * decoded fields. ResolveReference merges references through resolvePath, and ParseURL cuts off
 * the '#' fragment before parse ever sees it.
 */
#include "tolvy/base/url.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>

#include "tolvy/base/ascii.hpp"
#include "tolvy/base/path.hpp"
#include "tolvy/base/quote.hpp"
#include "tolvy/base/sprintf.hpp"

namespace tolvy::base {

using url_detail::Encoding;
using url_detail::Escape;
using url_detail::Unescape;

namespace {

// substr clamps to the size of s, so a prefix longer than s simply compares unequal.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Everything before the first '/', or the whole path when it has none: "a:b/c" gives "a:b".
std::string_view firstSegment(std::string_view path) { return path.substr(0, path.find('/')); }

bool containsCTL(std::string_view s) {
  // Covers bytes 0x00 to 0x1f and DEL (0x7f).
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Accepts "" or ':' followed by digits only; a bare ":" also passes, because all_of over an empty
// range is true.
bool validOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  return std::all_of(port.begin() + 1, port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// '%' is allowed so that escapes can pass here; Unescape checks them later. '@' is allowed because
// parseAuthority splits at the last '@'.
bool validUserinfo(std::string_view s) {
  static constexpr std::string_view kAllowed = "-._:~!$&'()*+,;=%@";
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kAllowed.find(c) != std::string_view::npos;
  });
}

// Whether s is an acceptable encoded form for mode: sub-delims, ':' '@' and brackets may stay unescaped.
bool validEncoded(std::string_view s, Encoding mode) {
  // '%' passes here, so a RawPath holding a bad escape is caught by the Unescape that EscapedPath
  // runs next.
  static constexpr std::string_view kAllowed = "!$&'()*+,;=:@[]%";
  return std::all_of(s.begin(), s.end(), [mode](char c) {
    return kAllowed.find(c) != std::string_view::npos ||
           !url_detail::ShouldEscape(static_cast<unsigned char>(c), mode);
  });
}

struct SchemeSplit {
  std::string_view scheme;
  std::string_view rest;
};

Result<SchemeSplit> splitScheme(std::string_view raw) {
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) return SchemeSplit{{}, raw};
      continue;
    }
    if (c == ':') {
      if (i == 0) return NewError("missing protocol scheme");
      return SchemeSplit{raw.substr(0, i), raw.substr(i + 1)};
    }
    break;  // not a scheme character: the whole input is a reference without scheme
  }
  return SchemeSplit{{}, raw};
}

// Where the port of a host outside brackets starts. Web addresses take the first colon, so that a second one
// makes the port invalid; other schemes take the last, since some of them list several hosts with their
// ports ("postgres://h1:1,h2:2").
size_t hostColon(std::string_view host, std::string_view scheme) {
  // For http, "a:1:2" yields the port ":1:2", which is rejected. For postgres, "h1:1,h2:2" yields
  // ":2", which is accepted.
  return scheme == "http" || scheme == "https" ? host.find(':') : host.rfind(':');
}

Result<std::string> parseHost(std::string_view host, std::string_view scheme) {
  if (startsWith(host, "[")) {
    // The last ']' is used, so the port check sees only what follows the final bracket.
    const size_t close = host.rfind(']');
    if (close == std::string_view::npos) return NewError("missing ']' in host");
    const std::string_view colonPort = host.substr(close + 1);
    if (!validOptionalPort(colonPort)) return Errorf("invalid port %q after host", colonPort);
    // Brackets hold an IPv6 address (RFC 3986 3.2.2), optionally with a zone; nothing else.
    const size_t zone = host.substr(0, close).find("%25");
    // The text between '[' and either the zone or ']': for "[fe80::1%25en0]:80" this is "fe80::1".
    const std::string address(host.substr(1, (zone == std::string_view::npos ? close : zone) - 1));
    in6_addr parsed{};
    if (inet_pton(AF_INET6, address.c_str(), &parsed) != 1) return Errorf("invalid IPv6 host %q", address);
    // The zone of an IPv6 literal ("%25en0") may use escapes the rest of a host may not.
    if (zone != std::string_view::npos) {
      // The three pieces are decoded with their own rules and then joined. "[fe80::1", "%25en0"
      // and "]:80" become "[fe80::1%en0]:80".
      Result<std::string> h1 = Unescape(host.substr(0, zone), Encoding::kHost);
      if (!h1) return h1.Err();
      Result<std::string> h2 = Unescape(host.substr(zone, close - zone), Encoding::kZone);
      if (!h2) return h2.Err();
      Result<std::string> h3 = Unescape(host.substr(close), Encoding::kHost);
      if (!h3) return h3.Err();
      return *h1 + *h2 + *h3;
    }
  } else if (size_t colon = hostColon(host, scheme); colon != std::string_view::npos) {
    const std::string_view colonPort = host.substr(colon);
    if (!validOptionalPort(colonPort)) return Errorf("invalid port %q after host", colonPort);
  }
  // In host mode this rejects escapes of ASCII bytes and raw characters a host may not hold.
  // Bracketed hosts without a zone are also decoded here.
  return Unescape(host, Encoding::kHost);
}

Error parseAuthority(std::string_view authority, URL& url) {
  // With the last '@', "a@b@h" has the host "h" and the userinfo "a@b".
  const size_t at = authority.rfind('@');
  // The host is parsed first, so a bad host is reported even when the userinfo is also bad.
  Result<std::string> host =
      parseHost(at == std::string_view::npos ? authority : authority.substr(at + 1), url.Scheme);
  if (!host) return host.Err();
  url.Host = std::move(*host);
  if (at == std::string_view::npos) return nullptr;
  const std::string_view userinfo = authority.substr(0, at);
  if (!validUserinfo(userinfo)) return NewError("net/url: invalid userinfo");
  // The first ':' separates the two parts, so the password may itself contain colons.
  const size_t colon = userinfo.find(':');
  Result<std::string> user = Unescape(userinfo.substr(0, colon), Encoding::kUserPassword);
  if (!user) return user.Err();
  if (colon == std::string_view::npos) {
    // The single-argument Userinfo leaves no password set, while "user:" sets an empty one; String
    // prints the two differently.
    url.User = Userinfo(std::move(*user));
    return nullptr;
  }
  Result<std::string> password = Unescape(userinfo.substr(colon + 1), Encoding::kUserPassword);
  if (!password) return password.Err();
  url.User = Userinfo(std::move(*user), std::move(*password));
  return nullptr;
}

Result<URL> parse(std::string_view raw, bool viaRequest) {
  // Runs before anything else, so control bytes in the query are rejected too.
  if (containsCTL(raw)) return NewError("net/url: invalid control character in URL");
  // Only a request target must be non-empty; an empty reference parses to an empty URL.
  if (raw.empty() && viaRequest) return NewError("empty url");
  URL url;
  // The whole input "*" becomes the path and nothing else.
  if (raw == "*") {
    url.Path = "*";
    return url;
  }
  Result<SchemeSplit> split = splitScheme(raw);
  if (!split) return split.Err();
  url.Scheme = ToLowerASCII(split->scheme);
  std::string_view rest = split->rest;

  if (!rest.empty() && rest.back() == '?' && std::count(rest.begin(), rest.end(), '?') == 1) {
    url.ForceQuery = true;
    rest.remove_suffix(1);
  } else if (size_t q = rest.find('?'); q != std::string_view::npos) {
    url.RawQuery = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }

  if (!startsWith(rest, "/")) {
    if (!url.Scheme.empty()) {
      // A rootless path after a scheme ("mailto:x@y") is opaque.
      url.Opaque = std::string(rest);
      return url;
    }
    // A request target without a scheme must begin with '/'.
    if (viaRequest) return NewError("invalid URI for request");
    // "cache_object:foo/bar" must not pass for a relative path with a malformed scheme (RFC 3986 4.2).
    if (firstSegment(rest).find(':') != std::string_view::npos) {
      return NewError("first path segment in URL cannot contain colon");
    }
  }

  if ((!url.Scheme.empty() || (!viaRequest && !startsWith(rest, "///"))) && startsWith(rest, "//")) {
    std::string_view authority = rest.substr(2);
    rest = {};
    // The authority ends at the first '/', and that '/' stays at the start of the path.
    if (size_t slash = authority.find('/'); slash != std::string_view::npos) {
      rest = authority.substr(slash);
      authority = authority.substr(0, slash);
    }
    if (Error err = parseAuthority(authority, url)) return err;
  } else if (!url.Scheme.empty() && startsWith(rest, "/")) {
    // "file:/x" has a scheme and an absolute path but no "//"; OmitHost lets String print it the
    // same way again.
    url.OmitHost = true;
  }
  if (Error err = url.SetPath(rest)) return err;
  return url;
}

// Merges ref onto base and removes dot segments (RFC 3986 5.2.2-5.2.4); both are escaped paths.
std::string resolvePath(std::string_view base, std::string_view ref) {
  std::string full;
  // An empty ref keeps base. A ref without a leading '/' replaces the last segment of base: base
  // "/a/b" with ref "c" gives "/a/c". A base with no '/' is dropped entirely.
  if (ref.empty()) {
    full = base;
  } else if (ref[0] != '/') {
    const size_t slash = base.rfind('/');
    full = std::string(base.substr(0, slash == std::string_view::npos ? 0 : slash + 1));
    full += ref;
  } else {
    full = ref;
  }
  if (full.empty()) return {};

  // out always starts with '/'; first tells whether the next element needs a separator before it.
  std::string out = "/";
  bool first = true;
  std::string_view remaining = full;
  std::string_view elem;
  bool more = true;
  while (more) {
    const size_t slash = remaining.find('/');
    more = slash != std::string_view::npos;
    elem = remaining.substr(0, slash);
    remaining = more ? remaining.substr(slash + 1) : std::string_view{};
    if (elem == ".") {
      // Makes the next segment add its separator, so "a/./b" becomes "/a/b".
      first = false;
      continue;
    }
    if (elem == "..") {
      // A last '/' at index 0 means out holds a single segment, so ".." falls back to the root and
      // cannot climb above it.
      const size_t last = out.rfind('/');
      if (last == 0) {
        out = "/";
        first = true;
      } else {
        out.resize(last);
      }
      continue;
    }
    if (!first) out += '/';
    out += elem;
    first = false;
  }
  // A path ending in "." or ".." names a directory, so "/a/b/.." gives "/a/".
  if (elem == "." || elem == "..") out += '/';
  if (out.size() > 1 && out[1] == '/') out.erase(0, 1);
  return out;
}

}  // namespace

std::string Userinfo::String() const {
  std::string out = Escape(username_, Encoding::kUserPassword);
  // passwordSet_ is checked rather than emptiness, so an empty password still prints "user:".
  if (passwordSet_) {
    out += ':';
    out += Escape(password_, Encoding::kUserPassword);
  }
  return out;
}

std::string URLError::Message() const { return Sprintf("%s %q: %v", Op, URL, Err); }

Error URL::SetPath(std::string_view encoded) {
  // Example: "/a%2Fb" decodes to "/a/b", which re-escapes as "/a/b", so RawPath keeps "/a%2Fb".
  // "/a%20b" re-escapes to the same text, so RawPath stays empty.
  Result<std::string> path = Unescape(encoded, Encoding::kPath);
  if (!path) return path.Err();
  Path = std::move(*path);
  // RawPath is kept only when it says something the default encoding would not.
  RawPath = Escape(Path, Encoding::kPath) == encoded ? std::string() : std::string(encoded);
  return nullptr;
}

Error URL::SetFragment(std::string_view encoded) {
  Result<std::string> fragment = Unescape(encoded, Encoding::kFragment);
  if (!fragment) return fragment.Err();
  Fragment = std::move(*fragment);
  RawFragment = Escape(Fragment, Encoding::kFragment) == encoded ? std::string() : std::string(encoded);
  return nullptr;
}

std::string URL::EscapedPath() const {
  // RawPath is used only when it still decodes to Path. If Path was changed after parsing, the
  // result falls back to escaping Path.
  if (!RawPath.empty() && validEncoded(RawPath, Encoding::kPath)) {
    Result<std::string> decoded = Unescape(RawPath, Encoding::kPath);
    if (decoded && *decoded == Path) return RawPath;
  }
  // In path mode Escape would turn '*' into "%2A".
  if (Path == "*") return "*";
  return Escape(Path, Encoding::kPath);
}

std::string URL::EscapedFragment() const {
  if (!RawFragment.empty() && validEncoded(RawFragment, Encoding::kFragment)) {
    Result<std::string> decoded = Unescape(RawFragment, Encoding::kFragment);
    if (decoded && *decoded == Fragment) return RawFragment;
  }
  return Escape(Fragment, Encoding::kFragment);
}

std::string URL::String() const {
  std::string out;
  if (!Scheme.empty()) {
    out += Scheme;
    out += ':';
  }
  if (!Opaque.empty()) {
    out += Opaque;
  } else {
    if (!Scheme.empty() || !Host.empty() || User) {
      // Skips the authority for "file:/x"-style URLs. Otherwise, a scheme with no host, user or
      // path prints as just "x:", without "//".
      if (!(OmitHost && Host.empty() && !User)) {
        if (!Host.empty() || !Path.empty() || User) out += "//";
        if (User) {
          out += User->String();
          out += '@';
        }
        out += Escape(Host, Encoding::kHost);
      }
    }
    const std::string path = EscapedPath();
    // A host followed by a relative path needs a '/' between them.
    if (!path.empty() && path[0] != '/' && !Host.empty()) out += '/';
    // A relative path whose first segment has a colon would read as a scheme (RFC 3986 4.2).
    if (out.empty() && firstSegment(path).find(':') != std::string_view::npos) out += "./";
    out += path;
  }
  // ForceQuery keeps the '?' even when RawQuery is empty.
  if (ForceQuery || !RawQuery.empty()) {
    out += '?';
    out += RawQuery;
  }
  if (!Fragment.empty()) {
    out += '#';
    out += EscapedFragment();
  }
  return out;
}

std::string URL::RequestURI() const {
  std::string result = Opaque;
  if (result.empty()) {
    result = EscapedPath();
    // An empty path is sent as "/".
    if (result.empty()) result = "/";
  } else if (startsWith(result, "//")) {
    // An opaque value starting with "//" gets Scheme and ':' put in front of it.
    result = Scheme + ":" + result;
  }
  if (ForceQuery || !RawQuery.empty()) {
    result += '?';
    result += RawQuery;
  }
  return result;
}

namespace {

std::pair<std::string_view, std::string_view> splitHostPort(std::string_view hostPort) {
  std::string_view host = hostPort, port;
  // A port is taken only when the text after the last ':' is all digits. "[::1]" gives "::1" with
  // no port, because "1]" fails that test. "[::1]:80" gives "::1" and "80".
  if (size_t colon = host.rfind(':'); colon != std::string_view::npos && validOptionalPort(host.substr(colon))) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return {host, port};
}

}  // namespace

std::string URL::Hostname() const { return std::string(splitHostPort(Host).first); }
std::string URL::Port() const { return std::string(splitHostPort(Host).second); }

// ParseQuery's error is dropped.
Values URL::Query() const { return ParseQuery(RawQuery).first; }

URL URL::ResolveReference(const URL& ref) const {
  URL url = ref;
  // A reference without a scheme inherits the scheme of the base.
  if (ref.Scheme.empty()) url.Scheme = Scheme;
  if (!ref.Scheme.empty() || !ref.Host.empty() || ref.User) {
    // An absolute URL or a network-path reference: only its own dot segments go.
    (void)url.SetPath(resolvePath(ref.EscapedPath(), ""));
    return url;
  }
  // For an opaque reference, the authority and path copied from ref are cleared.
  if (!ref.Opaque.empty()) {
    url.User.reset();
    url.Host.clear();
    url.Path.clear();
    return url;
  }
  // A reference with no path and no query keeps the base query. If it has no fragment either, it
  // keeps the base fragment as well.
  if (ref.Path.empty() && !ref.ForceQuery && ref.RawQuery.empty()) {
    url.RawQuery = RawQuery;
    if (ref.Fragment.empty()) {
      url.Fragment = Fragment;
      url.RawFragment = RawFragment;
    }
  }
  // An opaque base with an empty reference path keeps its opaque data in place of an authority and
  // a path.
  if (ref.Path.empty() && !Opaque.empty()) {
    url.Opaque = Opaque;
    url.User.reset();
    url.Host.clear();
    url.Path.clear();
    return url;
  }
  // A relative reference takes the authority of the base, and its path is merged onto the base
  // path.
  url.Host = Host;
  url.User = User;
  // resolvePath returns a valid encoding of what it was given, so SetPath cannot fail here.
  (void)url.SetPath(resolvePath(EscapedPath(), ref.EscapedPath()));
  return url;
}

Result<URL> URL::Parse(std::string_view ref) const {
  Result<URL> parsed = ParseURL(ref);
  if (!parsed) return parsed.Err();
  return ResolveReference(*parsed);
}

URL URL::JoinPath(const std::vector<std::string>& elems) const {
  std::string base = EscapedPath();
  // An empty base also counts as relative, so joined always starts with '/'.
  const bool relative = !startsWith(base, "/");
  // A relative base is joined as if rooted, so that "../" cannot climb above it.
  std::string joined = relative ? "/" + base : base;
  for (const std::string& elem : elems) {
    // Empty elements are skipped and add no "//".
    if (elem.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += elem;
  }
  std::string path = CleanPath(joined);
  if (relative) path.erase(0, 1);
  // With no elements the (rooted) base is the last element, so an empty path becomes "/".
  const std::string& last = elems.empty() ? (relative ? "/" + base : base) : elems.back();
  // A trailing '/' on the last element, or on the base when elems is empty, is put back if path
  // lacks one: joining {"x/"} keeps the trailing slash.
  if (!last.empty() && last.back() == '/' && (path.empty() || path.back() != '/')) path += '/';
  URL url = *this;
  (void)url.SetPath(path);
  return url;
}

Result<URL> ParseURL(std::string_view raw) {
  // The input is split at the first '#', so any later '#' becomes part of the fragment.
  const size_t hash = raw.find('#');
  const std::string_view head = raw.substr(0, hash);
  Result<URL> url = parse(head, false);
  // Parse errors quote only the part before '#'; fragment errors below quote the whole input.
  if (!url) return MakeError<URLError>("parse", std::string(head), url.Err());
  if (hash == std::string_view::npos) return url;
  if (Error err = url->SetFragment(raw.substr(hash + 1))) {
    return MakeError<URLError>("parse", std::string(raw), err);
  }
  return url;
}

Result<URL> ParseRequestURI(std::string_view raw) {
  // Nothing is split off here, so a '#' stays in the text given to parse.
  Result<URL> url = parse(raw, true);
  if (!url) return MakeError<URLError>("parse", std::string(raw), url.Err());
  return url;
}

}  // namespace tolvy::base

// URLs with the familiar fields and rules of Go's net/url: lenient parsing of absolute and relative
// references, a decoded Path beside its RawPath encoding hint, RFC 3986 reference resolution, and query
// values encoded with sorted keys.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolvy/base/error.hpp"
#include "tolvy/base/result.hpp"

namespace tolvy::base {

// A user name and an optional password of a URL's authority.
class Userinfo {
 public:
  Userinfo() = default;
  explicit Userinfo(std::string username) : username_(std::move(username)) {}
  Userinfo(std::string username, std::string password)
      : username_(std::move(username)), password_(std::move(password)), passwordSet_(true) {}

  const std::string& Username() const noexcept { return username_; }
  // The password and whether one was given.
  std::pair<std::string, bool> Password() const { return {password_, passwordSet_}; }
  // "user" or "user:password", escaped for the authority.
  std::string String() const;

  friend bool operator==(const Userinfo&, const Userinfo&) = default;

 private:
  std::string username_;
  std::string password_;
  bool passwordSet_ = false;
};

// Query parameters: each key maps to its values in the order given.
class Values {
 public:
  using Map = std::map<std::string, std::vector<std::string>, std::less<>>;

  // The first value of key, or "".
  std::string Get(std::string_view key) const;
  void Set(std::string key, std::string value);
  void Add(std::string key, std::string value);
  void Del(std::string_view key);
  bool Has(std::string_view key) const;
  // All values of key (empty when absent).
  const std::vector<std::string>& All(std::string_view key) const;
  // "k=v&k2=v2" with keys sorted and every key and value query-escaped.
  std::string Encode() const;

  const Map& Entries() const noexcept { return map_; }
  bool Empty() const noexcept { return map_.empty(); }
  friend bool operator==(const Values&, const Values&) = default;

 private:
  Map map_;
};

// Parses "a=1&b=2"; pairs that fail to decode (bad escapes, ';' separators) are skipped and the first such
// failure is returned beside the values that did parse.
std::pair<Values, Error> ParseQuery(std::string_view query);

class URL {
 public:
  std::string Scheme;
  std::string Opaque;                 // encoded opaque data ("mailto:x" has Opaque "x")
  std::optional<Userinfo> User;       // username and password, when the authority has them
  std::string Host;                   // host or host:port, brackets kept around IPv6 literals
  std::string Path;                   // decoded path
  std::string RawPath;                // encoded path, only when it differs from the default encoding
  bool OmitHost = false;              // "file:/x": a scheme with an empty authority that is not printed
  bool ForceQuery = false;            // print "?" even when RawQuery is empty
  std::string RawQuery;               // encoded query, without '?'
  std::string Fragment;               // decoded fragment, without '#'
  std::string RawFragment;            // encoded fragment, only when it differs from the default encoding

  // The reassembled URL; Parse(String()) gives back an equal URL.
  std::string String() const;
  // The path as it goes on the wire: RawPath when it is a valid encoding of Path, else Path escaped.
  std::string EscapedPath() const;
  std::string EscapedFragment() const;
  // The encoded path?query (or opaque?query) that would be used in an HTTP request line.
  std::string RequestURI() const;
  // Host without port or IPv6 brackets.
  std::string Hostname() const;
  // The port of Host without ':', or "".
  std::string Port() const;
  bool IsAbs() const noexcept { return !Scheme.empty(); }
  // The query decoded, ignoring malformed pairs.
  Values Query() const;
  // ref resolved against this URL as a base, per RFC 3986 section 5.2.
  URL ResolveReference(const URL& ref) const;
  // Parses ref and resolves it against this URL.
  Result<URL> Parse(std::string_view ref) const;
  // A copy whose path has the elements joined on (cleaned, "../" cannot climb above the root).
  URL JoinPath(const std::vector<std::string>& elems) const;

  friend bool operator==(const URL&, const URL&) = default;

  // Sets Path and RawPath from an encoded path; fails on a malformed escape.
  Error SetPath(std::string_view encoded);
  Error SetFragment(std::string_view encoded);
};

// A URL that failed to parse: Op "parse", the input, and the reason. Prints as `parse "in": reason`.
class URLError final : public ErrorValue {
 public:
  URLError(std::string op, std::string url, Error err)
      : Op(std::move(op)), URL(std::move(url)), Err(std::move(err)) {}
  std::string Message() const override;
  std::vector<Error> Causes() const override { return {Err}; }

  std::string Op;
  std::string URL;
  Error Err;
};

// Parses an absolute or relative URL reference, with an optional "#fragment".
Result<URL> ParseURL(std::string_view raw);
// Parses the target of an HTTP request line: an absolute URL or an absolute path, no fragment.
Result<URL> ParseRequestURI(std::string_view raw);

// Escaping as in queries ("a b" -> "a+b") and as in one path segment ("a b" -> "a%20b", "/" escaped).
std::string QueryEscape(std::string_view s);
std::string PathEscape(std::string_view s);
Result<std::string> QueryUnescape(std::string_view s);
Result<std::string> PathUnescape(std::string_view s);

namespace url_detail {

enum class Encoding { kPath, kPathSegment, kHost, kZone, kUserPassword, kQueryComponent, kFragment };

bool ShouldEscape(unsigned char c, Encoding mode);
std::string Escape(std::string_view s, Encoding mode);
Result<std::string> Unescape(std::string_view s, Encoding mode);

}  // namespace url_detail
}  // namespace tolvy::base

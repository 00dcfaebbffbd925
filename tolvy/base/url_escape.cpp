// Percent-encoding per URL component, and query values.
#include <algorithm>

#include "tolvy/base/quote.hpp"
#include "tolvy/base/url.hpp"

namespace tolvy::base {
namespace url_detail {
namespace {

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The caller must have checked isHex first: any other byte is handled as if it were an uppercase
// letter.
unsigned char unhex(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned char>(c - 'a' + 10);
  return static_cast<unsigned char>(c - 'A' + 10);
}

Error escapeError(std::string_view s) { return NewError("invalid URL escape " + GoQuote(s)); }

}  // namespace

bool ShouldEscape(unsigned char c, Encoding mode) {
  // ASCII letters and digits are never escaped, in any mode.
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return false;
  if (mode == Encoding::kHost || mode == Encoding::kZone) {
    // Sub-delims of reg-name, ':' and brackets of host:port and IPv6 literals, and the few bytes that a
    // host may hold but could never be written escaped (hosts escape only non-ASCII bytes).
    switch (c) {
      case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',':
      case ';': case '=': case ':': case '[': case ']': case '<': case '>': case '"':
        return false;
      default:
        break;
    }
  }
  switch (c) {
    case '-': case '_': case '.': case '~':
      return false;
    // Host and zone modes reach this point only for '/', '?' and '@', since their other listed
    // characters returned false above. These three fall through to the final return and are
    // escaped.
    case '$': case '&': case '+': case ',': case '/': case ':': case ';': case '=': case '?': case '@':
      switch (mode) {
        case Encoding::kPath:
          // The path is handled as a whole, so only '?' would change its meaning.
          return c == '?';
        case Encoding::kPathSegment:
          return c == '/' || c == ';' || c == ',' || c == '?';
        case Encoding::kUserPassword:
          // ':' separates user from password, so it is escaped too.
          return c == '@' || c == '/' || c == '?' || c == ':';
        case Encoding::kQueryComponent:
          return true;
        case Encoding::kFragment:
          return false;
        default:
          break;
      }
      break;
    default:
      break;
  }
  // Besides the reserved characters above, a fragment also keeps '!', '(', ')' and '*' unescaped.
  if (mode == Encoding::kFragment) {
    switch (c) {
      case '!': case '(': case ')': case '*':
        return false;
      default:
        break;
    }
  }
  // Everything else is escaped, including the space, '%' and every non-ASCII byte.
  return true;
}

std::string Escape(std::string_view s, Encoding mode) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The first pass counts the extra bytes, so out is reserved only once; if nothing needs
  // escaping, the input is returned as it is. A space in query mode becomes '+' and adds no bytes.
  // "a b" in path mode adds 2 and gives "a%20b".
  size_t extra = 0;
  bool changed = false;
  for (unsigned char c : s) {
    if (!ShouldEscape(c, mode)) continue;
    changed = true;
    if (!(c == ' ' && mode == Encoding::kQueryComponent)) extra += 2;
  }
  if (!changed) return std::string(s);
  std::string out;
  out.reserve(s.size() + extra);
  for (unsigned char c : s) {
    if (!ShouldEscape(c, mode)) {
      out += static_cast<char>(c);
    } else if (c == ' ' && mode == Encoding::kQueryComponent) {
      out += '+';
    } else {
      out += '%';
      // The high nibble comes first: a byte 0x2F is written as "%2F".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

Result<std::string> Unescape(std::string_view s, Encoding mode) {
  bool changed = false;
  // The first pass validates every escape and decides whether decoding changes anything. The
  // second pass relies on that check and reads s[i + 2] without bounds checks.
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '%') {
      changed = true;
      // An escape needs two hex digits after '%': "%4" at the end fails, and the error quotes up
      // to three bytes from the '%'.
      if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) {
        return escapeError(s.substr(i, 3));
      }
      const std::string_view seq = s.substr(i, 3);
      const unsigned char v = static_cast<unsigned char>(unhex(s[i + 1]) << 4 | unhex(s[i + 2]));
      // A host escapes only non-ASCII bytes, except "%25" that introduces an IPv6 zone (RFC 6874).
      if (mode == Encoding::kHost && v < 0x80 && seq != "%25") return escapeError(seq);
      // A zone may escape only what it could hold unescaped (and spaces, which some systems put there).
      if (mode == Encoding::kZone && seq != "%25" && v != ' ' && ShouldEscape(v, Encoding::kHost)) {
        return escapeError(seq);
      }
      i += 3;
      continue;
    }
    if (c == '+') {
      // A '+' means a space only in query mode; in every other mode it stays as it is.
      changed = changed || mode == Encoding::kQueryComponent;
    } else if ((mode == Encoding::kHost || mode == Encoding::kZone) && static_cast<unsigned char>(c) < 0x80 &&
               ShouldEscape(static_cast<unsigned char>(c), mode)) {
      return NewError("invalid character " + GoQuote(s.substr(i, 1)) + " in host name");
    }
    ++i;
  }
  if (!changed) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      out += static_cast<char>(unhex(s[i + 1]) << 4 | unhex(s[i + 2]));
      i += 2;
    } else if (s[i] == '+' && mode == Encoding::kQueryComponent) {
      out += ' ';
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace url_detail

using url_detail::Encoding;

std::string QueryEscape(std::string_view s) { return url_detail::Escape(s, Encoding::kQueryComponent); }
std::string PathEscape(std::string_view s) { return url_detail::Escape(s, Encoding::kPathSegment); }
Result<std::string> QueryUnescape(std::string_view s) {
  return url_detail::Unescape(s, Encoding::kQueryComponent);
}
Result<std::string> PathUnescape(std::string_view s) { return url_detail::Unescape(s, Encoding::kPathSegment); }

std::string Values::Get(std::string_view key) const {
  auto it = map_.find(key);
  // A key kept with an empty vector reads like an absent one: "".
  if (it == map_.end() || it->second.empty()) return {};
  return it->second.front();
}

// Replaces every earlier value of key with this single value.
void Values::Set(std::string key, std::string value) { map_[std::move(key)] = {std::move(value)}; }

void Values::Add(std::string key, std::string value) { map_[std::move(key)].push_back(std::move(value)); }

void Values::Del(std::string_view key) {
  if (auto it = map_.find(key); it != map_.end()) map_.erase(it);
}

bool Values::Has(std::string_view key) const { return map_.find(key) != map_.end(); }

const std::vector<std::string>& Values::All(std::string_view key) const {
  // A static empty vector, so the returned reference stays valid even for an absent key.
  static const std::vector<std::string> kNone;
  auto it = map_.find(key);
  return it == map_.end() ? kNone : it->second;
}

std::string Values::Encode() const {
  std::string out;
  // The map keeps keys sorted, so the output order does not depend on insertion order. A key with
  // no values writes nothing.
  for (const auto& [key, values] : map_) {
    const std::string escapedKey = QueryEscape(key);
    for (const std::string& value : values) {
      if (!out.empty()) out += '&';
      out += escapedKey;
      out += '=';
      out += QueryEscape(value);
    }
  }
  return out;
}

std::pair<Values, Error> ParseQuery(std::string_view query) {
  Values values;
  Error first;
  // Example: "a=1&&b;c=2&d" gives a=["1"] and d=[""]. The empty pair is skipped, and "b;c=2" is
  // dropped with the semicolon error.
  while (!query.empty()) {
    std::string_view pair = query;
    if (size_t amp = query.find('&'); amp != std::string_view::npos) {
      pair = query.substr(0, amp);
      query.remove_prefix(amp + 1);
    } else {
      query = {};
    }
    if (pair.find(';') != std::string_view::npos) {
      if (!first) first = NewError("invalid semicolon separator in query");
      continue;
    }
    if (pair.empty()) continue;
    std::string_view rawKey = pair, rawValue;
    if (size_t eq = pair.find('='); eq != std::string_view::npos) {
      rawKey = pair.substr(0, eq);
      rawValue = pair.substr(eq + 1);
    }
    Result<std::string> key = QueryUnescape(rawKey);
    // The value is decoded only after the key succeeds, so a failure of either ends up in value.
    // Only the first failure is kept.
    Result<std::string> value = key ? QueryUnescape(rawValue) : Result<std::string>(key.Err());
    if (!value) {
      if (!first) first = value.Err();
      continue;
    }
    values.Add(std::move(*key), std::move(*value));
  }
  return {std::move(values), first};
}

}  // namespace tolvy::base

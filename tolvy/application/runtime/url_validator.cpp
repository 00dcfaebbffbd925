/*
 * Runs a raw URL through a fixed order of checks, and the first one that fails decides the error
 * text. The order is null bytes, control runes, parsing, the scheme, a host for web schemes, shell
 * metacharacters and then a list of refused code points. Only a URL that passes every check is
 * returned, rebuilt from its parsed form.
 */
#include "tolvy/application/runtime/url_validator.hpp"

#include <array>

#include "tolvy/base/ascii.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/base/url.hpp"
#include "tolvy/base/utf8.hpp"

namespace tolvy::application {
namespace {

// Characters a shell or the opener could read as syntax.
constexpr std::string_view kShellMetacharacters = ";|`$\\<> \t\n\r";

// True for any code point in a fixed list of single values and closed ranges; one match anywhere
// refuses the whole URL.
bool dangerousRune(char32_t r) {
  return r <= 0x1F || r == 0x7F || r == 0xA0 || r == 0x1680 || (r >= 0x2000 && r <= 0x200F) ||
         (r >= 0x2028 && r <= 0x202F) || r == 0x205F || r == 0x3000 || r == 0xFEFF ||
         (r >= 0x2060 && r <= 0x2064) || (r >= 0x206A && r <= 0x206F) || (r >= 0xFFF0 && r <= 0xFFFF);
}

bool refusedScheme(const std::string& lower) {
  // Compared after lower-casing; the empty entry refuses text with no scheme at all, such as
  // "example.com/x".
  static constexpr std::array<std::string_view, 5> kRefused{"", "javascript", "data", "file", "ftp"};
  for (std::string_view s : kRefused) {
    if (lower == s) return true;
  }
  return false;
}

}  // namespace

base::Result<std::string> ValidateAndSanitizeURL(std::string_view rawURL) {
  if (rawURL.find('\0') != std::string_view::npos) return base::NewError("null bytes not allowed in URL");
  for (size_t i = 0; i < rawURL.size();) {
    const base::utf8::Decoded d = base::utf8::DecodeRune(rawURL, i);
    // Tab passes here and is left to the later checks; i counts bytes, so after a two-byte rune it
    // moves on by two.
    if (d.rune < 0x20 && d.rune != '\t') {
      return base::Errorf("control character at position %d not allowed", i);
    }
    i += d.size;
  }
  base::Result<base::URL> parsed = base::ParseURL(rawURL);
  if (!parsed) return base::Errorf("invalid URL format: %v", parsed.Err());
  const base::URL& u = *parsed;
  const std::string scheme = base::ToLowerASCII(u.Scheme);
  if (refusedScheme(scheme)) return base::NewError("scheme not allowed");
  // Only web schemes need a host; mailto and custom schemes pass without one.
  if ((scheme == "http" || scheme == "https") && u.Host.empty()) {
    // The scheme as the text writes it; the parsed one is lower case.
    return base::Errorf("missing host for %s URL", rawURL.substr(0, rawURL.find(':')));
  }
  // Scanned on the raw bytes, so a literal space is refused while its %20 escape passes.
  if (rawURL.find_first_of(kShellMetacharacters) != std::string_view::npos) {
    return base::NewError("shell metacharacters not allowed");
  }
  for (size_t i = 0; i < rawURL.size();) {
    const base::utf8::Decoded d = base::utf8::DecodeRune(rawURL, i);
    if (dangerousRune(d.rune)) return base::NewError("dangerous unicode characters not allowed");
    i += d.size;
  }
  return u.String();
}

}  // namespace tolvy::application

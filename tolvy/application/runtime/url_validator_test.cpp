/*
 * Table-driven test of URL validation: each input maps to its normal form or to its error text.
 * One table covers both outcomes and also pins which check fires first when several could.
 */
#include "tolvy/application/runtime/url_validator.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tolvy::application {
namespace {

struct urlCase {
  std::string in;
  std::string want;  // the normal form, or "error: <text>"
};

TEST(URLValidatorTest, ChecksRunInOrderAndTheFirstFailureDecides) {
  using namespace std::string_literals;
  const urlCase cases[] = {
      {"https://example.com/path/to?q=1#top", "https://example.com/path/to?q=1#top"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"myapp://open/thing", "myapp://open/thing"},
      {"HTTPS://Example.com/a%20b", "https://Example.com/a%20b"},
      {"https://a.com/\0x"s, "error: null bytes not allowed in URL"},
      // The offset counts bytes: "é" is two.
      {"https://a.com/\xc3\xa9\x01", "error: control character at position 16 not allowed"},
      {"https://a.com/\n", "error: control character at position 14 not allowed"},
      {"https://a.com/\x7f", "error: invalid URL format: parse \"https://a.com/\\x7f\": net/url: invalid control character in URL"},
      {"javascript:alert(1)", "error: scheme not allowed"},
      {"JAVASCRIPT:alert(1)", "error: scheme not allowed"},
      // The scheme is refused before the space is looked at.
      {"javascript:a b", "error: scheme not allowed"},
      {"data:text/html,x", "error: scheme not allowed"},
      {"file:///etc/passwd", "error: scheme not allowed"},
      {"ftp://h/x", "error: scheme not allowed"},
      {"example.com/x", "error: scheme not allowed"},
      {"http:/only/a/path", "error: missing host for http URL"},
      {"HTTPS:///x", "error: missing host for HTTPS URL"},
      {"https://a.com/a b", "error: shell metacharacters not allowed"},
      // A tab passes the control check; the URL parser refuses it before the metacharacters are looked at.
      {"https://a.com/a\tb",
       "error: invalid URL format: parse \"https://a.com/a\\tb\": net/url: invalid control character in URL"},
      {"https://a.com/$(id)", "error: shell metacharacters not allowed"},
      {"https://a.com/x;y", "error: shell metacharacters not allowed"},
      {"https://a.com/\xe2\x80\x8b", "error: dangerous unicode characters not allowed"},
      {"https://a.com/\xef\xbb\xbf", "error: dangerous unicode characters not allowed"},
      {"https://a.com/\xc2\xa0", "error: dangerous unicode characters not allowed"},
      {"https://a.com/\xe2\x81\xa0", "error: dangerous unicode characters not allowed"},
  };
  for (const auto& c : cases) {
    base::Result<std::string> got = ValidateAndSanitizeURL(c.in);
    // Turns an error into the same "error: " form the table uses, so success and failure compare
    // as one string.
    const std::string text = got ? *got : "error: " + got.Err().Message();
    // Printing the input makes a failing row identifiable.
    EXPECT_EQ(text, c.want) << c.in;
  }
}

}  // namespace
}  // namespace tolvy::application

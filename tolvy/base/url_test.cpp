#include "tolvy/base/url.hpp"

#include <gtest/gtest.h>

namespace tolvy::base {
namespace {

URL mustParse(std::string_view raw) {
  Result<URL> url = ParseURL(raw);
  EXPECT_TRUE(url.Ok()) << raw << ": " << url.Err().Message();
  return url.Ok() ? *url : URL{};
}

TEST(URLTest, ParseSplitsFieldsAndRoundTrips) {
  struct Case {
    std::string raw;
    std::string scheme, opaque, user, host, path, rawPath, rawQuery, fragment;
    std::string string;  // String() when it differs from raw
  };
  const Case cases[] = {
      {"http://www.example.com", "http", "", "", "www.example.com", "", "", "", "", ""},
      {"http://www.example.com/", "http", "", "", "www.example.com", "/", "", "", "", ""},
      {"http://www.example.com/file%20one%26two", "http", "", "", "www.example.com", "/file one&two",
       "/file%20one%26two", "", "", ""},
      {"http://user:pa%3Ass@host:8080/p?q=1#frag", "http", "", "user:pa%3Ass", "host:8080", "/p", "", "q=1",
       "frag", ""},
      {"mailto:webmaster@example.com", "mailto", "webmaster@example.com", "", "", "", "", "", "", ""},
      {"HTTP://Host/a?", "http", "", "", "Host", "/a", "", "", "", "http://Host/a?"},
      {"/a/b?x=%20y", "", "", "", "", "/a/b", "", "x=%20y", "", ""},
      {"//host/x", "", "", "", "host", "/x", "", "", "", ""},
      {"http://[fe80::1%25en0]:8080/", "http", "", "", "[fe80::1%en0]:8080", "/", "", "", "", ""},
      {"http://x/a%2Fb", "http", "", "", "x", "/a/b", "/a%2Fb", "", "", ""},
      {"http://x/a b#c d", "http", "", "", "x", "/a b", "/a b", "", "c d", "http://x/a%20b#c%20d"},
      {"http://x/#a%2Fb", "http", "", "", "x", "/", "", "", "a/b", ""},
      {"file:///etc/hosts", "file", "", "", "", "/etc/hosts", "", "", "", ""},
      {"file:/etc/hosts", "file", "", "", "", "/etc/hosts", "", "", "", ""},
      {"tolvy://localhost", "tolvy", "", "", "localhost", "", "", "", "", ""},
      {"./this:that", "", "", "", "", "./this:that", "", "", "", ""},
      {"*", "", "", "", "", "*", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    URL u = mustParse(c.raw);
    EXPECT_EQ(u.Scheme, c.scheme);
    EXPECT_EQ(u.Opaque, c.opaque);
    EXPECT_EQ(u.User ? u.User->String() : "", c.user);
    EXPECT_EQ(u.Host, c.host);
    EXPECT_EQ(u.Path, c.path);
    EXPECT_EQ(u.RawPath, c.rawPath);
    EXPECT_EQ(u.RawQuery, c.rawQuery);
    EXPECT_EQ(u.Fragment, c.fragment);
    EXPECT_EQ(u.String(), c.string.empty() ? c.raw : c.string);
    EXPECT_EQ(mustParse(u.String()).String(), u.String());
  }
  URL u = mustParse("http://user:pa%3Ass@host/");
  EXPECT_EQ(u.User->Username(), "user");
  EXPECT_EQ(u.User->Password(), std::make_pair(std::string("pa:ss"), true));
}

TEST(URLTest, ParseRejectsMalformedInput) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://[::1", "parse \"http://[::1\": missing ']' in host"},
      {"http://host:port/", "parse \"http://host:port/\": invalid port \":port\" after host"},
      {"http://a b.com/", "parse \"http://a b.com/\": invalid character \" \" in host name"},
      {"http://x/%zz", "parse \"http://x/%zz\": invalid URL escape \"%zz\""},
      {"http://x/%4", "parse \"http://x/%4\": invalid URL escape \"%4\""},
      {"http://x/\n", "parse \"http://x/\\n\": net/url: invalid control character in URL"},
      {":foo", "parse \":foo\": missing protocol scheme"},
      {"a:b/c:d", ""},  // opaque, accepted
      {"cache_object/x:y", ""},
      {"cache_object:foo/bar", "parse \"cache_object:foo/bar\": first path segment in URL cannot contain colon"},
      {"x:y/z", ""},
      {"1http://x", "parse \"1http://x\": first path segment in URL cannot contain colon"},
      {"http://us er@x/", "parse \"http://us er@x/\": net/url: invalid userinfo"},
      {"http://x/#%zz", "parse \"http://x/#%zz\": invalid URL escape \"%zz\""},
      {"http://%41/", "parse \"http://%41/\": invalid URL escape \"%41\""},
      // Brackets hold IPv6 addresses only, and a colon outside them starts the port.
      {"http://[test.com]/", "parse \"http://[test.com]/\": invalid IPv6 host \"test.com\""},
      {"http://[1.2.3.4]/", "parse \"http://[1.2.3.4]/\": invalid IPv6 host \"1.2.3.4\""},
      {"http://example.com[::1", "parse \"http://example.com[::1\": invalid port \"::1\" after host"},
      {"http://localhost:1:2", "parse \"http://localhost:1:2\": invalid port \":1:2\" after host"},
      {"HTTPS://localhost:1:2", "parse \"HTTPS://localhost:1:2\": invalid port \":1:2\" after host"},
      // Other schemes take the port from the last colon: some list several hosts.
      {"postgres://host1:1,host2:2,host3:3/db", ""},
      {"mongodb://a:27017,b:27018/?replicaSet=r", ""},
      {"postgres://h1:1,h2:x/db", "parse \"postgres://h1:1,h2:x/db\": invalid port \":x\" after host"},
      {"http://[::1]:80", ""},
      {"http://[::ffff:1.2.3.4]/", ""},
      {"http://[fe80::1%25en0]:8080/", ""},
  };
  for (const auto& [raw, message] : cases) {
    Result<URL> u = ParseURL(raw);
    if (message.empty()) {
      EXPECT_TRUE(u.Ok()) << raw;
      continue;
    }
    ASSERT_FALSE(u.Ok()) << raw;
    EXPECT_EQ(u.Err().Message(), message);
    const URLError* typed = As<URLError>(u.Err());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->Op, "parse");
  }
}

TEST(URLTest, RequestURIAndHostParts) {
  URL u = mustParse("http://[::1]:8080/a%2Fb%20c?x=1");
  EXPECT_EQ(u.RequestURI(), "/a%2Fb%20c?x=1");
  EXPECT_EQ(u.Hostname(), "::1");
  EXPECT_EQ(u.Port(), "8080");
  EXPECT_EQ(mustParse("http://example.com").RequestURI(), "/");
  EXPECT_EQ(mustParse("http://example.com:").Port(), "");
  EXPECT_EQ(mustParse("http://example.com:").Hostname(), "example.com");
  URL multi = mustParse("postgres://host1:1,host2:2,host3:3/db");
  EXPECT_EQ(multi.Host, "host1:1,host2:2,host3:3");
  EXPECT_EQ(multi.Port(), "3");

  Result<URL> r = ParseRequestURI("/path?q=v");
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(r->Path, "/path");
  EXPECT_EQ(r->RawQuery, "q=v");
  Result<URL> withHash = ParseRequestURI("/a#b");
  ASSERT_TRUE(withHash.Ok());
  EXPECT_EQ(withHash->Path, "/a#b");  // a request target has no fragment
  EXPECT_FALSE(ParseRequestURI("relative/path").Ok());
  EXPECT_FALSE(ParseRequestURI("").Ok());
  // "//x" in a request target is a path, not an authority.
  Result<URL> slashes = ParseRequestURI("//x/y");
  ASSERT_TRUE(slashes.Ok());
  EXPECT_EQ(slashes->Host, "");
  EXPECT_EQ(slashes->Path, "//x/y");
}

// RFC 3986 section 5.4: the normal and abnormal examples against "http://a/b/c/d;p?q".
TEST(URLTest, ResolveReferenceFollowsRFC3986Examples) {
  const std::pair<std::string, std::string> cases[] = {
      // 5.4.1 normal examples
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../", "http://a/"},
      {"../../g", "http://a/g"},
      // 5.4.2 abnormal examples
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g#s/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
      {"http:g", "http:g"},  // the strict reading
  };
  const URL base = mustParse("http://a/b/c/d;p?q");
  for (const auto& [ref, want] : cases) {
    EXPECT_EQ(base.ResolveReference(mustParse(ref)).String(), want) << ref;
    Result<URL> viaParse = base.Parse(ref);
    ASSERT_TRUE(viaParse.Ok());
    EXPECT_EQ(viaParse->String(), want) << ref;
  }
  // The start URL of a window: a path, a file name and an absolute URL against the private origin.
  const URL origin = mustParse("tolvy://localhost");
  EXPECT_EQ(origin.ResolveReference(mustParse("/")).String(), "tolvy://localhost/");
  EXPECT_EQ(origin.ResolveReference(mustParse("page.html")).String(), "tolvy://localhost/page.html");
  EXPECT_EQ(origin.ResolveReference(mustParse("https://x.test/a/../b")).String(), "https://x.test/b");
  // An escaped slash in the reference survives resolution.
  EXPECT_EQ(mustParse("http://a/b/").ResolveReference(mustParse("c%2Fd")).String(), "http://a/b/c%2Fd");
}

TEST(URLTest, EscapingPerComponent) {
  EXPECT_EQ(QueryEscape("a b/c?d=e&f+g~"), "a+b%2Fc%3Fd%3De%26f%2Bg~");
  EXPECT_EQ(PathEscape("a b/c?d=e&f+g~"), "a%20b%2Fc%3Fd=e&f+g~");
  EXPECT_EQ(QueryEscape("\xe2\x82\xac"), "%E2%82%AC");
  EXPECT_EQ(*QueryUnescape("a+b%2Fc%e2%82%ac"), "a b/c\xe2\x82\xac");
  EXPECT_EQ(*PathUnescape("a+b%20c"), "a+b c");
  EXPECT_EQ(QueryUnescape("%").Err().Message(), "invalid URL escape \"%\"");
  EXPECT_EQ(PathUnescape("a%2").Err().Message(), "invalid URL escape \"%2\"");
}

TEST(URLTest, QueryParseAndEncode) {
  auto [values, err] = ParseQuery("b=2&a=1&a=%20x&c&d=&e=%zz&f=ok");
  EXPECT_EQ(err.Message(), "invalid URL escape \"%zz\"");
  EXPECT_EQ(values.All("a"), (std::vector<std::string>{"1", " x"}));
  EXPECT_EQ(values.Get("b"), "2");
  EXPECT_TRUE(values.Has("c"));
  EXPECT_EQ(values.Get("c"), "");
  EXPECT_FALSE(values.Has("e"));
  EXPECT_EQ(values.Get("f"), "ok");
  EXPECT_EQ(values.Encode(), "a=1&a=+x&b=2&c=&d=&f=ok");

  auto [semi, semiErr] = ParseQuery("a=1;b=2&c=3");
  EXPECT_EQ(semiErr.Message(), "invalid semicolon separator in query");
  EXPECT_FALSE(semi.Has("a"));
  EXPECT_EQ(semi.Get("c"), "3");

  Values v;
  v.Set("name", "A&B");
  v.Add("x", "1");
  v.Add("x", "2");
  v.Del("x");
  EXPECT_EQ(v.Encode(), "name=A%26B");
  EXPECT_EQ(mustParse("/p?object=1&args=%7B%22a%22%3A1%7D").Query().Get("args"), "{\"a\":1}");
}

TEST(URLTest, JoinPathCleansAndKeepsTrailingSlash) {
  EXPECT_EQ(mustParse("https://x.test/a/b").JoinPath({"c", "../d", "e/"}).String(), "https://x.test/a/b/d/e/");
  EXPECT_EQ(mustParse("https://x.test").JoinPath({"../../x"}).String(), "https://x.test/x");
  EXPECT_EQ(mustParse("a/b").JoinPath({"../../../c"}).String(), "c");
  EXPECT_EQ(mustParse("https://x.test/a").JoinPath({"b c"}).Path, "/a/b c");
  // With nothing to join, an empty path becomes the root; a relative one stays as it is.
  EXPECT_EQ(mustParse("https://h").JoinPath({}).String(), "https://h/");
  EXPECT_EQ(mustParse("a/b").JoinPath({}).String(), "a/b");
}

}  // namespace
}  // namespace tolvy::base

/*
 * Exercises GetStartURL in order through plain origin, bad input, the port taken from the
 * development server, concurrent callers, and the port persisting after the variable is unset.
 */
#include "tolvy/internal/assetserver/start_url.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace tolvy::internal::assetserver {
namespace {

// On failure the test is marked failed and "" is returned, so the later comparisons fail too.
std::string startURL(std::string_view windowURL) {
  base::Result<std::string> url = GetStartURL(windowURL);
  EXPECT_TRUE(url.Ok()) << windowURL << ": " << url.Err().Message();
  return url.ValueOr("");
}

// One test, because the development server's port stays with the origin for the rest of the process.
TEST(StartURLTest, ResolvesAgainstThePrivateOriginThenTakesTheDevServersPort) {
  ::unsetenv("FRONTEND_DEVSERVER_URL");
  EXPECT_EQ(startURL(""), "tolvy://localhost");
  EXPECT_EQ(startURL("/"), "tolvy://localhost/");
  EXPECT_EQ(startURL("settings.html?tab=2#top"), "tolvy://localhost/settings.html?tab=2#top");
  EXPECT_EQ(startURL("/a/../b/"), "tolvy://localhost/b/");
  EXPECT_EQ(startURL("https://example.com/x"), "https://example.com/x");
  // "%zz" is not a valid escape, so parsing fails and the message wraps the parser's error.
  base::Result<std::string> bad = GetStartURL("%zz");
  ASSERT_FALSE(bad.Ok());
  EXPECT_EQ(bad.Err().Message(), "error parsing URL: parse \"%zz\": invalid URL escape \"%zz\"");

  ::setenv("FRONTEND_DEVSERVER_URL", "://no-scheme", 1);
  base::Result<std::string> env = GetStartURL("/");
  ASSERT_FALSE(env.Ok());
  EXPECT_EQ(env.Err().Message(),
            "error parsing environment variable `FRONTEND_DEVSERVER_URL`: parse \"://no-scheme\": missing protocol "
            "scheme. Please check your `Taskfile.yml` file");

  // No port: the origin stays as it is.
  ::setenv("FRONTEND_DEVSERVER_URL", "http://devbox", 1);
  EXPECT_EQ(startURL("/"), "tolvy://localhost/");

  ::setenv("FRONTEND_DEVSERVER_URL", "http://127.0.0.1:5173", 1);
  // Every caller at once sees the same origin.
  std::vector<std::string> seen(8);
  std::vector<std::thread> callers;
  for (size_t i = 0; i < seen.size(); ++i) callers.emplace_back([&seen, i] { seen[i] = startURL("/"); });
  for (auto& t : callers) t.join();
  for (const std::string& url : seen) EXPECT_EQ(url, "tolvy://localhost:5173/");
  EXPECT_EQ(startURL(""), "tolvy://localhost:5173");

  ::unsetenv("FRONTEND_DEVSERVER_URL");
  // The port persists after the variable is gone, and a relative name resolves onto it.
  EXPECT_EQ(startURL("index.html"), "tolvy://localhost:5173/index.html");
}

}  // namespace
}  // namespace tolvy::internal::assetserver

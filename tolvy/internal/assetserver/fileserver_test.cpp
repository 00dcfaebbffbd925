// The file-tree server behind the asset server, served through the whole chain as pages meet it.
#include "tolvy/internal/assetserver/fileserver.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tolvy/base/dirfs.hpp"
#include "tolvy/internal/assetserver/assetserver.hpp"
#include "tolvy/internal/assetserver/default_index.hpp"
#include "tolvy/internal/assetserver/fixtures_test.hpp"

namespace tolvy::internal::assetserver {
namespace {

using testing::serve;

// Wraps the file server in the whole asset server, so each request passes through the same chain a
// page's request does. The Result of NewAssetServer is dereferenced directly, because these tests
// expect construction to succeed.
std::shared_ptr<AssetServer> serverFor(const base::FS& tree) {
  return *NewAssetServer({.Handler = NewAssetFileServer(tree)});
}

// distTree keeps everything under dist/, so "/" reaches dist/index.html. The cases cover the
// ".html" fallback, directory indexes, cleaned paths ("/./sub//index.html" reaches
// sub/index.html), misses, and the two 500 replies for a trailing slash that does not match the
// kind of entry.
TEST(FileServerTest, ServesTheFrontEndFromTheDirectoryOfIndexHTML) {
  auto server = serverFor(testing::distTree());
  struct Case {
    std::string target;
    int code;
    std::string_view body;
    std::string_view type;
  };
  const Case cases[] = {
      {"/", 200, testing::kIndex, "text/html; charset=utf-8"},
      {"/index.html", 200, testing::kIndex, "text/html; charset=utf-8"},
      {"/app.js", 200, testing::kApp, "text/javascript; charset=utf-8"},
      {"/about", 200, testing::kAbout, "text/html; charset=utf-8"},  // the ".html" fallback
      {"/about.html", 200, testing::kAbout, "text/html; charset=utf-8"},
      {"/sub/", 200, testing::kSubIndex, "text/html; charset=utf-8"},
      {"/sub/index.html", 200, testing::kSubIndex, "text/html; charset=utf-8"},
      {"/./sub//index.html", 200, testing::kSubIndex, "text/html; charset=utf-8"},
      {"/about.txt", 404, "", ""},
      {"/dist/app.js", 404, "", ""},  // the tree is narrowed to dist
      {"/missing/", 404, "", ""},
      {"/sub", 500,
       "a directory has been requested without a trailing slash, please add a trailing slash to your request\n",
       "text/plain; charset=utf-8"},
      {"/app.js/", 500,
       "a file has been requested with a trailing slash, please remove the trailing slash from your request\n",
       "text/plain; charset=utf-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    auto rec = serve(*server, c.target);
    EXPECT_EQ(rec.Code(), c.code);
    EXPECT_EQ(rec.Body(), c.body);
    // An empty type means the case checks no Content-Type; this is so for the 404 replies, whose
    // body is also expected empty.
    if (!c.type.empty()) {
      EXPECT_EQ(rec.SentHeader().Get("Content-Type"), c.type);
    }
    // Only whole successful replies must advertise byte ranges and a Content-Length equal to the
    // body's size. For "/app.js" that size is kApp.size(), which is 26.
    if (c.code == 200) {
      EXPECT_EQ(rec.SentHeader().Get("Accept-Ranges"), "bytes");
      EXPECT_EQ(rec.SentHeader().Get("Content-Length"), std::to_string(c.body.size()));
    }
  }
}

// "bytes=8-15" is inclusive, so 8 bytes come back as 206 with the total size after the slash. A
// range starting at 1000, past the 26-byte file, is answered 416.
TEST(FileServerTest, RangesConditionsAndHeadAreAnswered) {
  auto server = serverFor(testing::distTree());
  auto range = serve(*server, "/app.js", {{"Range", "bytes=8-15"}});
  EXPECT_EQ(range.Code(), 206);
  EXPECT_EQ(range.Body(), testing::kApp.substr(8, 8));
  EXPECT_EQ(range.SentHeader().Get("Content-Range"), "bytes 8-15/" + std::to_string(testing::kApp.size()));
  EXPECT_EQ(range.SentHeader().Get("Content-Length"), "8");
  EXPECT_EQ(range.SentHeader().Get("Content-Type"), "text/javascript; charset=utf-8");

  auto beyond = serve(*server, "/app.js", {{"Range", "bytes=1000-"}});
  EXPECT_EQ(beyond.Code(), 416);

  // HEAD sends no body but still declares the full length the GET body would have.
  auto head = serve(*server, "/app.js", {}, "HEAD");
  EXPECT_EQ(head.Code(), 200);
  EXPECT_EQ(head.Body(), "");
  EXPECT_EQ(head.SentHeader().Get("Content-Length"), std::to_string(testing::kApp.size()));
}

// Each target hides ".." or "/" behind percent-encoding, or carries an encoded NUL. They are tried
// against both a tree on disk and an embedded one, and every one must be 404 without the secret's
// text.
TEST(FileServerTest, PathsThatLeaveTheTreeAreNotFound) {
  // A directory tree on disk with a secret beside it: no request may reach the secret.
  const auto root = std::filesystem::path(::testing::TempDir()) / "assetserver_escape";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "site" / "dist");
  std::ofstream(root / "secret.txt") << "top secret";
  std::ofstream(root / "site" / "dist" / "index.html") << testing::kIndex;
  const base::DirFS dir((root / "site").string());
  const base::EmbedFS embedded = testing::distTree();

  for (const base::FS* tree : {static_cast<const base::FS*>(&dir), static_cast<const base::FS*>(&embedded)}) {
    auto server = serverFor(*tree);
    for (const char* target : {"/..%2F..%2Fsecret.txt", "/..%2F..%2F..%2Fsecret", "/%2Fsecret.txt",
                               "/%2E%2E/%2E%2E/secret.txt", "/..%2F..%2Fetc%2Fpasswd", "/a%00b"}) {
      SCOPED_TRACE(target);
      auto rec = serve(*server, target);
      EXPECT_EQ(rec.Code(), 404);
      EXPECT_EQ(rec.Body().find("top secret"), std::string::npos);
    }
    // The root still serves after the attempts, so the 404s come from rejecting those paths and
    // not from a broken server.
    EXPECT_EQ(serve(*server, "/").Body(), testing::kIndex);
  }
  std::filesystem::remove_all(root);
}

TEST(FileServerTest, TheShallowestWholeIndexHTMLChoosesTheRoot) {
  const std::string_view a = "a", b = "b", c = "c";
  struct Case {
    std::vector<base::EmbeddedFile> files;
    std::string_view rootBody;
  };
  const Case cases[] = {
      // At the root, it wins over deeper ones.
      {{{"index.html", a.data(), 1}, {"dist/index.html", b.data(), 1}}, a},
      // The shortest path wins; among equally short ones the first in name order.
      {{{"aa/bb/index.html", a.data(), 1}, {"zz/index.html", b.data(), 1}, {"yy/index.html", c.data(), 1}}, c},
      // Only a whole last segment counts: "myindex.html" is no index.
      {{{"dist/myindex.html", a.data(), 1}, {"www/deep/index.html", b.data(), 1}}, b},
  };
  // Each case builds a fresh tree and server; only the body served for "/" shows which index.html
  // chose the root.
  for (const Case& test : cases) {
    const base::EmbedFS tree(test.files);
    EXPECT_EQ(serve(*serverFor(tree), "/").Body(), test.rootBody);
  }
}

// No whole index.html exists, because "myindex.html" does not count. Each request then fails with
// the same problem text, and that failure is logged once per request with the url as its first
// attribute.
TEST(FileServerTest, ATreeWithoutIndexHTMLAnswersEveryRequestWithTheProblem) {
  const std::string_view js = "x";
  const base::EmbeddedFile files[] = {
      {"frontend/dist/app.js", js.data(), 1},
      {"frontend/dist/myindex.html", js.data(), 1},
      {"frontend/dist/css/site.css", js.data(), 1},
  };
  auto records = std::make_shared<testing::recordingHandler>();
  auto server = *NewAssetServer({
      .Handler = NewAssetFileServer(base::EmbedFS(files)),
      .Logger = std::make_shared<base::slog::Logger>(records),
  });
  const std::string problem =
      "no `index.html` could be found in your Assets fs.FS, please make sure the embedded directory "
      "'frontend/dist' is correct and contains your assets\n";
  auto rec = serve(*server, "/app.js");
  EXPECT_EQ(rec.Code(), 500);
  EXPECT_EQ(rec.Body(), problem);
  auto logged = records->Find("[AssetFileServerFS] Unable to handle request");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].Attrs[0].String(), "url=/app.js");

  // The root document's 500 is not a "not found": the problem reaches the page.
  EXPECT_EQ(serve(*server, "/").Body(), problem);

  // A tree on disk is not embedded: the message names no embedded directory.
  const auto root = std::filesystem::path(::testing::TempDir()) / "assetserver_noindex";
  std::filesystem::create_directories(root);
  auto fromDisk = serve(*serverFor(base::DirFS(root.string())), "/x");
  EXPECT_EQ(fromDisk.Code(), 500);
  EXPECT_EQ(fromDisk.Body(), "no `index.html` could be found in your Assets fs.FS\n");
  std::filesystem::remove_all(root);
}

// The logger records from Info level. The "file" attribute is the path inside the narrowed tree:
// "sub" for "/sub/" and "." for the root.
TEST(FileServerTest, RequestsAreLoggedWithTheFileTheyName) {
  auto records = std::make_shared<testing::recordingHandler>(base::slog::Level::Info);
  auto server = *NewAssetServer({
      .Handler = NewAssetFileServer(testing::distTree()),
      .Logger = std::make_shared<base::slog::Logger>(records),
  });
  serve(*server, "/sub/");
  serve(*server, "/");
  auto handling = records->Find("[AssetFileServerFS] Handling request");
  ASSERT_EQ(handling.size(), 2u);
  EXPECT_EQ(testing::attrTexts(handling[0]), (std::vector<std::string>{"url=/sub/", "file=sub"}));
  EXPECT_EQ(testing::attrTexts(handling[1]), (std::vector<std::string>{"url=/", "file=."}));
}

}  // namespace
}  // namespace tolvy::internal::assetserver

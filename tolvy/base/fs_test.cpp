// The behaviour both trees share, checked against one fixture: the committed folder testdata/tree, once
// built into this executable and once read from disk.
#include "tolvy/base/fs.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tolvy/base/dirfs.hpp"
#include "tolvy/base/embed.hpp"
#include "tolvy/base/quote.hpp"
#include "tolvy/embedded/base_testdata.hpp"

namespace tolvy::base {
namespace {

using namespace std::string_view_literals;

// "..a" and "a.." are ordinary names; only a segment that is exactly "." or ".." is refused.
TEST(ValidPathTest, FollowsTheRule) {
  for (std::string_view ok : {"."sv, "a"sv, "a/b"sv, "a.b/c"sv, ".a"sv, "..a"sv, "a.."sv, "a b/ü"sv}) {
    EXPECT_TRUE(ValidPath(ok)) << ok;
  }
  // The sv literals keep the embedded NUL bytes, which a plain C string would cut off.
  for (std::string_view bad : {""sv, "/"sv, "/x"sv, "../x"sv, ".."sv, "a/.."sv, "a//b"sv, "a/./b"sv, "./a"sv,
                               "a/"sv, "a/b/"sv, "a\0b"sv, "\0"sv}) {
    EXPECT_FALSE(ValidPath(bad)) << GoQuote(bad);
  }
}

std::vector<std::string> names(const std::vector<FileInfo>& entries) {
  std::vector<std::string> out;
  for (const FileInfo& e : entries) out.push_back(e.name + (e.isDir ? "/" : ""));
  return out;
}

// A readable case name plus a factory that builds a fresh tree for each test.
struct TreeCase {
  const char* name;
  std::function<std::shared_ptr<const FS>()> make;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

class TreeTest : public testing::TestWithParam<TreeCase> {
 protected:
  // Each test gets its own tree from the current parameter's factory.
  std::shared_ptr<const FS> fs = GetParam().make();
};

TEST_P(TreeTest, RefusesNamesThatBreakThePathRule) {
  // "frontend/" is refused for the trailing slash even though "frontend" exists, and "README.md\0"
  // for the NUL byte.
  for (std::string_view bad : {"../x"sv, "/x"sv, "a//b"sv, "a/./b"sv, "frontend/"sv, "README.md\0"sv, ""sv}) {
    // All four operations must wrap ErrInvalid in a PathError that keeps the offending path as
    // given.
    for (const Error& err : {fs->Open(bad).Err(), fs->Stat(bad).Err(), fs->ReadDir(bad).Err(), fs->Sub(bad).Err()}) {
      EXPECT_TRUE(Is(err, ErrInvalid())) << err.Message();
      ASSERT_NE(As<PathError>(err), nullptr);
      EXPECT_EQ(As<PathError>(err)->path, bad);
    }
  }
  EXPECT_EQ(fs->Open("../x").Err().Message(), "open ../x: invalid argument");
}

TEST_P(TreeTest, ListsDirectoriesInByteOrder) {
  auto root = fs->ReadDir(".");
  ASSERT_TRUE(root.Ok()) << root.Err().Message();
  // "frontend" sorts before "frontend-notes.txt" although "/" sorts after "-" in a flat list of paths.
  EXPECT_EQ(names(*root), (std::vector<std::string>{"README.md", "empty.txt", "frontend/", "frontend-notes.txt",
                                                    "frontend.md"}));
  // The byte size of README.md in the fixture, so the entry reports a real file size.
  EXPECT_EQ((*root)[0].size, 38);
  auto dist = fs->ReadDir("frontend/dist");
  ASSERT_TRUE(dist.Ok());
  EXPECT_EQ(names(*dist), (std::vector<std::string>{"app.js", "css/", "index.html"}));

  // The op is "read" even though the lookup itself runs under "open".
  EXPECT_EQ(fs->ReadDir("README.md").Err().Message(), "read README.md: not a directory");
  EXPECT_TRUE(Is(fs->ReadDir("nope").Err(), ErrNotExist()));
}

TEST_P(TreeTest, OpensAndStatsFilesAndDirectories) {
  auto file = fs->Open("frontend/dist/app.js");
  ASSERT_TRUE(file.Ok()) << file.Err().Message();
  EXPECT_EQ(file->Data(), "console.log(\"app\");\n");
  EXPECT_EQ(file->Stat().name, "app.js");
  EXPECT_EQ(file->Stat().size, 20);
  EXPECT_FALSE(file->Stat().isDir);

  auto dir = fs->Open("frontend");
  ASSERT_TRUE(dir.Ok());
  EXPECT_TRUE(dir->Stat().isDir);
  // A directory opens fine but has no data.
  EXPECT_EQ(dir->Data(), "");

  auto root = fs->Stat(".");
  ASSERT_TRUE(root.Ok());
  EXPECT_EQ(root->name, ".");
  EXPECT_TRUE(root->isDir);
  auto empty = fs->Stat("empty.txt");
  ASSERT_TRUE(empty.Ok());
  EXPECT_EQ(empty->size, 0);

  // A name below a file is as missing as a name that is not there.
  for (std::string_view missing : {"nope"sv, "frontend/nope.js"sv, "README.md/x"sv, "frontend/dist/app"sv}) {
    const Error err = fs->Open(missing).Err();
    EXPECT_TRUE(Is(err, ErrNotExist())) << missing << ": " << err.Message();
    EXPECT_TRUE(Is(fs->Stat(missing).Err(), ErrNotExist())) << missing;
  }
  EXPECT_EQ(fs->Open("nope").Err().Message(), "open nope: file does not exist");
}

TEST_P(TreeTest, SubServesASubtreeAndCannotLeaveIt) {
  auto dist = fs->Sub("frontend/dist");
  ASSERT_TRUE(dist.Ok()) << dist.Err().Message();
  auto index = (*dist)->Open("index.html");
  ASSERT_TRUE(index.Ok());
  EXPECT_EQ(index->Data(), "<!doctype html>\n<title>tree</title>\n");
  EXPECT_EQ(names(*(*dist)->ReadDir(".")), (std::vector<std::string>{"app.js", "css/", "index.html"}));

  auto css = (*dist)->Sub("css");
  ASSERT_TRUE(css.Ok());
  EXPECT_EQ((*css)->Open("site.css")->Data(), "body { margin: 0; }\n");
  // ".." fails the path rule before any lookup, so a subtree cannot reach its parent.
  EXPECT_TRUE(Is((*css)->Open("../index.html").Err(), ErrInvalid()));
  // README.md lies outside dist, so it is missing rather than invalid.
  EXPECT_TRUE(Is((*dist)->Open("README.md").Err(), ErrNotExist()));

  // Sub(".") gives a tree over the same root.
  auto same = fs->Sub(".");
  ASSERT_TRUE(same.Ok());
  EXPECT_TRUE((*same)->Stat("README.md").Ok());
  EXPECT_TRUE(Is(fs->Sub("nope").Err(), ErrNotExist()));
  EXPECT_EQ(fs->Sub("README.md").Err().Message(), "sub README.md: not a directory");
}

// Runs every TreeTest body against EmbedFS and DirFS over the same fixture, naming the instances
// "Embedded" and "Directory".
INSTANTIATE_TEST_SUITE_P(
    Trees, TreeTest,
    testing::Values(TreeCase{"Embedded", [] { return std::make_shared<const EmbedFS>(embedded::base_testdata()); }},
                    TreeCase{"Directory",
                             [] { return std::make_shared<const DirFS>(TOLVY_BASE_TESTDATA "/tree"); }}),
    [](const testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tolvy::base

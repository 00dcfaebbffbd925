/*
 * Tests EmbedFS against tables generated at build time and against hand-written tables. It checks
 * that large files are served as views into the executable image with a trailing NUL, that
 * directories are implied from unsorted paths and listed in byte order, and that a broken table
 * throws.
 */
#include "tolvy/base/embed.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tolvy/embedded/base_big.hpp"
#include "tolvy/embedded/base_testdata.hpp"

namespace tolvy::base {
namespace {

// Returns the entry names with "/" after directories, or the error message alone so that a failure
// shows up in the comparison.
std::vector<std::string> names(const EmbedFS& fs, std::string_view dir) {
  std::vector<std::string> out;
  auto entries = fs.ReadDir(dir);
  if (!entries) return {entries.Err().Message()};
  for (const FileInfo& e : *entries) out.push_back(e.name + (e.isDir ? "/" : ""));
  return out;
}

TEST(EmbedFSTest, ServesALargeFileWithoutCopying) {
  const EmbedFS fs = embedded::base_big();
  auto first = fs.ReadFile("big.bin");
  ASSERT_TRUE(first.Ok()) << first.Err().Message();
  const std::string_view data = *first;
  // A 1 MiB file made of the 16-byte unit repeated.
  ASSERT_EQ(data.size(), size_t{1} << 20);
  const std::string_view unit = "0123456789abcde\n";
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] != unit[i % unit.size()]) FAIL() << "byte " << i << " differs";
  }
  // Reading one past the size relies on the NUL that the generated table puts after every file.
  EXPECT_EQ(data.data()[data.size()], '\0');
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data.data()) % 16, 0u);

  // Every read hands out the same bytes, and they lie in the executable's image, not on the heap.
  EXPECT_EQ(fs.ReadFile("big.bin")->data(), data.data());
  EXPECT_EQ(fs.Open("big.bin")->Data().data(), data.data());
  EXPECT_EQ(embedded::base_big().ReadFile("big.bin")->data(), data.data());
  Dl_info info;
  // dladdr gives nonzero only for an address inside a loaded object's image.
  EXPECT_NE(dladdr(data.data(), &info), 0);
  std::string copy(data);
  EXPECT_EQ(dladdr(copy.data(), &info), 0);  // the check tells heap memory apart
}

TEST(EmbedFSTest, ReadFileRefusesDirectoriesAndEndsEveryFileWithNul) {
  const EmbedFS fs = embedded::base_testdata();
  EXPECT_EQ(fs.ReadFile("frontend").Err().Message(), "read frontend: is a directory");
  // The ".." segment fails the path rule before any lookup.
  EXPECT_TRUE(Is(fs.ReadFile("a/../README.md").Err(), ErrInvalid()));
  auto empty = fs.ReadFile("empty.txt");
  ASSERT_TRUE(empty.Ok());
  EXPECT_EQ(empty->size(), 0u);
  // Even an empty file's view points at that NUL.
  EXPECT_EQ(*empty->data(), '\0');
  auto readme = fs.ReadFile("README.md");
  ASSERT_TRUE(readme.Ok());
  EXPECT_EQ(readme->data()[readme->size()], '\0');
}

TEST(EmbedFSTest, ImpliesDirectoriesFromAnUnsortedTable) {
  static const char bytes[] = "xyz";
  const EmbeddedFile files[] = {
      {"b/z", bytes, 3}, {"a-b", bytes, 1}, {"a/y/deep", bytes, 2}, {"B", bytes, 0}, {"a/x", bytes, 3},
  };
  const EmbedFS fs(files);
  // "B" comes first because uppercase bytes sort lower, and "a" precedes "a-b" because a prefix
  // sorts first.
  EXPECT_EQ(names(fs, "."), (std::vector<std::string>{"B", "a/", "a-b", "b/"}));
  EXPECT_EQ(names(fs, "a"), (std::vector<std::string>{"x", "y/"}));
  EXPECT_EQ(*fs.ReadFile("a/y/deep"), "xy");
  // The view points at the static array itself, and the size 2 cuts "xyz" down to "xy".
  EXPECT_EQ(fs.ReadFile("a/y/deep")->data(), bytes);

  const EmbedFS none;
  EXPECT_TRUE(none.ReadDir(".")->empty());
  EXPECT_TRUE(Is(none.Open("x").Err(), ErrNotExist()));
}

TEST(EmbedFSTest, RefusesABrokenTable) {
  const std::vector<std::vector<EmbeddedFile>> broken = {
      {{"a", "", 0}, {"a", "", 0}},      // duplicate
      {{"a", "", 0}, {"a/b", "", 0}},    // a file where a directory is needed
      {{"a/b", "", 0}, {"a", "", 0}},    // and the other way round
      {{"../a", "", 0}},                 // invalid names
      {{".", "", 0}},
  };
  for (const auto& files : broken) {
    // Prints the last name so that a failing case can be told apart.
    EXPECT_THROW(EmbedFS{files}, std::invalid_argument) << files.back().name;
  }
}

}  // namespace
}  // namespace tolvy::base

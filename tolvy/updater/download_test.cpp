/*
 * Tests finaliseDownload's choice of final name, including the fallback name and the treatment of
 * a NUL as a slash, and that after close a countingWriter refuses writes and a progressTracker
 * ignores reports while emitNow still sends the one final event.
 */
#include "tolvy/updater/download.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tolvy::updater {
namespace {

namespace fs = std::filesystem;

TEST(DownloadTest, FinalNames) {
  char tmpl[] = "/tmp/tolvy-final-test-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  struct {
    std::string filename;
    std::string want;
  } cases[] = {
      {"../x/Tolvy.zip", "Tolvy.zip"},   {"..", "tolvy-update.bin"}, {"", "tolvy-update.bin"},
      {"a\\b.zip", "tolvy-update.bin"},  {"dir/", "dir"},            {"/", "tolvy-update.bin"},
      {std::string("ok.bin\0/../x.zip", 16), "x.zip"},  // a NUL counts as a slash
      {std::string("evil\0", 5), "evil"},
  };
  for (const auto& c : cases) {
    const fs::path artifact = dir / ".artifact";
    // Recreated each time because the previous case's rename moved it away.
    std::ofstream(artifact) << "a";
    auto got = finaliseDownload(artifact.string(), c.filename);
    ASSERT_TRUE(got.Ok()) << got.Err().Message();
    EXPECT_EQ(got.Value(), (dir / c.want).string()) << c.filename;
    EXPECT_TRUE(fs::exists(got.Value()));
    fs::remove(got.Value());
  }
  // A missing source makes the rename fail, and the error carries the "updater: finalise: "
  // prefix.
  EXPECT_TRUE(finaliseDownload((dir / "missing").string(), "x").Err().Message().starts_with("updater: finalise: "));
  fs::remove_all(dir);
}

TEST(DownloadTest, WritesAndProgressAfterCloseAreRefused) {
  struct sink final : Writer {
    std::string got;
    std::pair<std::size_t, base::Error> Write(std::string_view chunk) override {
      got.append(chunk);
      return {chunk.size(), nullptr};
    }
  } file;
  std::vector<Progress> events;
  progressTracker tracker([&](const Progress& p) { events.push_back(p); }, "p");
  countingWriter counter(file, [&](std::int64_t n) { tracker.add(n); });
  // The three bytes reach the sink, and the counter adds 3 to the tracker.
  EXPECT_EQ(counter.Write("abc").first, 3u);
  // The tracker keeps written at 3, the larger of 3 and 1, and sets total to 10.
  tracker.tick(1, 10);  // under 100 ms since the start: no event, but the counts move
  EXPECT_TRUE(events.empty());
  counter.close();
  tracker.close();
  auto [n, err] = counter.Write("late");
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(err, errWriteAfterDownload());
  // After close, tick changes nothing, so 1000 and 2000 are never recorded.
  tracker.tick(1000, 2000);
  tracker.emitNow();  // the updater's own final event
  // The single event is the one emitNow sent: written 3, total 10.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Written, 3) << "the provider's lower count did not lower it; later counts were ignored";
  EXPECT_EQ(events[0].Total, 10);
  EXPECT_EQ(events[0].Provider, "p");
  EXPECT_EQ(file.got, "abc");
}

}  // namespace
}  // namespace tolvy::updater

/*
 * Tests archive extraction: name detection, the lexical join and link checks, and maybeExtractInto
 * run over zip and gzip tar archives built by ArchiveBuilder. The parameterized fixture gives each
 * test a fresh temporary directory that holds a staging subdirectory and a sentinel file beside
 * it. After a failing extraction, the helpers check two things: the staging directory holds at
 * most the archive and no ".payload-" scratch directory, and nothing above it was added or
 * changed. Cases cover promotion of the single top-level entry, modes, links, skipped entry types,
 * hostile names, chained links, the caps and corrupt input.
 */
#include "tolvy/updater/extract.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tolvy/updater/testing/archive_builder.hpp"

namespace tolvy::updater {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveBuilder;
using Format = ArchiveBuilder::Format;

// A fresh directory for each test, with a sentinel file beside the staging directory.
class ExtractTest : public ::testing::TestWithParam<Format> {
 protected:
  // mkdtemp fills in the XXXXXX of the buffer in place; a failed ASSERT returns from SetUp, so the
  // test body then sees empty paths. The sentinel sits outside the staging directory, so a write
  // that escapes upwards shows up there.
  void SetUp() override {
    char tmpl[] = "/tmp/tolvy-extract-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    base_ = tmpl;
    stage_ = base_ / "stage";
    fs::create_directory(stage_);
    std::ofstream(base_ / "sentinel") << "keep";
  }
  void TearDown() override { fs::remove_all(base_); }

  // The extension follows the test parameter so that detectArchive picks the matching reader; a
  // different stem lets a second archive sit beside the first.
  std::string archivePath(const std::string& stem = "update") const {
    return (stage_ / (stem + (GetParam() == Format::Zip ? ".zip" : ".tar.gz"))).string();
  }
  ArchiveBuilder builder() const { return ArchiveBuilder(GetParam()); }
  const char* kind() const { return GetParam() == Format::Zip ? "zip" : "tar"; }

  // The staging directory holds nothing but name (or nothing at all, for "").
  void expectOnly(const std::string& name) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(stage_)) names.push_back(e.path().filename().string());
    // For the empty name the staging directory may be empty or hold just the archive file itself;
    // both are accepted.
    if (name.empty()) {
      EXPECT_TRUE(names.empty() || (names.size() == 1 && names[0] == fs::path(archivePath()).filename()))
          << "left: " << ::testing::PrintToString(names);
    } else {
      EXPECT_EQ(names, std::vector<std::string>{name});
    }
    // A ".payload-" scratch directory must never survive, on success or on failure.
    for (const auto& n : names) EXPECT_FALSE(n.starts_with(".payload-")) << n;
  }
  void expectSentinelAlone() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(base_)) names.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    // Exactly these two names: any file or link created outside the staging directory by an
    // escaping entry would add a third.
    EXPECT_EQ(names, (std::vector<std::string>{"sentinel", "stage"}));
    std::ifstream in(base_ / "sentinel");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
  }

  fs::path base_;
  fs::path stage_;
};

TEST(DetectArchiveTest, ByNameOnly) {
  EXPECT_EQ(detectArchive("/x/Update.ZIP"), archiveKind::archiveZip);
  EXPECT_EQ(detectArchive("update.tar.gz"), archiveKind::archiveTarGz);
  EXPECT_EQ(detectArchive("update.TGZ"), archiveKind::archiveTarGz);
  EXPECT_EQ(detectArchive("update.tar.bz2"), archiveKind::archiveNone);
  EXPECT_EQ(detectArchive("update.dmg"), archiveKind::archiveNone);
  // The path does not exist, yet the call succeeds and returns it unchanged: a name that is no
  // archive is never opened.
  auto same = maybeExtractInto("/nonexistent/update.dmg");
  ASSERT_TRUE(same.Ok());
  EXPECT_EQ(same.Value(), "/nonexistent/update.dmg");
}

TEST(SafeJoinTest, LexicalRules) {
  EXPECT_EQ(safeJoin("/r", "a/b").Value(), "/r/a/b");
  // "./" folds to the root itself.
  EXPECT_EQ(safeJoin("/r", "./").Value(), "/r");
  // Repeated slashes and "." vanish and "b/.." cancels, leaving "/r/a/c".
  EXPECT_EQ(safeJoin("/r", "a//./b/../c").Value(), "/r/a/c");
  // Each of these is refused with the name quoted as given. This includes "..foo", which only
  // starts with two dots, and "../r/x", which would land back inside /r after climbing out.
  for (const char* bad : {"a/../../x", "/etc/x", "dir\\..\\..\\x", "..", "..foo", "../r/x"}) {
    EXPECT_EQ(safeJoin("/r", bad).Err().Message(), std::string("updater: archive entry escapes root: ") + bad);
  }
  // An empty Error reads as false. From /r/A.app/Contents, "../Frameworks/lib" resolves to
  // /r/A.app/Frameworks/lib, inside /r.
  EXPECT_FALSE(validateSymlinkPath("../Frameworks/lib", "/r/A.app/Contents/lib", "/r"));
  // From /r/A.app, ".." gives /r and the second ".." gives /, so the link would reach /outside.
  EXPECT_EQ(validateSymlinkPath("../../outside", "/r/A.app/link", "/r").Message(),
            "updater: archive symlink escapes root: /r/A.app/link -> ../../outside");
  EXPECT_EQ(validateSymlinkPath("/etc/passwd", "/r/A.app/link", "/r").Message(),
            "updater: archive symlink has absolute target: /etc/passwd");
}

TEST_P(ExtractTest, BundleIsPromotedWithModesAndLinks) {
  auto b = builder();
  b.Dir("A.app/").Dir("A.app/Contents/", 0700)
      .File("A.app/Contents/MacOS/app", "#!/bin/sh\n", 0755)
      .File("A.app/Contents/plain", "p", 0)
      .File("A.app/Contents/setuid", "s", 04755)
      .Symlink("A.app/Contents/lib", "../Frameworks/lib")
      .File("A.app/Frameworks/lib", "library", 0644)
      .File("./A.app/dot", "d");
  // Hard links, character devices and FIFOs are added only to the tar variant.
  if (GetParam() == Format::TarGz) b.Hardlink("A.app/hard", "A.app/dot").CharDevice("A.app/null").Fifo("A.app/fifo");
  b.Write(archivePath());
  auto got = maybeExtractInto(archivePath());
  ASSERT_TRUE(got.Ok()) << got.Err().Message();
  EXPECT_EQ(got.Value(), (stage_ / "A.app").string());
  expectOnly("A.app");
  const fs::path app = got.Value();
  auto perm = [](const fs::path& p) { return fs::symlink_status(p).permissions() & fs::perms::mask; };
  EXPECT_EQ(perm(app / "Contents/MacOS/app"), fs::perms(0755));
  // A file stored with mode 0 comes out as 0644.
  EXPECT_EQ(perm(app / "Contents/plain"), fs::perms(0644));
  // The set-user-ID bit of 04755 is dropped and the permission bits are kept.
  EXPECT_EQ(perm(app / "Contents/setuid"), fs::perms(0755)) << "set-user-ID is not reproduced";
  // A directory's own mode, here 0700, is kept.
  EXPECT_EQ(perm(app / "Contents"), fs::perms(0700));
  ASSERT_TRUE(fs::is_symlink(app / "Contents/lib"));
  EXPECT_EQ(fs::read_symlink(app / "Contents/lib"), "../Frameworks/lib");
  EXPECT_TRUE(fs::exists(app / "dot"));
  // symlink_status is used so that even a dangling link at these paths would count as present.
  EXPECT_FALSE(fs::exists(fs::symlink_status(app / "hard"))) << "hard links are skipped";
  EXPECT_FALSE(fs::exists(fs::symlink_status(app / "null"))) << "devices are skipped";
  EXPECT_FALSE(fs::exists(fs::symlink_status(app / "fifo")));
}

TEST_P(ExtractTest, TopLevelRule) {
  builder().File("A.app/x", "1").File("README", "2").Write(archivePath());
  EXPECT_EQ(maybeExtractInto(archivePath()).Err().Message(),
            "updater: archive must contain exactly one top-level entry, got 2");
  expectOnly("");
  // An archive with no entries at all gives a count of 0.
  builder().Write(archivePath());
  EXPECT_EQ(maybeExtractInto(archivePath()).Err().Message(),
            "updater: archive must contain exactly one top-level entry, got 0");
  expectOnly("");
  // A link as the only entry would be installed in the program's place, and what it names with it.
  builder().Symlink("Demo.app", ".").Write(archivePath());
  EXPECT_EQ(maybeExtractInto(archivePath()).Err().Message(),
            "updater: archive's top-level entry is a symbolic link: Demo.app");
  expectOnly("");
  // A single plain file is promoted too.
  builder().File("app.bin", "bin").Write(archivePath());
  ASSERT_EQ(maybeExtractInto(archivePath()).Value(), (stage_ / "app.bin").string());
  expectOnly("app.bin");
}

// Each case rebuilds and overwrites the same archive path, then checks the exact message and that
// nothing was left behind or written outside.
TEST_P(ExtractTest, HostileNamesAndLinks) {
  struct {
    std::function<void(ArchiveBuilder&)> build;
    std::string want;
  } cases[] = {
      {[](ArchiveBuilder& b) { b.File("A.app/ok", "1").File("a/../../x", "x"); },
       "updater: archive entry escapes root: a/../../x"},
      {[](ArchiveBuilder& b) { b.File("/etc/x", "x"); }, "updater: archive entry escapes root: /etc/x"},
      {[](ArchiveBuilder& b) { b.File("dir\\..\\..\\x", "x"); }, "updater: archive entry escapes root: dir\\..\\..\\x"},
      {[](ArchiveBuilder& b) { b.File("A.app/f", "1").Symlink("A.app/link", "../../outside"); },
       "updater: archive symlink escapes root: {root}/A.app/link -> ../../outside"},
      {[](ArchiveBuilder& b) { b.Symlink("A.app/link", "/etc/passwd"); },
       "updater: archive symlink has absolute target: /etc/passwd"},
      {[](ArchiveBuilder& b) { b.Symlink("A.app/link", std::string(4097, 'a')); },
       "updater: {kind} symlink body: link text of 4097 bytes is longer than 4096"},
  };
  for (auto& c : cases) {
    auto b = builder();
    c.build(b);
    b.Write(archivePath());
    auto got = maybeExtractInto(archivePath());
    ASSERT_FALSE(got.Ok());
    std::string msg = got.Err().Message();
    // The scratch directory's random name stands where the root is printed.
    const auto at = msg.find(stage_.string() + "/.payload-");
    // The replaced span covers the staging path, "/.payload-" (10 characters) and 6 more, so the
    // test relies on a six-character random suffix.
    if (at != std::string::npos) msg.replace(at, stage_.string().size() + 16, "{root}");
    std::string want = c.want;
    // "{kind}" is 6 characters long and becomes "zip" or "tar", giving for example "updater: tar
    // symlink body: ...".
    if (auto k = want.find("{kind}"); k != std::string::npos) want.replace(k, 6, kind());
    // libarchive's zip reader hands over names with backslashes already turned into slashes.
    if (GetParam() == Format::Zip && want.ends_with("dir\\..\\..\\x")) want = "updater: archive entry escapes root: dir/../../x";
    EXPECT_EQ(msg, want);
    expectOnly("");
    expectSentinelAlone();
  }
}

// Links that each stay inside, chained so that following them on disk would leave the root: "A.app/a" points
// at ".", then "A.app/a/b" would be created through it, and so on up and out.
TEST_P(ExtractTest, ChainedLinksCannotLeaveTheRoot) {
  auto b = builder();
  b.File("A.app/file", "f")
      .Symlink("A.app/up", ".")
      .Symlink("A.app/up/up2", "..")
      .Symlink("A.app/up/up2/x", "../sentinel")
      .Symlink("A.app/esc", "up/up2/up2/up2");
  b.Write(archivePath());
  auto got = maybeExtractInto(archivePath());
  ASSERT_FALSE(got.Ok());
  // Only the message prefix is checked, not which link in the chain is named.
  EXPECT_NE(got.Err().Message().find("updater: archive symlink escapes root: "), std::string::npos)
      << got.Err().Message();
  expectOnly("");
  expectSentinelAlone();

  // A link over a directory that files were written into earlier, then a file path through it (tar only
  // allows entries in any order; zip too): the later link refuses to be created beneath the first.
  auto c = builder();
  c.Dir("A.app/d").Symlink("A.app/d", "..").Symlink("A.app/d/evil", "x");
  c.Write(archivePath());
  got = maybeExtractInto(archivePath());
  ASSERT_FALSE(got.Ok());
  EXPECT_NE(got.Err().Message().find("updater: archive symlink escapes root: "), std::string::npos)
      << got.Err().Message();
  expectOnly("");
  expectSentinelAlone();
}

TEST_P(ExtractTest, CapsAtAndOverTheLimit) {
  auto b = builder();
  b.Dir("A.app/").File("A.app/one", std::string(600, '1')).File("A.app/two", std::string(400, '2'));
  b.Write(archivePath());
  // Exactly at the caps: 3 entries, 1000 bytes.
  auto atCaps = maybeExtractInto(archivePath(), {.maxEntries = 3, .maxTotalSize = 1000});
  ASSERT_TRUE(atCaps.Ok()) << atCaps.Err().Message();
  // The promoted tree is removed so that the staging directory again holds nothing extracted
  // before the over-cap runs.
  fs::remove_all(atCaps.Value());

  // The archive is written again so the next runs find it at its path, whatever the successful run
  // did with it.
  b.Write(archivePath());
  auto overSize = maybeExtractInto(archivePath(), {.maxEntries = 3, .maxTotalSize = 999});
  // 600 + 400 content bytes against a cap of 999: one byte over.
  EXPECT_EQ(overSize.Err().Message(), std::string("updater: ") + kind() + " uncompressed size exceeds 999 bytes");
  expectOnly("");

  auto overCount = maybeExtractInto(archivePath(), {.maxEntries = 2, .maxTotalSize = 1000});
  // The zip message gives the full count, while the tar message only says the cap was passed.
  EXPECT_EQ(overCount.Err().Message(), GetParam() == Format::Zip ? "updater: zip has 3 entries (cap 2)"
                                                                 : "updater: tar has more than 2 entries");
  expectOnly("");
}

// The default entry cap applies here: 50001 entries against 50000. The root must stay empty, which
// shows the count is checked before any entry is written.
TEST(ExtractZipTest, CountsBeforeWriting) {
  char tmpl[] = "/tmp/tolvy-zipcount-test-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  ArchiveBuilder b(Format::Zip);
  for (int i = 0; i < 50001; ++i) b.File("A.app/f" + std::to_string(i), "");
  b.Store().Write((dir / "u.zip").string());
  const fs::path root = dir / "root";
  fs::create_directory(root);
  EXPECT_EQ(extractZip((dir / "u.zip").string(), root.string()).Message(), "updater: zip has 50001 entries (cap 50000)");
  EXPECT_TRUE(fs::is_empty(root)) << "nothing written";
  fs::remove_all(dir);
}

TEST_P(ExtractTest, CorruptArchives) {
  // Plain text that is neither zip nor gzip, so each reader fails at its opening step.
  std::ofstream(archivePath(), std::ios::binary) << "this is no archive at all";
  auto got = maybeExtractInto(archivePath());
  ASSERT_FALSE(got.Ok());
  EXPECT_TRUE(got.Err().Message().starts_with(GetParam() == Format::Zip ? "updater: zip open: " : "updater: gzip: "))
      << got.Err().Message();
  expectOnly("");
  if (GetParam() == Format::TarGz) {
    // A plain tar is refused although the reader could open it.
    ArchiveBuilder(Format::Tar).File("A.app/x", "1").Write(archivePath());
    EXPECT_EQ(maybeExtractInto(archivePath()).Err().Message(), "updater: gzip: gzip: invalid header");
    // 100000 repeated bytes make a stream whose first half ends inside the file's data.
    ArchiveBuilder(Format::TarGz).File("A.app/x", std::string(100000, 'x')).Write(archivePath("whole"));
    std::ifstream in(archivePath("whole"), std::ios::binary);
    std::string gz((std::istreambuf_iterator<char>(in)), {});
    fs::remove(archivePath("whole"));
    // Truncated gzip stream: the tar reader fails mid-way.
    std::ofstream(archivePath(), std::ios::binary) << gz.substr(0, gz.size() / 2);
    auto cut = maybeExtractInto(archivePath());
    ASSERT_FALSE(cut.Ok());
    // Depending on where the cut falls, either the gzip layer or the tar reader reports it.
    EXPECT_TRUE(cut.Err().Message().starts_with("updater: tar: ") || cut.Err().Message().starts_with("updater: gzip: "))
        << cut.Err().Message();
    expectOnly("");
  }
}

// The suffixes "Zip" and "TarGz" name each instantiation in the test output.
INSTANTIATE_TEST_SUITE_P(Formats, ExtractTest, ::testing::Values(Format::Zip, Format::TarGz),
                         [](const auto& info) { return info.param == Format::Zip ? "Zip" : "TarGz"; });

}  // namespace
}  // namespace tolvy::updater

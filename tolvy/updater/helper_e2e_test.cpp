// The whole hand-over with real processes: a program in Demo.app at 1.0 updates itself from a loopback
// feed, restarts through its helper, and 2.0 starts in its place.
#include <sys/prctl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tolvy/base/base64.hpp"
#include "tolvy/base/json.hpp"
#include "tolvy/base/process.hpp"
#include "tolvy/updater/testing/archive_builder.hpp"
#include "tolvy/updater/testing/loopback_server.hpp"
#include "tolvy/updater/testing/signing.hpp"
#include "tolvy/updater/updater.hpp"

namespace tolvy::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace testing;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

const char* const kInfoPlist =
    "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleExecutable</key>"
    "<string>Demo</string></dict></plist>";

// Polls until pred holds; the relaunched programs are not our children, so their files are all we see.
template <typename P>
bool eventually(P pred, std::chrono::seconds limit = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return pred();
}

class HelperEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Orphaned helpers and relaunched builds stay in this test's process tree rather than going to init.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    char tmpl[] = "/tmp/tolvy-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    app_ = dir_ / "Demo.app";
    fs::create_directories(app_ / "Contents" / "MacOS");
    fs::create_directories(app_ / "Contents" / "Resources");
    fs::copy_file(TOLVY_UPDATER_DEMO, app_ / "Contents" / "MacOS" / "Demo");
    std::ofstream(app_ / "Contents" / "Resources" / "version") << "1.0";
    std::ofstream(app_ / "Contents" / "Info.plist") << kInfoPlist;
    fs::permissions(app_, fs::perms(0750));
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Publishes Demo.app 2.0 as a signed zip; tampered signs other bytes than those served; a build whose
  // program is not executable cannot start.
  void publish(bool tampered, bool startable = true) {
    ArchiveBuilder zip(ArchiveBuilder::Format::Zip);
    zip.File("Demo.app/Contents/MacOS/Demo", readFile(TOLVY_UPDATER_DEMO), startable ? 0755 : 0644)
        .File("Demo.app/Contents/Resources/version", "2.0")
        .File("Demo.app/Contents/Info.plist", kInfoPlist);
    zip.Write((dir_ / "build.zip").string());
    const std::string body = readFile(dir_ / "build.zip");
    fs::remove(dir_ / "build.zip");
    server_.SetFile("Demo.zip", body);
    const std::string signedBody = tampered ? body + "x" : body;
    Release r{.Version = "2.0", .Artifact = {.Filename = "Demo.zip"},
              .Verification = std::make_shared<Verification>(
                  Verification{.DigestAlgo = "sha512", .Digest = SHA512(signedBody), .SignatureAlgo = "ed25519",
                               .Signature = SignEd25519(key_, SHA512(signedBody))})};
    r.Metadata = base::JSON::object();
    r.Metadata["url"] = server_.URL("/files/Demo.zip");
    server_.SetFile("feed.json", base::json::Write(ToJSON(r)));
  }

  // Runs Demo.app at 1.0, which updates itself; its exit status.
  int runDemo(const fs::path& tmp = {}) {
    auto out = base::process::Run(
        {.Args = {(app_ / "Contents" / "MacOS" / "Demo").string()},
         .Env = std::vector<std::string>{"PATH=/usr/bin:/bin", "TMPDIR=" + (tmp.empty() ? dir_ : tmp).string(),
                                         "DEMO_RECORD=" + (dir_ / "record").string(),
                                         "DEMO_FEED=" + server_.URL("/files/feed.json"),
                                         "DEMO_KEY=" + base::Base64Encode(key_.publicKey), "DEMO_UPDATE_FROM=1.0"}},
        60s);
    EXPECT_TRUE(out.Ok());
    if (!out.Ok()) return -1;
    stderr_ = out->Stderr;
    return out->Status.ExitCode;
  }

  std::vector<fs::path> leftovers() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (name.ends_with(".bak") || (name.starts_with("tolvy-update-") && e.is_directory())) out.push_back(e.path());
    }
    return out;
  }

  fs::path dir_, app_;
  LoopbackServer server_;
  Ed25519Key key_ = NewEd25519Key();
  std::string stderr_;
};

TEST_F(HelperEndToEndTest, TheAppUpdatesItselfAndTheNewBuildStarts) {
  publish(false);
  EXPECT_EQ(runDemo(), 0) << stderr_;
  ASSERT_TRUE(eventually([&] { return readFile(dir_ / "record") == "1.0\n2.0\n"; })) << readFile(dir_ / "record");
  EXPECT_EQ(readFile(app_ / "Contents" / "Resources" / "version"), "2.0");
  EXPECT_EQ(fs::status(app_).permissions() & fs::perms::all, fs::perms(0750));
  fs::path log;
  for (const auto& e : fs::directory_iterator(dir_)) {
    if (e.path().extension() == ".log") log = e.path();
  }
  ASSERT_FALSE(log.empty());
  ASSERT_TRUE(eventually([&] { return readFile(log).find(": helper done\n") != std::string::npos; }))
      << readFile(log);
  EXPECT_TRUE(leftovers().empty());
}

// The temporary folder on another file system (a tmpfs /tmp, a separate /home) does not keep the update
// from installing: it is staged beside the application, so the helper's exchange is one rename.
TEST_F(HelperEndToEndTest, AnUpdateInstallsWhateverFileSystemTheTemporaryFolderIsOn) {
  char tmpl[] = "/dev/shm/tolvy-e2e-tmp-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) GTEST_SKIP() << "no /dev/shm";
  const fs::path other = tmpl;
  struct stat a {}, b {};
  ::stat(other.c_str(), &a);
  ::stat(dir_.c_str(), &b);
  if (a.st_dev == b.st_dev) {
    fs::remove_all(other);
    GTEST_SKIP() << "/dev/shm shares the test folder's file system";
  }
  publish(false);
  EXPECT_EQ(runDemo(other), 0) << stderr_;
  EXPECT_TRUE(eventually([&] { return readFile(dir_ / "record") == "1.0\n2.0\n"; })) << readFile(dir_ / "record");
  EXPECT_EQ(readFile(app_ / "Contents" / "Resources" / "version"), "2.0");
  // The helper's log goes to the temporary folder; once it is done, nothing of the update is left.
  fs::path log;
  for (const auto& e : fs::directory_iterator(other)) {
    if (e.path().extension() == ".log") log = e.path();
  }
  ASSERT_FALSE(log.empty());
  EXPECT_TRUE(eventually([&] { return readFile(log).find(": helper done\n") != std::string::npos; })) << readFile(log);
  EXPECT_TRUE(leftovers().empty());
  fs::remove_all(other);
}

// A helper that could not install (the new build would not start, so the old one was put back) is heard of
// at the old build's next start: the same release is reported as that failure, not offered again as new.
TEST_F(HelperEndToEndTest, TheNextStartReportsAnInstallThatFailed) {
  publish(false, false);
  EXPECT_EQ(runDemo(), 0) << stderr_;
  std::string record;
  EXPECT_TRUE(eventually([&] {
    record = readFile(dir_ / "record");
    return record.find("update-failed: ") != std::string::npos;
  })) << record;
  EXPECT_TRUE(record.starts_with("1.0\n1.0\nupdate-failed: updater: installing 2.0 failed: launch new failed: "))
      << record;
  EXPECT_NE(record.find("helper log: "), std::string::npos) << record;
  EXPECT_EQ(readFile(app_ / "Contents" / "Resources" / "version"), "1.0");
  EXPECT_FALSE(fs::exists(dir_ / ".Demo.app.tolvy-update")) << "the record was read and removed";
}

TEST_F(HelperEndToEndTest, ATamperedArtifactStartsNoHelper) {
  publish(true);
  EXPECT_EQ(runDemo(), 4);
  EXPECT_EQ(readFile(dir_ / "record"), "1.0\nupdate-failed: updater: digest mismatch\n");
  EXPECT_EQ(readFile(app_ / "Contents" / "Resources" / "version"), "1.0");
  for (const auto& e : fs::directory_iterator(dir_)) EXPECT_NE(e.path().extension(), ".log") << "no helper ran";
  EXPECT_TRUE(leftovers().empty());
}

}  // namespace
}  // namespace tolvy::updater

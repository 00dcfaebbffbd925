// The updater against a real HTTP server on 127.0.0.1, through the libcurl provider.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "tolvy/base/json.hpp"
#include "tolvy/updater/testing/archive_builder.hpp"
#include "tolvy/updater/testing/curl_provider.hpp"
#include "tolvy/updater/testing/generated.hpp"
#include "tolvy/updater/testing/loopback_server.hpp"
#include "tolvy/updater/testing/recording_host.hpp"
#include "tolvy/updater/testing/signing.hpp"
#include "tolvy/updater/updater.hpp"

namespace tolvy::updater {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Each test stages under a TMPDIR of its own, so that leftovers can be counted.
class LoopbackTest : public ::testing::Test {
 protected:
  // Makes a fresh directory for each test and points TMPDIR at it. Staging directories that the
  // updater creates land there, so stagingDirs can count what a failure leaves behind.
  void SetUp() override {
    char tmpl[] = "/tmp/tolvy-loopback-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    tmp_ = tmpl;
    ::setenv("TMPDIR", tmpl, 1);
  }
  void TearDown() override {
    ::unsetenv("TMPDIR");
    // remove_all also deletes any staging directory that a test did not clean up itself.
    fs::remove_all(tmp_);
  }

  int stagingDirs() const {
    int n = 0;
    // Counts the entries whose name has the staging prefix; the bool from starts_with adds 0 or 1.
    for (const auto& e : fs::directory_iterator(tmp_)) n += e.path().filename().string().starts_with("tolvy-update-");
    return n;
  }

  // Publishes r (with the artifact's address) as the feed and configures an updater over it.
  std::unique_ptr<Updater> updaterFor(Release r, const std::string& artifactURL, std::string key = "") {
    // Metadata is replaced rather than merged, so the feed carries only the artifact address,
    // under "url".
    r.Metadata = base::JSON::object();
    r.Metadata["url"] = artifactURL;
    server_.SetFile("feed.json", base::json::Write(ToJSON(r)));
    auto u = std::make_unique<Updater>(host_);
    // Init returns an error value that is false on success; a failed setup is reported without
    // aborting, and the updater is still returned.
    EXPECT_FALSE(u->Init(Config{.CurrentVersion = "1.0",
                                .Providers = {std::make_shared<CurlProvider>("http", server_.URL("/files/feed.json"))},
                                .PublicKey = std::move(key)}));
    return u;
  }

  fs::path tmp_;
  LoopbackServer server_;
  std::shared_ptr<RecordingHost> host_ = std::make_shared<RecordingHost>();
};

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST_F(LoopbackTest, SignedArtifactsReachReady) {
  auto ed = NewEd25519Key();
  auto p256 = PKey::Generate("P-256");
  const std::string rawBody = Generated(7, 0, 300000);
  ArchiveBuilder zip(ArchiveBuilder::Format::Zip);
  // Both archives hold the same bundle: an executable file and a relative symlink. The checks
  // below can then confirm that each format extracts both the content and the link target.
  zip.File("Tolvy.app/Contents/MacOS/tolvy", "binary", 0755).Symlink("Tolvy.app/Contents/current", "MacOS/tolvy");
  zip.Write((tmp_ / "build.zip").string());
  ArchiveBuilder tgz(ArchiveBuilder::Format::TarGz);
  tgz.File("Tolvy.app/Contents/MacOS/tolvy", "binary", 0755).Symlink("Tolvy.app/Contents/current", "MacOS/tolvy");
  tgz.Write((tmp_ / "build.tar.gz").string());
  const std::map<std::string, std::string> artifacts = {{"app.bin", rawBody},
                                                        {"Tolvy.zip", readFile(tmp_ / "build.zip")},
                                                        {"Tolvy.tar.gz", readFile(tmp_ / "build.tar.gz")}};
  // The archive files are removed from TMPDIR once read, so only the updater's own directories
  // remain there.
  fs::remove(tmp_ / "build.zip");
  fs::remove(tmp_ / "build.tar.gz");

  for (const auto& [filename, body] : artifacts) {
    server_.SetFile(filename, body);
    for (const std::string algo : {"ed25519", "ed25519ph", "ecdsa-p256"}) {
      SCOPED_TRACE(filename + " " + algo);
      Verification v;
      std::string key;
      // ed25519 signs the SHA-512 digest and takes the raw public key. ed25519ph signs the body
      // itself, names only the digest algorithm and takes a PEM key. ecdsa-p256 signs a SHA-256
      // digest without setting DigestAlgo and takes a DER key.
      if (algo == "ed25519") {
        v = {.DigestAlgo = "sha512", .Digest = SHA512(body), .SignatureAlgo = algo, .Signature = SignEd25519(ed, SHA512(body))};
        key = ed.publicKey;
      } else if (algo == "ed25519ph") {
        v = {.DigestAlgo = "sha256", .SignatureAlgo = algo, .Signature = SignEd25519ph(ed, body)};
        key = PEM(Ed25519PublicDER(ed.publicKey));
      } else {
        v = {.Digest = SHA256(body), .SignatureAlgo = algo, .Signature = p256.SignDigestDER(SHA256(body))};
        key = p256.PublicDER();
      }
      Release r{.Version = "2.0", .Artifact = {.Filename = filename},
                .Verification = std::make_shared<Verification>(v)};
      auto u = updaterFor(r, server_.URL("/files/" + filename), key);
      auto err = u->CheckAndInstall(base::Background());
      ASSERT_FALSE(err) << err.Message();
      EXPECT_EQ(u->State(), StateReady);
      const fs::path staged = u->DownloadedPath();
      // A raw file is staged as is. An archive is extracted, and DownloadedPath names the bundle
      // inside the staging directory.
      if (filename == "app.bin") {
        EXPECT_EQ(readFile(staged), body);
      } else {
        EXPECT_EQ(staged.filename(), "Tolvy.app");
        EXPECT_EQ(readFile(staged / "Contents/MacOS/tolvy"), "binary");
        EXPECT_EQ(fs::read_symlink(staged / "Contents/current"), "MacOS/tolvy");
        EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(staged.parent_path()), {}).size(), 1u)
            << "the archive is gone, only the bundle is staged";
      }
      // Removes this iteration's staging directory, so the next signature scheme starts from an
      // empty TMPDIR.
      fs::remove_all(staged.parent_path());
    }
  }
}

TEST_F(LoopbackTest, SlowServerProgressIsThrottled) {
  // 200 KiB in 4096-byte chunks 8 ms apart is 50 chunks over about 400 ms. With at least 90 ms
  // between events, that still leaves room for several progress events.
  const std::uint64_t size = 200 * 1024;
  auto u = updaterFor(Release{.Version = "2", .Artifact = {.Filename = "a.bin"}},
                      server_.URL("/gen?size=" + std::to_string(size) + "&chunk=4096&delay_ms=8"));
  ASSERT_FALSE(u->CheckAndInstall(base::Background()));
  auto progress = host_->Named(EventDownloadProgress);
  ASSERT_GE(progress.size(), 3u) << "50 chunks 8 ms apart last 400 ms";
  // The host stamps an event when it reaches it, a little after the tracker's clock read; a preempted
  // delivery shortens the next gap by that much, so allow a few milliseconds (an unthrottled emitter
  // would show the server's 8-ms spacing).
  for (std::size_t i = 1; i + 1 < progress.size(); ++i) {
    // The loop skips the last gap, so the final event, which carries the full byte count, may
    // follow the one before it sooner.
    EXPECT_GE(progress[i].at - progress[i - 1].at, std::chrono::milliseconds(90)) << "event " << i;
  }
  // The last event reports the complete size as both written and total, and names the provider
  // given in updaterFor.
  EXPECT_EQ(progress.back().data["written"], size);
  EXPECT_EQ(progress.back().data["total"], size);
  EXPECT_EQ(progress.back().data["provider"], "http");
  EXPECT_GT(progress.back().data["rate"].get<double>(), 0);
  fs::remove_all(fs::path(u->DownloadedPath()).parent_path());
}

TEST_F(LoopbackTest, FailedTransfersLeaveNothing) {
  // A body cut short, two HTTP error statuses and a redirect to a non-HTTP scheme must each fail
  // inside the curl provider. Each must report exactly one download-stage error and leave no
  // staging directory.
  for (const std::string path : {"/gen?size=1000000&cut=300000", "/status/404", "/status/500",
                                 "/redirect?to=ftp://127.0.0.1/x"}) {
    SCOPED_TRACE(path);
    // The same host records across iterations, so its events are cleared to count only this
    // iteration's error.
    host_->Clear();
    auto u = updaterFor(Release{.Version = "2", .Artifact = {.Filename = "a.bin"}}, server_.URL(path));
    auto err = u->CheckAndInstall(base::Background());
    ASSERT_TRUE(err);
    EXPECT_TRUE(err.Message().starts_with("curl: ")) << err.Message();
    auto errors = host_->Named(EventError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].data["stage"], "download");
    EXPECT_EQ(errors[0].data["provider"], "http");
    EXPECT_EQ(u->State(), StateError);
    EXPECT_EQ(stagingDirs(), 0);
  }
}

TEST_F(LoopbackTest, RedirectsAreFollowed) {
  // The redirect target is percent-encoded so that it stays a single query value. After three hops
  // it reaches the generated body, whose SHA-256 digest is checked.
  auto u = updaterFor(Release{.Version = "2", .Artifact = {.Filename = "a.bin"},
                              .Verification = std::make_shared<Verification>(
                                  Verification{.Digest = GeneratedDigest(3, 5000, "sha256")})},
                      server_.URL("/redirect?n=3&to=" + std::string("%2Fgen%3Fsize%3D5000%26seed%3D3")));
  auto err = u->CheckAndInstall(base::Background());
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(readFile(u->DownloadedPath()), Generated(3, 0, 5000));
  auto requests = server_.Requests();
  // The server records paths without their queries, so the three hops appear as "/redirect" and
  // the last request as "/gen".
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "/redirect"), 3);
  EXPECT_EQ(requests.back(), "/gen");
  fs::remove_all(fs::path(u->DownloadedPath()).parent_path());
}

TEST_F(LoopbackTest, TamperedByteIsADigestMismatch) {
  const std::uint64_t size = 1 << 20;
  // The digest is of the unaltered 1 MiB body, so a body changed by the tamper parameter must fail
  // at the verify stage and leave no staging directory.
  auto u = updaterFor(Release{.Version = "2", .Artifact = {.Filename = "a.bin"},
                              .Verification = std::make_shared<Verification>(
                                  Verification{.DigestAlgo = "sha512", .Digest = GeneratedDigest(1, size, "sha512")})},
                      server_.URL("/gen?size=" + std::to_string(size) + "&tamper=654321"));
  auto err = u->CheckAndInstall(base::Background());
  EXPECT_EQ(err.Message(), "updater: digest mismatch");
  auto errors = host_->Named(EventError);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].data["stage"], "verify");
  EXPECT_EQ(stagingDirs(), 0);
}

TEST_F(LoopbackTest, CancellingEndsTheDownload) {
  // One body stalls partway and the other trickles in small delayed chunks; cancellation must stop
  // both in the middle of the transfer.
  for (const std::string path : {"/gen?size=10000000&stall=100000", "/gen?size=10000000&chunk=1000&delay_ms=5"}) {
    SCOPED_TRACE(path);
    host_->Clear();
    auto u = updaterFor(Release{.Version = "2", .Artifact = {.Filename = "a.bin"}}, server_.URL(path));
    // Check runs before the cancellable context exists, so only the download is exposed to cancel.
    ASSERT_TRUE(u->Check(base::Background()).Ok());
    auto [ctx, cancel] = base::WithCancel(base::Background());
    // ctx is copied into the task, while u is captured by reference; u stays alive because the
    // future is awaited before the iteration ends.
    auto done = std::async(std::launch::async, [&u, ctx = ctx] { return u->DownloadAndInstall(ctx); });
    // Cancel only once the transfer is under way: the stalling server reports when it stalls, and
    // the trickle case waits for the first progress event.
    if (path.find("stall") != std::string::npos) {
      ASSERT_TRUE(server_.WaitStalled(std::chrono::seconds(10)));
    } else {
      ASSERT_TRUE(host_->WaitFor(EventDownloadProgress));
    }
    cancel();
    ASSERT_EQ(done.wait_for(std::chrono::milliseconds(1500)), std::future_status::ready) << "within about a second";
    // The error text comes from the cancelled context, not from curl.
    EXPECT_EQ(done.get().Message(), "context canceled");
    EXPECT_EQ(u->State(), StateError);
    EXPECT_EQ(stagingDirs(), 0);
  }
}

// Peak resident memory since the last reset, in bytes (Linux: VmHWM, reset through clear_refs).
std::int64_t peakRSS() {
  // The status file gives the value in kB, hence the multiply by 1024; -1 means the field was not
  // found.
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6)) * 1024;
  }
  return -1;
}
std::int64_t currentRSS() {
  // Same parse as peakRSS, for the current resident size.
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("VmRSS:")) return std::stoll(line.substr(6)) * 1024;
  }
  return -1;
}

TEST_F(LoopbackTest, HundredMegabytesInBoundedMemory) {
  // The signature is made over the precomputed SHA-512 digest, so the test itself never holds the
  // 100 MiB body.
  const std::uint64_t size = 100ull << 20;
  auto ed = NewEd25519Key();
  const std::string digest = GeneratedDigest(11, size, "sha512");
  auto u = updaterFor(Release{.Version = "2", .Artifact = {.Filename = "big.bin"},
                              .Verification = std::make_shared<Verification>(Verification{
                                  .DigestAlgo = "sha512", .Digest = digest, .SignatureAlgo = "ed25519ph",
                                  .Signature = SignEd25519phPrehashed(ed, digest)})},
                      server_.URL("/gen?size=" + std::to_string(size) + "&seed=11"), ed.publicKey);
  ASSERT_TRUE(u->Check(base::Background()).Ok());
  // Writing 5 to clear_refs resets the VmHWM peak to the current size, so the peak read afterwards
  // covers only DownloadAndInstall.
  std::ofstream("/proc/self/clear_refs") << "5";
  const std::int64_t before = currentRSS();
  auto err = u->DownloadAndInstall(base::Background());
  ASSERT_FALSE(err) << err.Message();
  const std::int64_t peak = peakRSS();
  ASSERT_GT(before, 0);
  // A rise of under 32 MiB while fetching 100 MiB shows that the body is streamed to disk rather
  // than held whole in memory.
  EXPECT_LT(peak - before, 32ll << 20) << "peak " << peak << " before " << before;
  EXPECT_EQ(fs::file_size(u->DownloadedPath()), size);
  EXPECT_EQ(host_->Named(EventDownloadProgress).back().data["written"], size);
}

}  // namespace
}  // namespace tolvy::updater

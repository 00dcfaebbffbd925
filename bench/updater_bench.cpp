// The updater's heavy paths against the bare tools doing the same work, in alternating rounds of one run.
//
// Download and verify: 100 MB from a loopback server through the libcurl provider to "ready" (SHA-512 on
// the fly, Ed25519ph signature, fsync, final name), beside `curl` writing the same body to /dev/null plus
// `openssl dgst -sha512` of the same bytes from a file in the same directory. Goal: ratio at most 1.5 with
// TMPDIR on tmpfs (/dev/shm); the disk figure (/var/tmp) is reported beside it.
//
// Extraction: a bundle-shaped archive (one 64 MB file and 5,000 small files), zip and tar.gz, beside a bare
// libarchive loop writing the same files. Goal: ratio at most 1.5.
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "bench/baseline.hpp"
#include "tolvy/updater/extract.hpp"
#include "tolvy/updater/testing/archive_builder.hpp"
#include "tolvy/updater/testing/curl_provider.hpp"
#include "tolvy/updater/testing/generated.hpp"
#include "tolvy/updater/testing/loopback_server.hpp"
#include "tolvy/updater/testing/recording_host.hpp"
#include "tolvy/updater/testing/signing.hpp"
#include "tolvy/updater/updater.hpp"

extern char** environ;

namespace tolvy::bench {
namespace {

namespace fs = std::filesystem;
namespace ut = updater::testing;

// Runs a program with its arguments (no shell) and waits for it; false unless it exited with 0.
bool run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

fs::path makeDir(const std::string& parent, const std::string& prefix) {
  std::string pattern = parent + "/" + prefix + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

void DownloadAndVerify(benchmark::State& state, const char* tmpdir) {
  constexpr std::uint64_t kSize = 100ull * 1000 * 1000;
  const fs::path dir = makeDir(tmpdir, "tolvy-bench-");
  if (dir.empty()) return state.SkipWithError("no scratch directory");
  ::setenv("TMPDIR", dir.c_str(), 1);
  ut::LoopbackServer server;
  const std::string url = server.URL("/gen?size=" + std::to_string(kSize) + "&seed=5");
  const std::string digest = ut::GeneratedDigest(5, kSize, "sha512");
  const auto key = ut::NewEd25519Key();
  updater::Release release{.Version = "2", .Artifact = {.Filename = "big.bin"},
                           .Verification = std::make_shared<updater::Verification>(updater::Verification{
                               .DigestAlgo = "sha512", .Digest = digest, .SignatureAlgo = "ed25519ph",
                               .Signature = ut::SignEd25519phPrehashed(key, digest)})};
  release.Metadata["url"] = url;
  server.SetFile("feed.json", base::json::Write(updater::ToJSON(release)));
  updater::Updater u(std::make_shared<ut::RecordingHost>());
  if (u.Init({.CurrentVersion = "1",
              .Providers = {std::make_shared<ut::CurlProvider>("http", server.URL("/files/feed.json"))},
              .PublicKey = key.publicKey}) ||
      !u.Check(base::Background()).Ok()) {
    return state.SkipWithError("updater set-up failed");
  }
  // The baseline's digest reads the same bytes from a file beside the staging directories.
  const fs::path body = dir / "body.bin";
  {
    std::vector<char> buf(1 << 20);
    const int fd = ::open(body.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (std::uint64_t at = 0; at < kSize; at += buf.size()) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), kSize - at));
      ut::FillGenerated(5, at, buf.data(), n);
      if (::write(fd, buf.data(), n) != static_cast<ssize_t>(n)) return state.SkipWithError("write failed");
    }
    ::close(fd);
  }
  bool ok = true;
  RunAgainstBaselines(
      state, 1,
      [&](int n) {
        return TimeOps(n, [&] {
          if (auto err = u.DownloadAndInstall(base::Background())) ok = false;
        });
      },
      {{"curl_openssl", [&](int n) {
          return TimeOps(n, [&] {
            ok = run({"curl", "-s", "-o", "/dev/null", url}) && ok;
            ok = run({"openssl", "dgst", "-sha512", body.string()}) && ok;
          });
        }}});
  if (!ok) state.SkipWithError("a download or a baseline tool failed");
  if (!u.DownloadedPath().empty()) fs::remove_all(fs::path(u.DownloadedPath()).parent_path());
  ::unsetenv("TMPDIR");
  fs::remove_all(dir);
}
BENCHMARK_CAPTURE(DownloadAndVerify, tmpfs, "/dev/shm")->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DownloadAndVerify, disk, "/var/tmp")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The bare loop: every entry written by its full path, directories made as the archive lists them.
bool bareExtract(const std::string& archivePath, const fs::path& root, bool zip) {
  archive* a = archive_read_new();
  if (zip) {
    archive_read_support_format_zip_seekable(a);
  } else {
    archive_read_support_filter_gzip(a);
    archive_read_support_format_tar(a);
  }
  bool ok = archive_read_open_filename(a, archivePath.c_str(), 1 << 16) == ARCHIVE_OK;
  std::vector<char> buf(1 << 20);
  archive_entry* e = nullptr;
  while (ok && archive_read_next_header(a, &e) == ARCHIVE_OK) {
    const fs::path dest = root / archive_entry_pathname(e);
    if (archive_entry_filetype(e) == AE_IFDIR) {
      ::mkdir(dest.c_str(), 0755);
      continue;
    }
    const int fd = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      ok = false;
      break;
    }
    la_ssize_t n;
    while ((n = archive_read_data(a, buf.data(), buf.size())) > 0) {
      if (::write(fd, buf.data(), static_cast<std::size_t>(n)) != n) ok = false;
    }
    ::close(fd);
  }
  archive_read_free(a);
  return ok;
}

void Extract(benchmark::State& state, ut::ArchiveBuilder::Format format) {
  const bool zip = format == ut::ArchiveBuilder::Format::Zip;
  const fs::path dir = makeDir("/dev/shm", "tolvy-bench-extract-");
  if (dir.empty()) return state.SkipWithError("no scratch directory");
  const std::string archivePath = (dir / (zip ? "bundle.zip" : "bundle.tar.gz")).string();
  ut::ArchiveBuilder b(format);
  b.Dir("Tolvy.app/").Dir("Tolvy.app/Contents/").Dir("Tolvy.app/Contents/MacOS/").Dir("Tolvy.app/Contents/Resources/");
  b.LargeFile("Tolvy.app/Contents/MacOS/tolvy", 64ull << 20, 9, 0755);
  for (int d = 0; d < 50; ++d) {
    const std::string sub = "Tolvy.app/Contents/Resources/r" + std::to_string(d) + "/";
    b.Dir(sub);
    for (int f = 0; f < 100; ++f) b.File(sub + "f" + std::to_string(f) + ".txt", ut::Generated(d * 100 + f, 0, 1000));
  }
  b.Write(archivePath);
  int round = 0;
  bool ok = true;
  auto timed = [&](int n, const std::function<bool(const fs::path&)>& extract) {
    double seconds = 0;
    for (int i = 0; i < n; ++i) {
      const fs::path root = dir / ("out" + std::to_string(round++));
      fs::create_directory(root);
      const auto start = std::chrono::steady_clock::now();
      ok = extract(root) && ok;
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      fs::remove_all(root);
    }
    return seconds;
  };
  RunAgainstBaselines(
      state, 1,
      [&](int n) {
        return timed(n, [&](const fs::path& root) {
          return !(zip ? updater::extractZip(archivePath, root.string()) : updater::extractTarGz(archivePath, root.string()));
        });
      },
      {{"bare_libarchive", [&](int n) {
          return timed(n, [&](const fs::path& root) { return bareExtract(archivePath, root, zip); });
        }}});
  if (!ok) state.SkipWithError("an extraction failed");
  fs::remove_all(dir);
}
BENCHMARK_CAPTURE(Extract, zip, ut::ArchiveBuilder::Format::Zip)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Extract, targz, ut::ArchiveBuilder::Format::TarGz)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvy::bench

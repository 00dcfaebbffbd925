/*
 * Stages one release download. download makes a private directory beside the application (or in
 * the temporary directory), opens ".artifact" in it and gives the provider a countingWriter that
 * forwards to the file writer, which also feeds the optional digest; counted bytes and the
 * provider's own progress reports both go to one progressTracker. When the provider returns,
 * writer and tracker are closed before anything else, so late writes or reports cannot land; the
 * file is then synced and closed, a final progress event and the completion event go out, and the
 * digest is stored. Until success a Defer removes the staging directory.
 */
#include "tolvy/updater/download.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "tolvy/base/defer.hpp"
#include "tolvy/base/path.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/updater/helper.hpp"
#include "tolvy/updater/syserror.hpp"

namespace tolvy::updater {
namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(100);

class evpDigest final : public digestState {
 public:
  // Each instance owns one EVP context, freed in the destructor; copying is deleted so no two
  // objects free the same context.
  explicit evpDigest(const EVP_MD* md) : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, md, nullptr); }
  ~evpDigest() override { EVP_MD_CTX_free(ctx_); }
  evpDigest(const evpDigest&) = delete;
  evpDigest& operator=(const evpDigest&) = delete;

  void update(std::string_view data) override { EVP_DigestUpdate(ctx_, data.data(), data.size()); }
  // EVP_DigestFinal_ex sets n to the digest length, 32 bytes for SHA-256 and 64 for SHA-512; the
  // result is raw bytes, not hex.
  std::string final() override {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx_, out, &n);
    return std::string(reinterpret_cast<const char*>(out), n);
  }

 private:
  EVP_MD_CTX* ctx_;
};

// The staged file, and with a digest the tee that feeds it each chunk after the file took it.
class artifactWriter final : public Writer {
 public:
  artifactWriter(int fd, digestState* digest) : fd_(fd), digest_(digest) {}

  std::pair<std::size_t, base::Error> Write(std::string_view chunk) override {
    std::size_t done = 0;
    while (done < chunk.size()) {
      // Loops over partial writes; EINTR retries without advancing.
      const ssize_t n = ::write(fd_, chunk.data() + done, chunk.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return {done, pathError("write", ".artifact", errno)};
      }
      // A zero-byte write would otherwise loop forever, so it ends the write with an error.
      if (n == 0) return {done, base::NewError("short write")};
      done += static_cast<std::size_t>(n);
    }
    // The digest sees a chunk only once all of it reached the file, so a chunk whose write failed
    // part way is never hashed.
    if (digest_) digest_->update(chunk);
    return {done, nullptr};
  }

 private:
  int fd_;
  digestState* digest_;
};

void removeAll(const std::string& dir) {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace

base::Result<std::unique_ptr<digestState>> digestHasher(const std::string& algo) {
  // An empty name means the SHA-256 default.
  if (algo.empty() || algo == "sha256") return std::unique_ptr<digestState>(new evpDigest(EVP_sha256()));
  if (algo == "sha512") return std::unique_ptr<digestState>(new evpDigest(EVP_sha512()));
  return base::Errorf("updater: unknown digest algorithm %q", algo);
}

progressTracker::progressTracker(std::function<void(const Progress&)> emit, std::string provider)
    : emit_(std::move(emit)), provider_(std::move(provider)), start_(std::chrono::steady_clock::now()),
      lastEmit_(start_) {}

void progressTracker::add(std::int64_t n) {
  std::lock_guard lock(mu_);
  // Only counts; events leave through tick or emitNow.
  if (!closed_) written_ += n;
}

void progressTracker::tick(std::int64_t written, std::int64_t total) {
  std::lock_guard lock(mu_);
  if (closed_) return;
  // Written only rises, to the larger of the counted bytes and the provider's figure: after 3
  // counted bytes, a report of 1 leaves it at 3.
  if (written > written_) written_ = written;
  // Zero or a negative total means unknown and keeps the last known total.
  if (total > 0) total_ = total;
  const auto now = std::chrono::steady_clock::now();
  // lastEmit_ starts at start_, so nothing is sent in the first 100 ms, and afterwards at most one
  // event per 100 ms; counts still move in between.
  if (now - lastEmit_ < kProgressInterval) return;
  emitLocked(now);
}

void progressTracker::emitNow() {
  std::lock_guard lock(mu_);
  // Neither the throttle nor closed_ applies here, which is how the final event still goes out
  // after close.
  emitLocked(std::chrono::steady_clock::now());
}

void progressTracker::close() {
  std::lock_guard lock(mu_);
  closed_ = true;
}

// Held under the lock, so that events leave in the order the counts grew and the final one comes last.
void progressTracker::emitLocked(std::chrono::steady_clock::time_point now) {
  lastEmit_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  // Bytes per second since construction: 5,000,000 bytes after 2.5 s gives 2,000,000; an elapsed
  // time of zero gives 0 instead of dividing by zero.
  const double rate = elapsed > 0 ? static_cast<double>(written_) / elapsed : 0;
  emit_(Progress{.Written = written_, .Total = total_, .Rate = rate, .Provider = provider_});
}

const base::Error& errWriteAfterDownload() {
  // A function-local static, so every refused write returns the same error object and callers can
  // compare against it.
  static const base::Error err = base::NewError("updater: write after the download returned");
  return err;
}

std::pair<std::size_t, base::Error> countingWriter::Write(std::string_view chunk) {
  std::lock_guard lock(mu_);
  // A closed writer reports zero bytes taken and never reaches the file.
  if (closed_) return {0, errWriteAfterDownload()};
  auto [n, err] = w_.Write(chunk);
  // Bytes that landed before a failing write are still counted.
  if (n > 0 && onWrite_) onWrite_(static_cast<std::int64_t>(n));
  return {n, err};
}

void countingWriter::close() {
  std::lock_guard lock(mu_);
  closed_ = true;
}

std::string tempDir() {
  const char* dir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  if (dir && *dir) return dir;
  return "/tmp";
}

std::string stagingParent() {
  if (base::Result<std::string> exe = selfExecutable()) return base::PathDir(bundleTarget(*exe));
  return tempDir();
}

base::Result<std::string> finaliseDownload(const std::string& path, std::string_view filename) {
  // A NUL would end the name at the system call; it is read as a separator.
  std::string name(filename);
  // "ok.bin\0/../x.zip" becomes "ok.bin/../x.zip", whose last element is "x.zip".
  for (char& c : name) {
    if (c == '\0') c = '/';
  }
  std::string base(base::PathBase(name));
  // Names that are empty, dot entries, a lone slash or that still hold a backslash, such as
  // "a\b.zip", fall back to the fixed name.
  if (base.empty() || base == "." || base == ".." || base == "/" || base.find('\\') != std::string::npos ||
      base.find('/') != std::string::npos) {
    base = "tolvy-update.bin";
  }
  // The new name is in the same directory, so the rename stays within one file system; an existing
  // file with that name is replaced, as rename does.
  const std::string dest = base::JoinPath(base::PathDir(path), base);
  if (::rename(path.c_str(), dest.c_str()) != 0) {
    return base::Errorf("updater: finalise: %w", pathError("rename", path, errno));
  }
  return dest;
}

base::Result<Updater::downloaded> Updater::download(const base::Context& ctx, Provider& provider,
                                                    const Release& release) {
  // The state change and the started event come before any file-system work, so they are sent even
  // when staging fails below.
  transition(StateDownloading);
  emit(EventDownloadStarted, ToJSON(release));

  const std::string parent = stagingParent();
  std::string pattern = base::JoinPath(parent, "tolvy-update-XXXXXX");
  // Keeps the pattern absolute when the parent was absolute but the joined path lost its leading
  // slash.
  if (pattern.front() != '/' && parent.front() == '/') pattern = "/" + pattern;
  // mkdtemp replaces the XXXXXX in place, so it needs a writable NUL-terminated buffer.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) {
    return base::Errorf("updater: temp dir: %w", pathError("mkdtemp", pattern, errno));
  }
  const std::string dir(buf.data());
  base::Defer removeDir([&] { removeAll(dir); });

  const std::string path = dir + "/.artifact";
  // Mode 0666 is narrowed by the umask; O_TRUNC empties any file already there.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return base::Errorf("updater: create temp: %w", pathError("open", path, errno));
  // The success path sets fd to -1 after its own close, which this check uses to avoid closing
  // twice.
  base::Defer closeFile([&] {
    if (fd >= 0) ::close(fd);
  });

  std::unique_ptr<digestState> digest;
  if (release.Verification) {
    // ed25519ph signs a SHA-512 prehash, so SHA-512 is used whatever DigestAlgo says; otherwise
    // DigestAlgo, with "" meaning SHA-256.
    const std::string algo =
        release.Verification->SignatureAlgo == "ed25519ph" ? "sha512" : release.Verification->DigestAlgo;
    auto hasher = digestHasher(algo);
    if (!hasher.Ok()) return hasher.Err();
    digest = std::move(hasher.Value());
  }

  artifactWriter file(fd, digest.get());
  progressTracker tracker(
      [this](const Progress& p) { emit(EventDownloadProgress, ToJSON(p)); }, provider.Name());
  countingWriter counter(file, [&tracker](std::int64_t n) { tracker.add(n); });
  const ProgressFunc progress = [&tracker](std::int64_t written, std::int64_t total) {
    tracker.tick(written, total);
  };
  base::Error err = provider.Download(ctx, release, counter, progress);
  // Closed before the error check, so a failed provider's stray writers and reports are cut off as
  // well.
  counter.close();
  tracker.close();
  if (err) return err;

  // Synced before close and before the completion event, so the data is on disk when completion is
  // reported; close is checked on its own because it can report a write error too.
  if (::fsync(fd) != 0) return base::Errorf("updater: fsync: %w", pathError("fsync", path, errno));
  // fd is cleared first so closeFile does not close the descriptor again, even when this close
  // fails.
  const int closing = fd;
  fd = -1;
  if (::close(closing) != 0) return base::Errorf("updater: close: %w", pathError("close", path, errno));

  tracker.emitNow();
  emit(EventDownloadComplete, ToJSON(release));
  if (digest) {
    std::string value = digest->final();
    // lastDigest_ is written under the updater's mutex.
    std::unique_lock lock(mu_);
    lastDigest_ = std::move(value);
  }
  // From here the caller owns the directory and the artifact in it.
  removeDir.Cancel();
  return downloaded{.path = path, .dir = dir};
}

}  // namespace tolvy::updater

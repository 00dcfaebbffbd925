// Download pieces: the digest written on the fly, the progress tracker, the counting writer and the final
// name of a downloaded artifact.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "tolvy/base/error.hpp"
#include "tolvy/base/result.hpp"
#include "tolvy/updater/release.hpp"
#include "tolvy/updater/updater.hpp"

namespace tolvy::updater {

// A running digest.
class digestState {
 public:
  virtual ~digestState() = default;
  virtual void update(std::string_view data) = 0;
  virtual std::string final() = 0;
};

// SHA-256 for "" and "sha256", SHA-512 for "sha512"; anything else "updater: unknown digest algorithm %q".
base::Result<std::unique_ptr<digestState>> digestHasher(const std::string& algo);

// Reports download progress as events, at most one per 100 ms plus the final one. Safe to use from several
// tasks; after close it ignores whatever the provider still reports.
class progressTracker {
 public:
  progressTracker(std::function<void(const Progress&)> emit, std::string provider);

  void tick(std::int64_t written, std::int64_t total);
  void add(std::int64_t n);
  void emitNow();
  void close();

 private:
  void emitLocked(std::chrono::steady_clock::time_point now);

  std::mutex mu_;
  const std::function<void(const Progress&)> emit_;
  const std::string provider_;
  std::int64_t written_ = 0;
  std::int64_t total_ = 0;
  const std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastEmit_;
  bool closed_ = false;
};

// Forwards writes and counts what they wrote. Once closed it refuses every write, so a provider that goes
// on writing after its Download returned cannot touch the staged file.
class countingWriter final : public Writer {
 public:
  countingWriter(Writer& w, std::function<void(std::int64_t)> onWrite) : w_(w), onWrite_(std::move(onWrite)) {}
  std::pair<std::size_t, base::Error> Write(std::string_view chunk) override;
  void close();

 private:
  std::mutex mu_;
  Writer& w_;
  const std::function<void(std::int64_t)> onWrite_;
  bool closed_ = false;
};

// The error a write after the download returned gets.
const base::Error& errWriteAfterDownload();

// Renames the downloaded file to the last element of filename in the same directory, or to
// "tolvy-update.bin" when that element is no usable name.
base::Result<std::string> finaliseDownload(const std::string& path, std::string_view filename);

// The temporary directory: TMPDIR, else "/tmp".
std::string tempDir();
// The directory staging directories go in: the folder that holds the application (the helper's target),
// so that the helper's exchange of the two builds is a rename within one file system; the temporary
// directory only when the running executable cannot be found.
std::string stagingParent();

}  // namespace tolvy::updater

// The update manager: checks release providers, downloads, verifies and installs new versions.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tolvy/base/context.hpp"
#include "tolvy/base/error.hpp"
#include "tolvy/base/result.hpp"
#include "tolvy/updater/host.hpp"
#include "tolvy/updater/release.hpp"
#include "tolvy/updater/window.hpp"

namespace tolvy::updater {

// The update state.
using State = std::string;
inline const State StateUnconfigured = "unconfigured";
inline const State StateIdle = "idle";
inline const State StateChecking = "checking";
inline const State StateAvailable = "available";
inline const State StateUpToDate = "up-to-date";
inline const State StateDownloading = "downloading";
inline const State StateVerifying = "verifying";
inline const State StateInstalling = "installing";
inline const State StateReady = "ready";
inline const State StateError = "error";

// Event names.
inline constexpr std::string_view EventCheckStarted = "tolvy:updater:check-started";
inline constexpr std::string_view EventUpdateAvailable = "tolvy:updater:update-available";
inline constexpr std::string_view EventNoUpdate = "tolvy:updater:no-update";
inline constexpr std::string_view EventDownloadStarted = "tolvy:updater:download-started";
inline constexpr std::string_view EventDownloadProgress = "tolvy:updater:download-progress";
inline constexpr std::string_view EventDownloadComplete = "tolvy:updater:download-complete";
inline constexpr std::string_view EventVerifying = "tolvy:updater:verifying";
inline constexpr std::string_view EventInstalling = "tolvy:updater:installing";
inline constexpr std::string_view EventUpdateReady = "tolvy:updater:update-ready";
inline constexpr std::string_view EventError = "tolvy:updater:error";
inline constexpr std::string_view EventMeta = "tolvy:updater:meta";

// The updater's fixed errors, compared by identity.
const base::Error& ErrNotReady();
const base::Error& ErrAlreadyConfigured();
const base::Error& ErrNotConfigured();
const base::Error& ErrNoPendingRelease();
const base::Error& ErrDownloadInProgress();

// Where a provider writes the artifact's bytes. Like an io.Writer: the count written and an error.
class Writer {
 public:
  virtual ~Writer() = default;
  virtual std::pair<std::size_t, base::Error> Write(std::string_view chunk) = 0;
};

// Bytes written so far and the total (0 when the provider cannot tell).
using ProgressFunc = std::function<void(std::int64_t written, std::int64_t total)>;

// What Check hands to every provider.
struct CheckRequest {
  std::string CurrentVersion;
  std::string Platform;
  std::string Arch;
};

// A release source supplied by the application.
class Provider {
 public:
  virtual ~Provider() = default;
  // The release on offer, or null for no update.
  virtual base::Result<std::shared_ptr<Release>> Check(const base::Context& ctx, const CheckRequest& req) = 0;
  // Writes the artifact's bytes to w; may call progress as often as it likes, from one task at a time.
  virtual base::Error Download(const base::Context& ctx, const Release& release, Writer& w,
                               const ProgressFunc& progress) = 0;
  // Stable and distinct among the configured providers.
  virtual std::string Name() const = 0;
};

struct Config {
  std::string CurrentVersion;                       // required
  std::vector<std::shared_ptr<Provider>> Providers;  // asked in this order
  // 32 raw Ed25519 bytes, or a PEM block or DER bytes of a PKIX public key; may be empty.
  std::string PublicKey;
  std::chrono::nanoseconds CheckInterval{0};  // periodic checks when above zero
  std::string Platform;                       // empty: "darwin"
  std::string Arch;                           // empty: the build's processor
  std::string Channel;                        // stored, never read
  WindowOption Window;                        // empty: the built-in window with its defaults

  base::Error validate() const;
};

class detachedCommand;

// The window in use during a CheckAndInstall and the subscriptions to its six actions.
struct windowSession {
  windowMode mode = windowModeNone;
  std::shared_ptr<WindowHandle> handle;
  std::vector<std::function<void()>> cancel;

  void close();
};

class Updater {
 public:
  explicit Updater(std::shared_ptr<Host> host);
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  base::Error Init(Config cfg);
  base::Result<std::shared_ptr<const Release>> Check(const base::Context& ctx);
  base::Error DownloadAndInstall(const base::Context& ctx);
  base::Error CheckAndInstall(const base::Context& ctx);
  // Hands the staged update to a detached helper and quits; nothing while a helper started here still runs.
  base::Error Restart(const base::Context& ctx);
  // Ends the periodic checks and waits for their task; from the periodic task itself it does not wait.
  void StopPeriodicCheck();

  updater::State State() const;
  std::string CurrentVersion() const;
  std::string DownloadedPath() const;
  void SkipVersion(std::string version);
  std::string SkippedVersion() const;

  // The window's Skip action: remembers the pending release's version, then closes the window.
  void handleSkip();
  void closeWindow();
  // Brings a freshly loaded updater page to the current state.
  void replayStateSnapshot();

 private:
  struct periodicSignal {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    std::thread::id thread;
  };

  void transition(const updater::State& s);
  void sizeWindow(const updater::State& s);
  void emit(std::string_view name);
  void emit(std::string_view name, base::JSON data);
  void fail(const Stage& stage, const base::Error& err, const std::string& provider);
  void discardStaging();
  // Reads (and removes) the record of an install that a helper of an earlier run did not finish.
  void readPendingInstall(const std::string& currentVersion);
  bool shouldSkip(const std::string& version) const;
  std::shared_ptr<windowSession> openSession(const base::Context& ctx);
  void runPeriodic(std::chrono::nanoseconds interval, base::Context ctx, std::shared_ptr<periodicSignal> done);

  struct downloaded {
    std::string path;
    std::string dir;
  };
  base::Result<downloaded> download(const base::Context& ctx, Provider& provider, const Release& release);
  base::Error verify(const Release& release);

  mutable std::shared_mutex mu_;
  const std::shared_ptr<Host> host_;
  std::shared_ptr<const Config> cfg_;
  updater::State state_ = StateUnconfigured;
  std::string current_;
  std::shared_ptr<const Release> pending_;
  std::string resolved_;
  std::string stagingDir_;
  // The version and the reason of an install an earlier run handed to a helper that did not finish it;
  // the next check that offers that version reports it instead.
  std::string failedVersion_;
  std::string failedReason_;
  std::string lastDigest_;
  std::string skipped_;
  std::mutex dlMu_;
  std::mutex openMu_;  // serialises opening sessions; never taken while sessMu_ is held
  std::mutex sessMu_;
  std::shared_ptr<windowSession> session_;
  base::Context periodicCtx_;
  base::CancelFunc periodicCancel_;
  std::shared_ptr<periodicSignal> periodicDone_;
  std::mutex helperMu_;
  std::shared_ptr<detachedCommand> helper_;
};

}  // namespace tolvy::updater

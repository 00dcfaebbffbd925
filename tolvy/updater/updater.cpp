/*
 * Drives an application update from check to a staged install and reports each step to a Host as
 * named events. Init validates and stores an immutable Config, which the other calls snapshot
 * under the shared mutex mu_ along with the state, the pending release and the staging paths.
 * Check must offer a release before DownloadAndInstall has anything to fetch, and CheckAndInstall
 * opens a fresh window session and then runs both. The optional periodic task calls
 * CheckAndInstall on a schedule until StopPeriodicCheck cancels it and waits for it. A record left
 * by an earlier failed install turns a re-offer of that version into an install error.
 */
#include "tolvy/updater/updater.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "tolvy/base/go.hpp"
#include "tolvy/base/json.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/updater/download.hpp"
#include "tolvy/updater/extract.hpp"
#include "tolvy/updater/helper.hpp"
#include "tolvy/updater/verify.hpp"

namespace tolvy::updater {
namespace {

// Window sizes by state.
constexpr int availableWidth = 520;
constexpr int availableHeight = 540;
// Used for every state sizeWindow does not treat as large, such as idle, checking, up to date and
// error.
constexpr int upToDateWidth = 348;
constexpr int upToDateHeight = 161;

#if defined(__aarch64__)
// Chosen at compile time; Init uses it only when Config.Arch is empty, and any build that is not
// aarch64 reports amd64.
constexpr const char* kBuildArch = "arm64";
#else
constexpr const char* kBuildArch = "amd64";
#endif

// Messages are joined with "; " under one prefix: errors "a: timeout" and "b: 404" give "updater:
// all providers failed: a: timeout; b: 404".
base::Error joinErrors(std::string_view prefix, const std::vector<base::Error>& errs) {
  std::string text;
  for (const auto& err : errs) {
    if (!text.empty()) text += "; ";
    text += err.Message();
  }
  return base::NewError(base::Sprintf("updater: %s: %s", prefix, text));
}

// The first provider with that name wins; nullptr when none matches.
std::shared_ptr<Provider> findProvider(const Config& cfg, const std::string& name) {
  for (const auto& p : cfg.Providers) {
    if (p->Name() == name) return p;
  }
  return nullptr;
}

// Removal errors are swallowed through the error_code, and an empty path is never passed on.
void removeAll(const std::string& dir) {
  if (dir.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace

// Each of these errors is built once, on first call, and the same object is returned on every
// later call.
const base::Error& ErrNotReady() {
  static const base::Error err = base::NewError("updater: nothing to restart into (call DownloadAndInstall first)");
  return err;
}
const base::Error& ErrAlreadyConfigured() {
  static const base::Error err = base::NewError("updater: Init already called");
  return err;
}
const base::Error& ErrNotConfigured() {
  static const base::Error err = base::NewError("updater: Init has not been called");
  return err;
}
const base::Error& ErrNoPendingRelease() {
  static const base::Error err = base::NewError("updater: no pending release (call Check first)");
  return err;
}
const base::Error& ErrDownloadInProgress() {
  static const base::Error err = base::NewError("updater: download already in progress");
  return err;
}

// Checks run in order and the first failure is returned, so a missing version hides a bad provider
// list.
base::Error Config::validate() const {
  if (CurrentVersion.empty()) return base::NewError("updater: Config.CurrentVersion is required");
  if (Providers.empty()) return base::NewError("updater: Config.Providers must contain at least one Provider");
  for (std::size_t i = 0; i < Providers.size(); ++i) {
    if (!Providers[i]) return base::Errorf("updater: Config.Providers contains a nil entry at index %d", i);
  }
  return nullptr;
}

// Listeners are removed before the window closes, and both lists are cleared, so a second call
// does nothing.
void windowSession::close() {
  for (auto& remove : cancel) {
    if (remove) remove();
  }
  cancel.clear();
  if (handle) {
    handle->Close();
    handle.reset();
  }
}

Updater::Updater(std::shared_ptr<Host> host) : host_(std::move(host)) {}

Updater::~Updater() {
  // The periodic task and the session's subscriptions use this object: they must be gone before it is.
  StopPeriodicCheck();
  closeWindow();
  // A staged update that no helper was given is not left beside the application.
  bool handedOver = false;
  {
    std::lock_guard lock(helperMu_);
    handedOver = helper_ != nullptr;
  }
  if (!handedOver) discardStaging();
}

// Runs from Init under mu_. The record sits beside the bundle target and is deleted once read, so
// a failure is reported at most once. Worked example for the log scan: lines "x: copy ok", "x:
// verify failed", "x: done" give reason "verify failed"; a log with no failure line gives its last
// message, "done".
void Updater::readPendingInstall(const std::string& currentVersion) {
  base::Result<std::string> exe = selfExecutable();
  if (!exe) return;
  const std::string record = pendingInstallRecord(bundleTarget(*exe));
  std::ifstream in(record);
  if (!in) return;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  (void)::unlink(record.c_str());
  base::Result<nlohmann::json> parsed = base::json::Parse<nlohmann::json>(text);
  if (!parsed || !parsed->is_object()) return;
  const std::string version = parsed->value("version", "");
  const std::string log = parsed->value("log", "");
  // The new build reads the record first when it starts before its helper removed it: it did install.
  if (version.empty() || version == currentVersion) return;
  // The helper's line that says what went wrong: the last failure it logged, else its last line.
  std::string reason;
  std::string last;
  std::ifstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t sep = line.find(": ");
    const std::string message = sep == std::string::npos ? line : line.substr(sep + 2);
    if (message.empty()) continue;
    last = message;
    // Later matches overwrite earlier ones, so the last failure logged is kept.
    if (message.find("failed") != std::string::npos || message.starts_with("replace (attempt")) reason = message;
  }
  if (reason.empty()) reason = last.empty() ? "the update helper did not finish" : last;
  if (!log.empty()) reason += " (helper log: " + log + ")";
  failedVersion_ = version;
  failedReason_ = std::move(reason);
}

// Everything Init changes is set under one lock; the periodic task is started only after the lock
// is released, since runPeriodic calls State, which takes mu_.
base::Error Updater::Init(Config cfg) {
  std::shared_ptr<periodicSignal> done;
  std::chrono::nanoseconds interval{0};
  base::Context ctx;
  {
    std::unique_lock lock(mu_);
    if (cfg_) return ErrAlreadyConfigured();
    if (auto err = cfg.validate()) return err;
    // These defaults become the Platform and Arch of every CheckRequest.
    if (cfg.Platform.empty()) cfg.Platform = "darwin";
    if (cfg.Arch.empty()) cfg.Arch = kBuildArch;
    interval = cfg.CheckInterval;
    current_ = cfg.CurrentVersion;
    readPendingInstall(cfg.CurrentVersion);
    cfg_ = std::make_shared<const Config>(std::move(cfg));
    state_ = StateIdle;
    // A zero or negative interval starts no periodic task.
    if (interval > std::chrono::nanoseconds::zero()) {
      auto [c, cancel] = base::WithCancel(base::Background());
      periodicCtx_ = c;
      periodicCancel_ = cancel;
      periodicDone_ = done = std::make_shared<periodicSignal>();
      ctx = c;
    }
  }
  if (done) {
    base::Go([this, interval, ctx, done] { runPeriodic(interval, ctx, done); });
  }
  return nullptr;
}

// Records its thread id so StopPeriodicCheck can tell when it is called from this task. The loop
// ends when ctx is cancelled. Worked example with a 10 s interval: a check from t+10 to t+35 makes
// the next wait return at once, next advances 20, 30, 40, one check runs, and the following wait
// lasts until t+40.
void Updater::runPeriodic(std::chrono::nanoseconds interval, base::Context ctx,
                          std::shared_ptr<periodicSignal> done) {
  {
    std::lock_guard lock(done->mu);
    done->thread = std::this_thread::get_id();
  }
  auto next = std::chrono::steady_clock::now() + interval;
  for (;;) {
    if (ctx.WaitUntil(next)) break;
    // Schedule points that passed while a check ran collapse into this one tick.
    const auto now = std::chrono::steady_clock::now();
    while (next <= now) next += interval;
    const auto s = State();
    // Ticks are skipped while any caller's check or download is in flight; CheckAndInstall's error
    // is dropped because failures already reach the host as events.
    if (s == StateChecking || s == StateDownloading || s == StateVerifying || s == StateInstalling) continue;
    (void)CheckAndInstall(ctx);
  }
  // Set under the signal's own mutex so a waiting StopPeriodicCheck wakes.
  std::lock_guard lock(done->mu);
  done->done = true;
  done->cv.notify_all();
}

// The cancel function and signal are moved out under mu_, so a second call finds neither and
// returns at once; the wait happens outside mu_ because the task needs mu_ for State before it can
// finish.
void Updater::StopPeriodicCheck() {
  base::CancelFunc cancel;
  std::shared_ptr<periodicSignal> done;
  {
    std::unique_lock lock(mu_);
    cancel = std::move(periodicCancel_);
    periodicCancel_ = nullptr;
    done = std::move(periodicDone_);
    periodicDone_ = nullptr;
  }
  if (cancel) cancel();
  if (!done) return;
  std::unique_lock lock(done->mu);
  // Called by the periodic task itself (from a listener or provider it ran): it ends once it returns.
  if (done->thread == std::this_thread::get_id()) return;
  done->cv.wait(lock, [&] { return done->done; });
}

State Updater::State() const {
  std::shared_lock lock(mu_);
  return state_;
}

std::string Updater::CurrentVersion() const {
  std::shared_lock lock(mu_);
  return current_;
}

std::string Updater::DownloadedPath() const {
  std::shared_lock lock(mu_);
  return resolved_;
}

void Updater::SkipVersion(std::string version) {
  std::unique_lock lock(mu_);
  skipped_ = std::move(version);
}

std::string Updater::SkippedVersion() const {
  std::shared_lock lock(mu_);
  return skipped_;
}

// An empty version is never skipped, even when nothing has been skipped.
bool Updater::shouldSkip(const std::string& version) const {
  if (version.empty()) return false;
  std::shared_lock lock(mu_);
  return !skipped_.empty() && skipped_ == version;
}

void Updater::emit(std::string_view name) { host_->Emit(std::string(name), {}); }

void Updater::emit(std::string_view name, base::JSON data) {
  std::vector<base::JSON> values;
  values.push_back(std::move(data));
  host_->Emit(std::string(name), std::move(values));
}

// The state is set under mu_ and the window sized after release, since sizing takes sessMu_ and
// calls into the window.
void Updater::transition(const updater::State& s) {
  {
    std::unique_lock lock(mu_);
    state_ = s;
  }
  sizeWindow(s);
}

// Only handles that also implement WindowSizer are resized; others are left alone.
void Updater::sizeWindow(const updater::State& s) {
  std::shared_ptr<WindowHandle> handle;
  {
    std::lock_guard lock(sessMu_);
    if (session_) handle = session_->handle;
  }
  auto* sizer = dynamic_cast<WindowSizer*>(handle.get());
  if (!sizer) return;
  const bool large = s == StateAvailable || s == StateDownloading || s == StateVerifying ||
                     s == StateInstalling || s == StateReady;
  if (large) {
    sizer->SetSize(availableWidth, availableHeight);
  } else {
    sizer->SetSize(upToDateWidth, upToDateHeight);
  }
}

void Updater::fail(const Stage& stage, const base::Error& err, const std::string& provider) {
  transition(StateError);
  emit(EventError, ToJSON(ErrorInfo{.Stage = stage, .Message = err.Message(), .Provider = provider}));
}

// Providers are asked in order and the first that answers without error decides, even when its
// answer is no release: if A fails and B returns null, the result is no update and A's error is
// dropped.
base::Result<std::shared_ptr<const Release>> Updater::Check(const base::Context& ctx) {
  std::shared_ptr<const Config> cfg;
  {
    std::shared_lock lock(mu_);
    cfg = cfg_;
  }
  if (!cfg) return ErrNotConfigured();
  transition(StateChecking);
  emit(EventCheckStarted);

  const CheckRequest req{.CurrentVersion = cfg->CurrentVersion, .Platform = cfg->Platform, .Arch = cfg->Arch};
  std::vector<base::Error> errs;
  std::shared_ptr<Release> release;
  std::shared_ptr<Provider> offeredBy;
  bool answered = false;
  for (const auto& p : cfg->Providers) {
    auto result = p->Check(ctx, req);
    if (!result.Ok()) {
      errs.push_back(base::Errorf("%s: %w", p->Name(), result.Err()));
      continue;
    }
    release = std::move(result.Value());
    offeredBy = p;
    answered = true;
    break;
  }
  if (!answered) {
    auto err = joinErrors("all providers failed", errs);
    fail(StageCheck, err, "");
    return err;
  }
  // No release, or the skipped version, is not an error: the caller gets an empty pointer.
  if (!release || shouldSkip(release->Version)) {
    transition(StateUpToDate);
    emit(EventNoUpdate);
    return std::shared_ptr<const Release>{};
  }
  // Stamped so DownloadAndInstall can find the same provider again by name.
  release->Provider = offeredBy->Name();
  {
    // The same release an earlier run failed to install is that failure again, not a new offer; a later
    // check offers it again.
    std::string reason;
    {
      std::unique_lock lock(mu_);
      // The stored reason is taken and the version cleared, so only this check reports it.
      if (!failedVersion_.empty() && failedVersion_ == release->Version) reason = std::exchange(failedReason_, "");
      if (!reason.empty()) failedVersion_.clear();
    }
    if (!reason.empty()) {
      auto err = base::Errorf("updater: installing %s failed: %s", release->Version, reason);
      fail(StageInstall, err, offeredBy->Name());
      return err;
    }
  }
  std::shared_ptr<const Release> offered = release;
  {
    // The pending release and Available state are published under one lock, so a reader never sees
    // one without the other.
    std::unique_lock lock(mu_);
    pending_ = offered;
    state_ = StateAvailable;
  }
  sizeWindow(StateAvailable);
  emit(EventUpdateAvailable, ToJSON(*offered));
  return offered;
}

// The path is moved out under the lock and deleted outside it; clearing resolved_ empties
// DownloadedPath.
void Updater::discardStaging() {
  std::string dir;
  {
    std::unique_lock lock(mu_);
    dir = std::move(stagingDir_);
    stagingDir_.clear();
    resolved_.clear();
  }
  removeAll(dir);
}

// try_to_lock makes a second concurrent call return ErrDownloadInProgress at once instead of
// waiting. Config and pending release are snapshotted, and any earlier staging is removed before
// downloading.
base::Error Updater::DownloadAndInstall(const base::Context& ctx) {
  std::unique_lock dl(dlMu_, std::try_to_lock);
  if (!dl.owns_lock()) return ErrDownloadInProgress();

  std::shared_ptr<const Config> cfg;
  std::shared_ptr<const Release> release;
  {
    std::shared_lock lock(mu_);
    cfg = cfg_;
    release = pending_;
  }
  if (!cfg) return ErrNotConfigured();
  if (!release) return ErrNoPendingRelease();
  auto provider = findProvider(*cfg, release->Provider);
  if (!provider) return base::Errorf("updater: provider %q is no longer registered", release->Provider);
  const std::string providerName = provider->Name();

  discardStaging();

  auto got = download(ctx, *provider, *release);
  if (!got.Ok()) {
    fail(StageDownload, got.Err(), providerName);
    return got.Err();
  }
  const std::string dir = got->dir;

  transition(StateVerifying);
  emit(EventVerifying, ToJSON(*release));
  if (auto err = verify(*release)) {
    // Every failure after a successful download removes its directory before reporting, so a
    // failed attempt leaves nothing staged.
    removeAll(dir);
    fail(StageVerify, err, providerName);
    return err;
  }

  transition(StateInstalling);
  emit(EventInstalling, ToJSON(*release));
  auto final = finaliseDownload(got->path, release->Artifact.Filename);
  if (!final.Ok()) {
    removeAll(dir);
    fail(StageInstall, final.Err(), providerName);
    return final.Err();
  }
  auto installed = maybeExtractInto(final.Value());
  if (!installed.Ok()) {
    removeAll(dir);
    fail(StageInstall, installed.Err(), providerName);
    return installed.Err();
  }

  {
    std::unique_lock lock(mu_);
    resolved_ = installed.Value();
    // The staging directory is kept so a later discardStaging or the destructor can remove it.
    stagingDir_ = dir;
    state_ = StateReady;
  }
  sizeWindow(StateReady);
  emit(EventUpdateReady, ToJSON(*release));
  return nullptr;
}

// openMu_ keeps concurrent callers from opening two sessions at once; the old session is closed
// before the new one is opened. A check with no offer ends here without error.
base::Error Updater::CheckAndInstall(const base::Context& ctx) {
  {
    // Opening a window waits for the main thread, so sessMu_ is only held to swap the stored session; a
    // main-thread Check meanwhile takes it briefly to size the window.
    std::lock_guard open(openMu_);
    std::shared_ptr<windowSession> old;
    {
      std::lock_guard lock(sessMu_);
      old = std::move(session_);
      session_.reset();
    }
    if (old) old->close();
    auto fresh = openSession(ctx);
    std::lock_guard lock(sessMu_);
    session_ = std::move(fresh);
  }
  auto checked = Check(ctx);
  if (!checked.Ok()) return checked.Err();
  if (!checked.Value()) return nullptr;
  return DownloadAndInstall(ctx);
}

// The session is taken out under sessMu_ and closed outside it, since closing calls into the host.
void Updater::closeWindow() {
  std::shared_ptr<windowSession> session;
  {
    std::lock_guard lock(sessMu_);
    session = std::move(session_);
    session_.reset();
  }
  if (session) session->close();
}

// Only a configured updater with a pending release records a skip; a later Check then reports no
// update for that version through shouldSkip.
void Updater::handleSkip() {
  {
    std::unique_lock lock(mu_);
    if (cfg_ && pending_) skipped_ = pending_->Version;
  }
  closeWindow();
}

}  // namespace tolvy::updater

// The updater window's session (opening it, following its actions, replaying the state to a page that has
// just loaded, closing it) and the hand-over to the update helper.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tolvy/base/go.hpp"
#include "tolvy/base/json.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/updater/helper.hpp"
#include "tolvy/updater/updater.hpp"

// The process environment, copied into the helper's below.
extern char** environ;

namespace tolvy::updater {
namespace {

// Lets std::visit take one lambda per WindowOption alternative.
template <class... Ts>
struct overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
overloaded(Ts...) -> overloaded<Ts...>;

}  // namespace

std::shared_ptr<windowSession> Updater::openSession(const base::Context& ctx) {
  auto session = std::make_shared<windowSession>();
  std::shared_ptr<const Config> cfg;
  {
    // The config is copied under the shared lock and used after the lock is released. Without a
    // config, the session comes back with nothing opened and no handlers registered.
    std::shared_lock lock(mu_);
    cfg = cfg_;
  }
  if (!cfg) return session;

  // An empty choice and an explicit BuiltinWindow both select the built-in window. An own window
  // whose pointer is null leaves the handle unset.
  std::visit(overloaded{
                 [&](std::monostate) { session->mode = windowModeBuiltin; },
                 [&](const std::shared_ptr<BuiltinWindow>&) { session->mode = windowModeBuiltin; },
                 [&](windowNoneType) { session->mode = windowModeNone; },
                 [&](const std::shared_ptr<byoWindow>& own) {
                   session->mode = windowModeBYO;
                   if (own) session->handle = own->handle;
                 },
             },
             cfg->Window);
  if (session->mode == windowModeBuiltin) {
    const auto* slot = std::get_if<std::shared_ptr<BuiltinWindow>>(&cfg->Window);
    const BuiltinWindow* builtin = slot != nullptr ? slot->get() : nullptr;
    WindowOptions opts = defaultWindowOptions();
    // Title, Width and Height override the defaults only when set, so a Width of 0 keeps 348. The
    // three flags are always copied.
    if (builtin != nullptr) {
      if (!builtin->Options.Title.empty()) opts.Title = builtin->Options.Title;
      if (builtin->Options.Width > 0) opts.Width = builtin->Options.Width;
      if (builtin->Options.Height > 0) opts.Height = builtin->Options.Height;
      opts.Frameless = builtin->Options.Frameless;
      opts.AlwaysOnTop = builtin->Options.AlwaysOnTop;
      opts.DisableResize = builtin->Options.DisableResize;
    }
    opts.InitialHTML = composeHTML(builtin);
    session->handle = host_->OpenWindow(opts);
  }

  // Each registration's cancel handle is kept in session->cancel, and the event payload is
  // ignored.
  auto on = [&](std::string_view suffix, std::function<void()> action) {
    session->cancel.push_back(host_->OnEvent("tolvy:updater:" + std::string(suffix),
                                             [action = std::move(action)](const base::JSON&) { action(); }));
  };
  // Install and restart run on their own task so the event callback returns at once; their errors
  // are dropped here.
  on("user:install", [this, ctx] { base::Go([this, ctx] { (void)DownloadAndInstall(ctx); }); });
  on("user:cancel", [this] { closeWindow(); });
  on("user:skip", [this] { handleSkip(); });
  on("user:remind", [this] { closeWindow(); });
  on("user:restart", [this, ctx] { base::Go([this, ctx] { (void)Restart(ctx); }); });
  // A page that has just loaded asks for the current state to be sent again.
  on("window:ready", [this] { replayStateSnapshot(); });
  return session;
}

void Updater::replayStateSnapshot() {
  updater::State state;
  std::shared_ptr<const Release> pending;
  Meta meta;
  {
    // All fields are copied under one lock so the replay is a consistent snapshot, and events are
    // emitted after the lock is released.
    std::shared_lock lock(mu_);
    state = state_;
    pending = pending_;
    if (cfg_) meta.CurrentVersion = cfg_->CurrentVersion;
    meta.SkippedVersion = skipped_;
  }
  // Meta goes out first, whatever the state; a state with no branch below emits only meta.
  emit(EventMeta, ToJSON(meta));
  auto withRelease = [&](std::string_view name) {
    // Without a pending release, the payload is an empty JSON value.
    emit(name, pending ? ToJSON(*pending) : base::JSON());
  };
  if (state == StateChecking) {
    emit(EventCheckStarted);
  } else if (state == StateAvailable) {
    withRelease(EventUpdateAvailable);
  } else if (state == StateUpToDate) {
    emit(EventNoUpdate);
  } else if (state == StateDownloading) {
    withRelease(EventDownloadStarted);
  } else if (state == StateVerifying) {
    withRelease(EventVerifying);
  } else if (state == StateInstalling) {
    withRelease(EventInstalling);
  } else if (state == StateReady) {
    withRelease(EventUpdateReady);
  }
}

namespace {

// What the next start reads should the helper not finish: written whole under another name, then put in
// place. A record that cannot be written costs only that report.
void writePendingInstall(const std::string& record, const std::string& version, const std::string& logPath) {
  nlohmann::json j{{"version", version}, {"log", logPath}};
  const std::string text = base::json::Write(j);
  const std::string next = record + ".new";
  // O_TRUNC discards a leftover .new from an earlier attempt, and O_NOFOLLOW refuses to open it
  // through a symlink.
  const int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  // rename replaces the record in one step, so a reader sees either the old record or the whole
  // new one. After a short write or a failed rename, the temporary file is removed.
  if (!written || ::rename(next.c_str(), record.c_str()) != 0) ::unlink(next.c_str());
}

}  // namespace

base::Error Updater::Restart(const base::Context&) {
  std::string resolved;
  std::string version;
  {
    std::shared_lock lock(mu_);
    resolved = resolved_;
    if (pending_) version = pending_->Version;
  }
  // Without a resolved update there is nothing to restart into.
  if (resolved.empty()) return ErrNotReady();
  {
    // A second click while the first helper waits for us to quit must not start another one.
    std::lock_guard lock(helperMu_);
    // Returns success, since the running helper already carries the restart.
    if (helper_ && helper_->Running()) return nullptr;
    auto exe = selfExecutable();
    if (!exe) return base::Errorf("updater: resolve self: %w", exe.Err());
    const std::string target = bundleTarget(*exe);
    const char* tmp = std::getenv("TMPDIR");
    // The log goes to TMPDIR, or to /tmp when that is unset or empty, with this process id in its
    // name: pid 4242 gives tolvy-update-4242.log.
    const std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    const std::string logPath =
        (std::filesystem::path(dir) / base::Sprintf("tolvy-update-%d.log", ::getpid())).string();
    std::error_code ec;
    const std::string newPath = std::filesystem::absolute(resolved, ec).string();

    // Written before the spawn, so the record exists even if this process is gone before the
    // helper finishes.
    writePendingInstall(pendingInstallRecord(target), version, logPath);

    auto cmd = newDetachedCommand(*exe);
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
      const std::string_view entry(*e);
      // Drops every inherited variable whose name begins with kHelperEnv, so a value from an
      // earlier run cannot sit beside the ones appended below.
      if (entry.substr(0, entry.find('=')).starts_with(kHelperEnv)) continue;
      cmd->Env.emplace_back(entry);
    }
    cmd->Env.push_back(base::Sprintf("%s=1", kHelperEnv));
    cmd->Env.push_back(base::Sprintf("%s=%s", kHelperTargetEnv, target));
    // If the path could not be made absolute, the resolved path is passed as it was.
    cmd->Env.push_back(base::Sprintf("%s=%s", kHelperNewEnv, ec ? resolved : newPath));
    cmd->Env.push_back(base::Sprintf("%s=%d", kHelperPIDEnv, ::getpid()));
    cmd->Env.push_back(base::Sprintf("%s=%s", kHelperLogEnv, logPath));
    if (auto err = cmd->Start()) {
      (void)::unlink(pendingInstallRecord(target).c_str());
      return base::Errorf("updater: spawn helper: %w", err);
    }
    helper_ = cmd;
  }
  // Quit is requested only after the helper has started and the helper lock has been released.
  host_->Quit();
  return nullptr;
}

}  // namespace tolvy::updater

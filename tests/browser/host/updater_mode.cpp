/*
 * Runs the application's updater against a scripted provider: one release is offered, and its
 * download is steered through shared globals that can make the next download fail with a text or
 * stall it half way until released. SetUpUpdaterMode must run before the updater is used: it
 * points the updater's own executable into a folder under TMPDIR, swaps the helper command for one
 * that prints itself, initialises the updater at version 1.0, and has each new window after the
 * first served to a browser on its own port. The service's methods act on the global application
 * and the recording platform saved here.
 */
#include "tests/browser/host/updater_mode.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include "tests/browser/host/browser_bridge.hpp"
#include "tests/support/recording_window.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/updater/helper.hpp"
#include "tolvy/updater/testing/recording_host.hpp"

namespace {

using namespace tolvy;

using namespace std::chrono_literals;

// Counts every call to scriptedDownload, failed and cancelled ones included; it is changed outside
// scriptMu, so it is atomic.
std::atomic<int> downloads{0};
// What the next downloads do: fail with a text, or hold half way until released.
std::mutex scriptMu;
std::condition_variable scriptChanged;
std::string failNext;
bool holding = false;
std::mutex platformMu;
std::shared_ptr<tests::RecordingPlatform> recordingPlatform;

application::App& app() { return *application::globalApplication(); }

// The helper's command as Restart prepares it: printed, never started; it counts as running, so a second
// Restart starts none.
class printedCommand final : public updater::detachedCommand {
 public:
  explicit printedCommand(std::string path) : path_(std::move(path)) {}
  // Only Env entries starting with TOLVY_UPDATER_HELPER join the printed line, so a test reads the
  // path and just the helper's settings from standard output.
  base::Error Start() override {
    std::string line = "browser_host helper command " + path_;
    for (const std::string& entry : Env) {
      if (entry.starts_with("TOLVY_UPDATER_HELPER")) line += " " + entry;
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return nullptr;
  }
  bool Running() override { return true; }

 private:
  const std::string path_;
};

updater::Release offered() {
  updater::Release release;
  release.Version = tests::browser::kUpdateVersion;
  release.Notes = tests::browser::kUpdateNotes;
  release.Artifact.Filename = "update.bin";
  // The size comes from the same body that scriptedDownload writes, so the two agree.
  release.Artifact.Size = static_cast<int64_t>(std::string_view(tests::browser::kUpdateBody).size());
  return release;
}

base::Error scriptedDownload(const base::Context& ctx, const updater::Release&, updater::Writer& w,
                             const updater::ProgressFunc& progress) {
  ++downloads;
  bool hold = false;
  {
    std::lock_guard lock(scriptMu);
    // std::exchange reads and clears failNext together, so a failure applies to one download only,
    // and that download writes nothing.
    if (!failNext.empty()) return base::NewError(std::exchange(failNext, ""));
    hold = holding;
  }
  const std::string_view body = tests::browser::kUpdateBody;
  const auto total = static_cast<int64_t>(body.size());
  // Without a hold, half is 0 and the whole body is written in one piece below. With a hold and a
  // 10-byte body, 5 bytes go now and 5 after the release; a 1-byte body gives half 0 and never
  // stalls.
  const size_t half = hold ? body.size() / 2 : 0;
  if (half > 0) {
    if (auto [n, err] = w.Write(body.substr(0, half)); err) return err;
    // A transfer that stalls half way: its progress keeps being reported (the updater passes it on at most
    // every 100 ms) until the test releases it.
    for (;;) {
      progress(static_cast<int64_t>(half), total);
      std::unique_lock lock(scriptMu);
      // Each round reports progress again and waits up to 50 ms; it ends when ReleaseDownloads
      // clears holding or the context ends, and a cancellation, which sends no notify, is seen
      // within one round.
      if (scriptChanged.wait_for(lock, 50ms, [&] { return !holding || ctx.Err(); })) break;
    }
    // A cancelled transfer returns the context's error with half the body already written.
    if (base::Error err = ctx.Err()) return err;
  }
  // substr(half) is the remainder, or the whole body when half is 0.
  if (auto [n, err] = w.Write(body.substr(half)); err) return err;
  progress(total, total);
  return nullptr;
}

}  // namespace

std::string UpdaterTestService::CheckAndInstall() {
  // The application's context: the window's actions run under it after this call has returned.
  base::Error err = app().Updater.CheckAndInstall(app().Context());
  // "" on success, otherwise the error's message.
  return err ? err.Message() : "";
}

std::string UpdaterTestService::Check() {
  auto checked = app().Updater.Check(app().Context());
  // On success the updater's state string is returned, not the release that was found.
  return checked.Ok() ? app().Updater.State() : checked.Err().Message();
}

std::string UpdaterTestService::State() { return app().Updater.State(); }

std::string UpdaterTestService::SkippedVersion() { return app().Updater.SkippedVersion(); }

void UpdaterTestService::SkipVersion(const std::string& version) { app().Updater.SkipVersion(version); }

int UpdaterTestService::Downloads() { return downloads.load(); }

void UpdaterTestService::FailNextDownload(const std::string& text) {
  std::lock_guard lock(scriptMu);
  failNext = text;
}

void UpdaterTestService::HoldDownloads() {
  std::lock_guard lock(scriptMu);
  holding = true;
}

void UpdaterTestService::ReleaseDownloads() {
  {
    std::lock_guard lock(scriptMu);
    holding = false;
  }
  // Wakes a held download at once instead of at its next 50 ms round.
  scriptChanged.notify_all();
}

bool UpdaterTestService::WindowClosed(int windowID) {
  std::shared_ptr<tests::RecordingPlatform> platform;
  {
    std::lock_guard lock(platformMu);
    platform = recordingPlatform;
  }
  // A non-positive ID, a mode without a recording platform and a window the platform does not know
  // all report false.
  auto window = platform && windowID > 0 ? platform->For(static_cast<uint32_t>(windowID)) : nullptr;
  return window && window->State().closed;
}

namespace tolvy::tests::browser {

void SetUpUpdaterMode(application::App& app, const std::shared_ptr<RecordingPlatform>& platform,
                      uint32_t firstWindowID, std::string afterNavigation) {
  {
    std::lock_guard lock(platformMu);
    recordingPlatform = platform;
  }
  // The application lives in a folder of the run's own ($TMPDIR/Applications): an update is staged, and
  // its install recorded, beside it.
  const char* tmp = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp.
  const std::string apps = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/Applications";
  // A folder that already exists is fine; any other failure is only reported, and setup carries
  // on.
  if (::mkdir(apps.c_str(), 0700) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "browser_host: updater: cannot make the application's folder %s\n", apps.c_str());
  }
  updater::selfExecutable = [apps]() -> base::Result<std::string> {
    return apps + "/Browser Host.app/Contents/MacOS/Browser Host";
  };
  // Each helper command the updater makes becomes a printedCommand, so no process starts.
  updater::newDetachedCommand = [](const std::string& path) { return std::make_shared<printedCommand>(path); };

  auto provider = std::make_shared<updater::testing::ScriptedProvider>(
      "browser-test", updater::testing::Offer(offered()), scriptedDownload);
  // A failed Init is reported on standard error, but the host still runs.
  if (base::Error err = app.Updater.Init({.CurrentVersion = "1.0", .Providers = {provider}})) {
    std::fprintf(stderr, "browser_host: updater: %s\n", err.Message().c_str());
  }

  platform->SetMakeHook([platform, firstWindowID, afterNavigation](uint32_t windowID) {
    // main already serves the first window on its own thread, so the hook skips it.
    if (windowID == firstWindowID) return;
    // Served on a detached thread because ServeWindow waits for the web view, which the hook's
    // caller is still making.
    std::thread([platform, windowID, afterNavigation] {
      std::string why;
      const int port = ServeWindow(platform, windowID, afterNavigation, why);
      if (port == 0) {
        std::fprintf(stderr, "browser_host: window %u: %s\n", windowID, why.c_str());
        return;
      }
      // Each further window prints its own line with its ID and port, apart from the main
      // "listening on" line, so a test can tell them apart.
      std::printf("browser_host window %u served on http://127.0.0.1:%d/\n", windowID, port);
      std::fflush(stdout);
    }).detach();
  });
}

}  // namespace tolvy::tests::browser

/*
 * Exercises Updater against a RecordingHost, which keeps the events the updater emits, and
 * ScriptedProviders whose Check and Download answers each test supplies. Every fixture owns a
 * fresh host and updater, so tests share no state. The cases cover Init validation and defaults,
 * the order providers are asked in, skipped versions, the full check, download, verify and install
 * event sequence with its staging directory, refusals, and downloads and periodic checks running
 * concurrently. Tests that reach "ready" remove the staging directory themselves, because it stays
 * on disk.
 */
#include "tolvy/updater/updater.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>

#include "tolvy/base/go.hpp"
#include "tolvy/updater/testing/recording_host.hpp"
#include "tolvy/updater/testing/signing.hpp"

namespace tolvy::updater {
namespace {

using testing::FailCheck;
using testing::Offer;
using testing::RecordingHost;
using testing::ScriptedProvider;
using testing::WriteBody;

// Builds a bare release with only a version and an artifact filename; no verification record is
// set, so verification only runs where a test adds one.
Release release(std::string version, std::string filename = "app.bin") {
  Release r;
  r.Version = std::move(version);
  r.Artifact.Filename = std::move(filename);
  return r;
}

// A Check answer meaning "no update": success with a null release, which moves the updater to
// up-to-date.
base::Result<std::shared_ptr<Release>> none(const base::Context&, const CheckRequest&) {
  return std::shared_ptr<Release>{};
}

// The host is shared with the updater so the test can read back every event. Members initialise in
// declaration order, so the host exists before the updater takes it.
struct fixture {
  std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
  std::unique_ptr<Updater> u = std::make_unique<Updater>(host);
};

TEST(UpdaterTest, InitValidatesAndDefaults) {
  fixture f;
  EXPECT_EQ(f.u->State(), StateUnconfigured);
  struct {
    Config cfg;
    const char* want;
  } bad[] = {
      {Config{.Providers = {std::make_shared<ScriptedProvider>("p", none)}}, "updater: Config.CurrentVersion is required"},
      {Config{.CurrentVersion = "1.0"}, "updater: Config.Providers must contain at least one Provider"},
      {Config{.CurrentVersion = "1.0", .Providers = {std::make_shared<ScriptedProvider>("p", none), nullptr}},
       "updater: Config.Providers contains a nil entry at index 1"},
  };
  // Each bad config must fail with its exact message and leave the updater unconfigured, so a
  // later valid Init on the same instance still succeeds.
  for (auto& c : bad) {
    EXPECT_EQ(f.u->Init(c.cfg).Message(), c.want);
    EXPECT_EQ(f.u->State(), StateUnconfigured);
  }
  auto p = std::make_shared<ScriptedProvider>("p", none);
  // Init returns a null Error on success, hence ASSERT_FALSE.
  ASSERT_FALSE(f.u->Init(Config{.CurrentVersion = "1.0", .Providers = {p}}));
  EXPECT_EQ(f.u->State(), StateIdle);
  EXPECT_EQ(f.u->CurrentVersion(), "1.0");
  EXPECT_TRUE(f.host->Events().empty()) << "Init raises no event";
  // A second Init is refused by identity and changes nothing: the version stays 1.0.
  EXPECT_EQ(f.u->Init(Config{.CurrentVersion = "2.0", .Providers = {p}}), ErrAlreadyConfigured());
  EXPECT_EQ(f.u->CurrentVersion(), "1.0");

  // Platform and Arch were left empty, so the request carries the defaults: "darwin" and the
  // build's processor name.
  ASSERT_TRUE(f.u->Check(base::Background()).Ok());
  ASSERT_EQ(p->Requests().size(), 1u);
  EXPECT_EQ(p->Requests()[0].CurrentVersion, "1.0");
  EXPECT_EQ(p->Requests()[0].Platform, "darwin");
#if defined(__aarch64__)
  EXPECT_EQ(p->Requests()[0].Arch, "arm64");
#else
  EXPECT_EQ(p->Requests()[0].Arch, "amd64");
#endif

  fixture g;
  auto q = std::make_shared<ScriptedProvider>("q", none);
  // An explicit Platform and Arch reach the request unchanged.
  ASSERT_FALSE(g.u->Init(Config{.CurrentVersion = "1.0", .Providers = {q}, .Platform = "linux", .Arch = "riscv"}));
  ASSERT_TRUE(g.u->Check(base::Background()).Ok());
  EXPECT_EQ(q->Requests()[0].Platform, "linux");
  EXPECT_EQ(q->Requests()[0].Arch, "riscv");
}

TEST(UpdaterTest, OperationsBeforeInit) {
  fixture f;
  // Before Init every operation returns ErrNotConfigured and emits no event.
  EXPECT_EQ(f.u->Check(base::Background()).Err(), ErrNotConfigured());
  EXPECT_EQ(f.u->DownloadAndInstall(base::Background()), ErrNotConfigured());
  EXPECT_EQ(f.u->CheckAndInstall(base::Background()), ErrNotConfigured());
  EXPECT_TRUE(f.host->Events().empty());
  // The fixed errors' texts are checked because callers receive them verbatim.
  EXPECT_EQ(ErrNotReady().Message(), "updater: nothing to restart into (call DownloadAndInstall first)");
  EXPECT_EQ(ErrNoPendingRelease().Message(), "updater: no pending release (call Check first)");
  EXPECT_EQ(ErrDownloadInProgress().Message(), "updater: download already in progress");
}

TEST(UpdaterTest, CheckAsksProvidersInOrder) {
  {  // every provider fails: the errors joined, stage "check", no provider named
    fixture f;
    ASSERT_FALSE(f.u->Init(Config{.CurrentVersion = "1",
                                  .Providers = {std::make_shared<ScriptedProvider>("p1", FailCheck("x")),
                                                std::make_shared<ScriptedProvider>("p2", FailCheck("y"))}}));
    auto r = f.u->Check(base::Background());
    // An error only when every provider fails. The message lists each provider's name and error in
    // config order, joined by "; ".
    EXPECT_EQ(r.Err().Message(), "updater: all providers failed: p1: x; p2: y");
    EXPECT_EQ(f.u->State(), StateError);
    EXPECT_EQ(f.host->Names(), (std::vector<std::string>{"tolvy:updater:check-started", "tolvy:updater:error"}));
    EXPECT_EQ(base::json::Write(f.host->Named(EventError)[0].data),
              R"({"stage":"check","message":"updater: all providers failed: p1: x; p2: y"})");
  }
  {  // a failure, then no release: up to date without error
    fixture f;
    // p3 would offer version 9, but p2's null answer without error ends the loop first, and p1's
    // failure is dropped.
    auto third = std::make_shared<ScriptedProvider>("p3", Offer(release("9")));
    ASSERT_FALSE(f.u->Init(Config{.CurrentVersion = "1",
                                  .Providers = {std::make_shared<ScriptedProvider>("p1", FailCheck("x")),
                                                std::make_shared<ScriptedProvider>("p2", none), third}}));
    auto r = f.u->Check(base::Background());
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(r.Value(), nullptr);
    EXPECT_EQ(f.u->State(), StateUpToDate);
    EXPECT_EQ(f.host->Names(), (std::vector<std::string>{"tolvy:updater:check-started", "tolvy:updater:no-update"}));
    EXPECT_TRUE(third->Requests().empty()) << "an answer without error ends the loop";
  }
}

TEST(UpdaterTest, SkippedVersionsAndSameVersion) {
  fixture f;
  // The provider offers the version already running, and it is still reported as available.
  ASSERT_FALSE(f.u->Init(Config{.CurrentVersion = "2.0",
                                .Providers = {std::make_shared<ScriptedProvider>("p", Offer(release("2.0")))}}));
  auto r = f.u->Check(base::Background());
  ASSERT_TRUE(r.Ok() && r.Value());
  EXPECT_EQ(r.Value()->Provider, "p") << "no version comparison; the provider's name is stamped";
  EXPECT_EQ(f.u->State(), StateAvailable);
  EXPECT_EQ(f.host->Named(EventUpdateAvailable)[0].data["provider"], "p");

  // Skipping 2.0 turns the same offer into "no update", with the same two events as any up-to-date
  // check.
  f.u->SkipVersion("2.0");
  EXPECT_EQ(f.u->SkippedVersion(), "2.0");
  f.host->Clear();
  r = f.u->Check(base::Background());
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(r.Value(), nullptr);
  EXPECT_EQ(f.u->State(), StateUpToDate);
  EXPECT_EQ(f.host->Names(), (std::vector<std::string>{"tolvy:updater:check-started", "tolvy:updater:no-update"}));

  // An empty skipped version clears the skip, so the offer is available again.
  f.u->SkipVersion("");
  r = f.u->Check(base::Background());
  ASSERT_TRUE(r.Ok() && r.Value());
  EXPECT_EQ(f.u->State(), StateAvailable);
}

TEST(UpdaterTest, FullFlowEventOrderAndStaging) {
  fixture f;
  // A 300 KiB body whose SHA-256 digest goes into the verification record, so the digest
  // comparison runs and must pass.
  const std::string body(300 * 1024, 'z');
  // The space in the filename must survive into the staged file's name.
  auto rel = release("2.0", "My App.bin");
  rel.Verification = std::make_shared<Verification>(Verification{.DigestAlgo = "sha256", .Digest = testing::SHA256(body)});
  ASSERT_FALSE(f.u->Init(Config{.CurrentVersion = "1.0",
                                .Providers = {std::make_shared<ScriptedProvider>("p", Offer(rel), WriteBody(body))}}));
  ASSERT_FALSE(f.u->CheckAndInstall(base::Background()));
  EXPECT_EQ(f.u->State(), StateReady);
  // Names() leaves out the progress events here; they are checked separately below.
  EXPECT_EQ(f.host->Names(),
            (std::vector<std::string>{"tolvy:updater:check-started", "tolvy:updater:update-available",
                                      "tolvy:updater:download-started", "tolvy:updater:download-complete",
                                      "tolvy:updater:verifying", "tolvy:updater:installing",
                                      "tolvy:updater:update-ready"}));
  auto progress = f.host->Named(EventDownloadProgress);
  ASSERT_FALSE(progress.empty());
  // The last progress report carries the full byte count.
  EXPECT_EQ(progress.back().data["written"], body.size());
  // The final progress event comes just before download-complete.
  auto names = f.host->Names(true);
  auto complete = std::find(names.begin(), names.end(), "tolvy:updater:download-complete");
  ASSERT_NE(complete, names.begin());
  EXPECT_EQ(*(complete - 1), "tolvy:updater:download-progress");

  const std::string path = f.u->DownloadedPath();
  EXPECT_EQ(std::filesystem::path(path).filename(), "My App.bin");
  EXPECT_EQ(std::filesystem::file_size(path), body.size());
  const auto staging = std::filesystem::path(path).parent_path();
  // Checks the staging directory's name prefix and its owner-only permissions (0700).
  EXPECT_TRUE(staging.filename().string().starts_with("tolvy-update-"));
  EXPECT_EQ((std::filesystem::status(staging).permissions() & std::filesystem::perms::all),
            std::filesystem::perms::owner_all);

  // Again after "ready": the old staging directory goes first.
  f.host->Clear();
  // A second DownloadAndInstall from "ready" uses the same pending release. The earlier staging
  // directory is deleted and a new one is created.
  ASSERT_FALSE(f.u->DownloadAndInstall(base::Background()));
  EXPECT_FALSE(std::filesystem::exists(staging));
  EXPECT_TRUE(std::filesystem::exists(f.u->DownloadedPath()));
  // The updater leaves staging on disk, so the test deletes it.
  std::filesystem::remove_all(std::filesystem::path(f.u->DownloadedPath()).parent_path());
}

TEST(UpdaterTest, DownloadRefusals) {
  fixture f;
  auto p = std::make_shared<ScriptedProvider>("p", Offer(release("2")), WriteBody("x"));
  ASSERT_FALSE(f.u->Init(Config{.CurrentVersion = "1", .Providers = {p}}));
  // Without a prior Check there is no pending release, so the call is refused with no event.
  EXPECT_EQ(f.u->DownloadAndInstall(base::Background()), ErrNoPendingRelease());
  EXPECT_TRUE(f.host->Events().empty());

  // A provider whose name changed since it offered the release is no longer found.
  class fickle final : public Provider {
   public:
    base::Result<std::shared_ptr<Release>> Check(const base::Context&, const CheckRequest&) override {
      return std::make_shared<Release>(release("2"));
    }
    base::Error Download(const base::Context&, const Release&, Writer&, const ProgressFunc&) override {
      return nullptr;
    }
    // The first Name call answers "before" and every later one answers "after". The release is
    // stamped "before", while the lookup at download only finds "after".
    std::string Name() const override { return calls_++ == 0 ? "before" : "after"; }

   private:
    mutable std::atomic<int> calls_{0};
  };
  fixture h;
  ASSERT_FALSE(h.u->Init(Config{.CurrentVersion = "1", .Providers = {std::make_shared<fickle>()}}));
  ASSERT_TRUE(h.u->Check(base::Background()).Ok());
  h.host->Clear();
  // The refusal emits nothing and leaves the state at available.
  EXPECT_EQ(h.u->DownloadAndInstall(base::Background()).Message(),
            "updater: provider \"before\" is no longer registered");
  EXPECT_TRUE(h.host->Events().empty());
  EXPECT_EQ(h.u->State(), StateAvailable);
}

TEST(UpdaterConcurrencyTest, SecondDownloadFailsAtOnce) {
  fixture f;
  std::promise<void> entered;
  // This promise named release hides the release() helper inside the test, which is why the offer
  // below builds updater::Release directly.
  std::promise<void> release;
  auto releaseFuture = release.get_future().share();
  auto p = std::make_shared<ScriptedProvider>(
      "p", Offer(updater::Release{.Version = "2"}),
      [&entered, releaseFuture](const base::Context&, const Release&, Writer& w, const ProgressFunc&) -> base::Error {
        // Tells the test the download is under way, then blocks until the test releases it.
        entered.set_value();
        releaseFuture.wait();
        return w.Write("data").second;
      });
  ASSERT_FALSE(f.u->Init(Config{.CurrentVersion = "1", .Providers = {p}}));
  ASSERT_TRUE(f.u->Check(base::Background()).Ok());
  auto first = std::async(std::launch::async, [&] { return f.u->DownloadAndInstall(base::Background()); });
  entered.get_future().wait();
  EXPECT_EQ(f.u->State(), StateDownloading);
  const auto before = f.host->Events().size();
  // While the first download blocks, a second one is refused at once with ErrDownloadInProgress.
  EXPECT_EQ(f.u->DownloadAndInstall(base::Background()), ErrDownloadInProgress());
  EXPECT_EQ(f.host->Events().size(), before) << "no event for the refused call";
  // Check may run while a download does; the state is the caller's concern.
  release.set_value();
  // Once unblocked, the first call completes and reaches ready.
  EXPECT_FALSE(first.get());
  EXPECT_EQ(f.u->State(), StateReady);
  std::filesystem::remove_all(std::filesystem::path(f.u->DownloadedPath()).parent_path());
}

TEST(UpdaterTest, ProviderErrorsAtDownloadAndVerify) {
  fixture f;
  auto rel = release("2");
  // The digest is 32 bytes that do not match, but the download fails before verification would
  // compare it.
  rel.Verification = std::make_shared<Verification>(Verification{.Digest = std::string(32, 'x')});
  auto p = std::make_shared<ScriptedProvider>(
      "p", Offer(rel), [](const base::Context&, const Release&, Writer& w, const ProgressFunc&) -> base::Error {
        // 1000 bytes are written before the failure, so a partial file exists; DownloadedPath must
        // still stay empty.
        w.Write(std::string(1000, 'a'));
        return base::NewError("boom");
      });
  ASSERT_FALSE(f.u->Init(Config{.CurrentVersion = "1", .Providers = {p}}));
  ASSERT_TRUE(f.u->Check(base::Background()).Ok());
  f.host->Clear();
  auto err = f.u->DownloadAndInstall(base::Background());
  EXPECT_EQ(err.Message(), "boom") << "the provider's error unchanged";
  EXPECT_EQ(f.u->State(), StateError);
  EXPECT_EQ(f.host->Names(), (std::vector<std::string>{"tolvy:updater:download-started", "tolvy:updater:error"}));
  // The error event names the stage "download" and the provider.
  EXPECT_EQ(base::json::Write(f.host->Named(EventError)[0].data),
            R"({"stage":"download","message":"boom","provider":"p"})");
  EXPECT_EQ(f.u->DownloadedPath(), "");
}

TEST(UpdaterConcurrencyTest, PeriodicChecksSkipBusyStatesAndStop) {
  fixture f;
  // Counts every Check call made by the periodic task.
  std::atomic<int> checks{0};
  std::promise<void> blockEntered;
  std::promise<void> unblock;
  auto unblockFuture = unblock.get_future().share();
  std::atomic<bool> firstDownload{true};
  auto p = std::make_shared<ScriptedProvider>(
      "p",
      [&checks](const base::Context&, const CheckRequest&) -> base::Result<std::shared_ptr<Release>> {
        ++checks;
        return std::make_shared<Release>(release("2"));
      },
      [&](const base::Context&, const Release&, Writer& w, const ProgressFunc&) -> base::Error {
        // Only the first download blocks; later ones finish at once so the flow can reach ready
        // again.
        if (firstDownload.exchange(false)) {
          blockEntered.set_value();
          unblockFuture.wait();
        }
        return w.Write("data").second;
      });
  // Init starts the periodic checks itself because CheckInterval is above zero; no further call is
  // needed.
  ASSERT_FALSE(f.u->Init(Config{.CurrentVersion = "1", .Providers = {p}, .CheckInterval = std::chrono::milliseconds(20)}));
  // The first tick starts a flow whose download blocks; ticks meanwhile find "downloading" and do nothing.
  blockEntered.get_future().wait();
  EXPECT_EQ(f.u->State(), StateDownloading);
  const int during = checks.load();
  // A second updater ticking at the same period is the clock: once it has checked five times, the first
  // one has had as many ticks.
  fixture clock;
  // This provider always answers no update, so each of its ticks emits one no-update event.
  ASSERT_FALSE(clock.u->Init(Config{.CurrentVersion = "1", .Providers = {std::make_shared<ScriptedProvider>("c", none)},
                                    .CheckInterval = std::chrono::milliseconds(20)}));
  ASSERT_TRUE(clock.host->WaitFor(EventNoUpdate, 5));
  EXPECT_EQ(checks.load(), during) << "no check while downloading";
  unblock.set_value();
  // After unblocking, the first flow reaches ready and a later tick runs a second full flow, which
  // gives two update-ready events.
  ASSERT_TRUE(f.host->WaitFor(EventUpdateReady, 2)) << "from \"ready\" the next tick checks and downloads again";
  f.u->StopPeriodicCheck();
  const int after = checks.load();
  const auto ticks = clock.host->Named(EventNoUpdate).size();
  // Five more clock ticks after stopping must bring no check.
  ASSERT_TRUE(clock.host->WaitFor(EventNoUpdate, ticks + 5));
  EXPECT_EQ(checks.load(), after) << "no tick after StopPeriodicCheck returned";
  f.u->StopPeriodicCheck();  // a second call returns at once
  std::filesystem::remove_all(std::filesystem::path(f.u->DownloadedPath()).parent_path());
}

TEST(UpdaterConcurrencyTest, StopFromThePeriodicTaskItself) {
  fixture f;
  std::promise<void> stopped;
  Updater* u = f.u.get();
  auto p = std::make_shared<ScriptedProvider>(
      "p", [u, &stopped](const base::Context&, const CheckRequest&) -> base::Result<std::shared_ptr<Release>> {
        u->StopPeriodicCheck();  // must not wait for its own task
        stopped.set_value();
        return std::shared_ptr<Release>{};
      });
  // A 5 ms interval makes the first tick come quickly, and that tick calls StopPeriodicCheck from
  // inside the periodic task.
  ASSERT_FALSE(f.u->Init(Config{.CurrentVersion = "1", .Providers = {p}, .CheckInterval = std::chrono::milliseconds(5)}));
  auto fut = stopped.get_future();
  ASSERT_EQ(fut.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // Every background task must finish, which shows the periodic task exited after stopping itself.
  ASSERT_TRUE(base::WaitTasksIdle(std::chrono::seconds(10)));
  // The provider answered no update, so the tick left the state at up-to-date.
  EXPECT_EQ(f.u->State(), StateUpToDate);
}

}  // namespace
}  // namespace tolvy::updater

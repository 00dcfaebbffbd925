// The updater inside an application: its events go out through the application's custom events and reach
// the page, and the host's subscriptions receive the application's events.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "tests/support/recording_window.hpp"
#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/updater_host.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/base/slog/handler.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::application {
namespace {

using tests::RecordingPlatform;
using tests::RecordingWindow;
using tests::RunAppWith;
using toolkit::Driver;

// Every Check offers version 2.0, with notes that contain a closing script tag to test escaping.
// Download only returns an error, since these tests do no more than check.
class offerProvider final : public updater::Provider {
 public:
  base::Result<std::shared_ptr<updater::Release>> Check(const base::Context&, const updater::CheckRequest&) override {
    auto r = std::make_shared<updater::Release>();
    r->Version = "2.0";
    r->Notes = "</script> fixed";
    return r;
  }
  base::Error Download(const base::Context&, const updater::Release&, updater::Writer&,
                       const updater::ProgressFunc&) override {
    return base::NewError("not used");
  }
  // Shows up as the "provider" field of the update event.
  std::string Name() const override { return "feed"; }
};

TEST(UpdaterScenario, AnUpdateEventReachesThePage) {
  App* app = New({.Logger = base::slog::DiscardLogger()});
  auto platform = RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    auto window = app->Window.NewWithOptions({});
    std::shared_ptr<RecordingWindow> page = platform->For(window->ID());
    // The page first reports that its runtime is ready, so that the window passes events on to it.
    ASSERT_TRUE(page->PostPageMessage("tolvy:runtime:ready"));
    // Init returns an error value, so false means it succeeded.
    ASSERT_FALSE(app->Updater.Init({.CurrentVersion = "1.0", .Providers = {std::make_shared<offerProvider>()}}));
    auto offered = app->Updater.Check(base::Background());
    ASSERT_TRUE(offered.Ok());
    auto found = [&] {
      for (const std::string& script : page->PageScripts()) {
        if (script.find(R"("name":"tolvy:updater:update-available")") != std::string::npos) return script;
      }
      return std::string();
    };
    // The update event reaches the page as an evaluated script some time after Check returns, so
    // the test polls the recorded scripts.
    ASSERT_TRUE(Driver::WaitFor([&] { return !found().empty(); }));
    const std::string script = found();
    EXPECT_NE(script.find(R"("version":"2.0")"), std::string::npos) << script;
    EXPECT_NE(script.find(R"("notes":"\u003c/script\u003e fixed")"), std::string::npos) << script;
    // The offered release never sets a publication time, so its default value is serialized as the
    // year-1 zero timestamp.
    EXPECT_NE(script.find(R"("publishedAt":"0001-01-01T00:00:00Z")"), std::string::npos) << script;
    EXPECT_NE(script.find(R"("provider":"feed")"), std::string::npos) << script;
  });
}

TEST(UpdaterScenario, HostSubscriptionsReceiveTheEventData) {
  App* app = New({.Logger = base::slog::DiscardLogger()});
  RunAppWith(app, [&] {
    updaterHost host(*app);
    std::promise<base::JSON> got;
    std::atomic<int> calls{0};
    auto remove = host.OnEvent("tolvy:updater:user:install", [&](const base::JSON& data) {
      // Only the first call fulfils the promise, because a second set_value on a std::promise
      // throws.
      if (calls++ == 0) got.set_value(data);
    });
    // Emit returns an error value, so false means the event went out.
    EXPECT_FALSE(host.Emit("tolvy:updater:user:install", {base::JSON{{"from", "page"}}}));
    auto fut = got.get_future();
    // The ten-second bound makes a lost event fail the test instead of hanging it.
    ASSERT_EQ(fut.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(fut.get(), (base::JSON{{"from", "page"}}));
    // This unsubscribes the first handler. The emit below comes from the application's event bus,
    // not the host, and calls still being 1 afterwards shows the removed handler was not called
    // again.
    remove();
    std::atomic<int> other{0};
    auto removeOther = host.OnEvent("tolvy:updater:user:install", [&](const base::JSON&) { ++other; });
    app->Event.Emit("tolvy:updater:user:install");
    ASSERT_TRUE(Driver::WaitFor([&] { return other.load() == 1; }));
    EXPECT_EQ(calls.load(), 1) << "removed";
    removeOther();
  });
}

}  // namespace
}  // namespace tolvy::application

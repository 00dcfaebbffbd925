// The updater's own window on the real page engine: the built-in page follows what the updater did before
// the page was ready, an error included.
#include <gtest/gtest.h>

#include "tests/engine/engine_app.hpp"
#include "tolvy/updater/testing/recording_host.hpp"

namespace tolvy::application {
namespace {

using tests::EngineApp;
using tests::kStart;
using toolkit::Driver;

TEST(EngineUpdaterWindow, AFailedDownloadBeforeThePageWasReadyShowsOnThePage) {
  updater::Release release;
  release.Version = "2.0";
  release.Artifact.Filename = "update.bin";
  release.Artifact.Size = 4;
  // The scripted provider offers version 2.0, and its download step returns an error without
  // writing anything, so the install fails while downloading.
  auto provider = std::make_shared<updater::testing::ScriptedProvider>(
      "engine-test", updater::testing::Offer(release),
      [](const base::Context&, const updater::Release&, updater::Writer&, const updater::ProgressFunc&) {
        return base::NewError("connection reset by peer");
      });
  EngineApp engine({{"/", {"text/html", "<p>main</p>"}}});
  application::App* app = engine.App();
  // Init returns an error value, so false here means the updater started with the one provider.
  ASSERT_FALSE(app->Updater.Init({.CurrentVersion = "1.0", .Providers = {provider}}));
  engine.Run([&](toolkit::WebView&) {
    // This runs inside Run, so the updater finishes, and fails, before its own window's page has
    // loaded.
    const base::Error err = app->Updater.CheckAndInstall(app->Context());
    ASSERT_TRUE(err);
    std::shared_ptr<Window> updaterWindow;
    // The updater's window is any window that is not the product's own; if there are several, the
    // last one found is kept.
    for (const auto& w : app->Window.GetAll()) {
      if (w != engine.Window()) updaterWindow = w;
    }
    ASSERT_TRUE(updaterWindow) << "the updater opened no window";
    const tests::ProductWindow page = tests::NativeOf(*updaterWindow);
    ASSERT_TRUE(page.view);
    // The page has to catch up on an error that came before it loaded, so the wait uses the long
    // start timeout.
    EXPECT_TRUE(Driver::WaitForPage(*page.view, "document.getElementById('root').dataset.state === 'error'", kStart))
        << "state " << Driver::RunScript(*page.view, "document.getElementById('root').dataset.state").Value.dump();
    EXPECT_EQ(Driver::RunScript(*page.view, "document.getElementById('error-text').textContent").Value,
              "During download: connection reset by peer");
  });
}

}  // namespace
}  // namespace tolvy::application

#include "tolvy/toolkit/url_scheme_task.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "tolvy/toolkit/driver/driver.hpp"
#include "tolvy/toolkit/webview.hpp"

namespace tolvy::toolkit {
namespace {

class RetainingHandler final : public URLSchemeHandler {
 public:
  void StartURLSchemeTask(WebView&, URLSchemeTask& task) override {
    task.Retain();
    last = &task;
  }
  void StopURLSchemeTask(WebView&, URLSchemeTask&) override {}
  URLSchemeTask* last = nullptr;
};

// Two holders release at once while the page drops its pointer: whichever release is not the last must not
// touch the task after the last one freed it (the sanitizers see a use after free otherwise).
TEST(URLSchemeTaskConcurrencyTest, ReleasesRacingTheLastReleaseAndThePageNeverTouchAFreedTask) {
  auto handler = std::make_shared<RetainingHandler>();
  auto view = MakeWebView({}, {});
  view->SetURLSchemeHandler(handler, "tolvy");
  for (int round = 0; round < 150; ++round) {
    auto task = Driver::Request(*view, {.URL = "tolvy://app/"});
    URLSchemeTask& native = *handler->last;
    native.Retain();
    native.DidReceiveResponse({.URL = "tolvy://app/", .StatusCode = 200});
    native.DidFinish();
    ASSERT_EQ(task->RetainCount(), 2);
    std::thread a([&] { native.Release(); });
    std::thread b([&] { native.Release(); });
    std::thread page([t = std::move(task)]() mutable { t.reset(); });
    a.join();
    b.join();
    page.join();
  }
}

}  // namespace
}  // namespace tolvy::toolkit

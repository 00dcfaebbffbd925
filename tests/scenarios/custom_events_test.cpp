// Custom events from the back end to pages in a running application: every page runs the events' scripts
// in the order they were emitted, while back-end listeners still run on tasks of their own. The pages are
// those of the product's own windows, played through the Driver only.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/product_window.hpp"
#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/base/slog/handler.hpp"
#include "tolvy/toolkit/driver/driver.hpp"
#include "tolvy/toolkit/webview.hpp"

namespace tolvy::application {
namespace {

using namespace std::chrono_literals;
using tests::NativeOf;
using tests::ProductWindow;
using tests::RunAppWith;
using toolkit::Driver;

constexpr auto kDeadline = 60s;

// The data of every event named name that the page has run so far, in the order the page ran them.
// The data of every event named name that the page has run so far, in the order the page ran them. The
// scripts are copied off the main thread and parsed here, so polling does not hold up the thread that runs
// them.
std::vector<base::JSON> ranInPage(const ProductWindow& page, const std::string& name) {
  const std::string marker = "dispatchTolvyEvent({\"name\":\"" + name + "\",\"data\":";
  std::vector<base::JSON> data;
  for (const std::string& script : Driver::EvaluatedScripts(*page.view)) {
    const size_t at = script.find(marker);
    if (at == std::string::npos) continue;
    const size_t from = at + marker.size();
    const size_t to = script.find("});}", from);
    data.push_back(base::JSON::parse(script.substr(from, to - from)));
  }
  return data;
}

// How many scripts the page has run.
size_t scriptsInPage(const ProductWindow& page) { return Driver::EvaluatedScripts(*page.view).size(); }

// How many events named name the page has run so far.
size_t countInPage(const ProductWindow& page, const std::string& name) {
  const std::string marker = "dispatchTolvyEvent({\"name\":\"" + name + "\",\"data\":";
  size_t count = 0;
  for (const std::string& script : Driver::EvaluatedScripts(*page.view)) {
    if (script.find(marker) != std::string::npos) ++count;
  }
  return count;
}

// A window whose page has reported its runtime ready and runs event scripts as they come.
ProductWindow readyPage(App* app, const std::string& name) {
  auto window = app->Window.NewWithOptions({.Name = name});
  ProductWindow page = NativeOf(*window);
  EXPECT_TRUE(page.view != nullptr && page.Post("tolvy:runtime:ready"));
  if (page.view == nullptr) return page;
  // Scripts held before the page was ready are run with the ready step: once the probe has run, the page
  // takes scripts directly.
  app->Event.Emit("probe:" + name);
  EXPECT_TRUE(Driver::WaitFor([&] { return !ranInPage(page, "probe:" + name).empty(); }, kDeadline));
  return page;
}

TEST(CustomEventsScenario, TenThousandEventsFromOneThreadRunInThePageInEmitOrder) {
  constexpr int kEvents = 10000;
  App* app = New({.Logger = base::slog::DiscardLogger()});
  RunAppWith(app, [&] {
    ProductWindow page = readyPage(app, "main");
    ASSERT_NE(page.view, nullptr);

    // A back-end listener: each call on a task of its own, never on the emitter's thread, and never
    // holding up the emitter (its first call waits until all are emitted).
    std::atomic<bool> emitted{false}, firstWaited{false};
    std::atomic<int> heard{0}, onEmitter{0};
    std::thread::id emitterID;
    std::mutex mu;
    app->Event.On("seq", [&](const std::shared_ptr<const CustomEvent>& e) {
      {
        std::lock_guard lock(mu);
        if (std::this_thread::get_id() == emitterID) ++onEmitter;
      }
      if (e->Data == 0) firstWaited = Driver::WaitFor([&] { return emitted.load(); }, kDeadline);
      ++heard;
    });

    const size_t before = scriptsInPage(page);
    std::thread emitter([&] {
      {
        std::lock_guard lock(mu);
        emitterID = std::this_thread::get_id();
      }
      for (int i = 0; i < kEvents; ++i) app->Event.Emit("seq", i);
      emitted = true;
    });
    emitter.join();

    ASSERT_TRUE(Driver::WaitFor([&] { return scriptsInPage(page) >= before + kEvents; }, kDeadline));
    ASSERT_TRUE(Driver::WaitFor([&] { return countInPage(page, "seq") == kEvents; }, kDeadline))
        << countInPage(page, "seq") << " of " << kEvents << " ran in the page";
    const std::vector<base::JSON> ran = ranInPage(page, "seq");
    int outOfPlace = 0;
    for (int i = 0; i < kEvents; ++i) {
      if (ran[i] != i) ++outOfPlace;
    }
    EXPECT_EQ(outOfPlace, 0);

    ASSERT_TRUE(Driver::WaitFor([&] { return heard == kEvents; }, kDeadline));
    EXPECT_TRUE(firstWaited);
    EXPECT_EQ(onEmitter, 0);
  });
}

TEST(CustomEventsScenario, TwoEmittingThreadsKeepEachOnesOrderInEveryPage) {
  constexpr int kEach = 3000;
  App* app = New({.Logger = base::slog::DiscardLogger()});
  RunAppWith(app, [&] {
    std::vector<ProductWindow> pages{readyPage(app, "one"), readyPage(app, "two")};
    for (const ProductWindow& page : pages) ASSERT_NE(page.view, nullptr);
    std::vector<size_t> before;
    for (const auto& page : pages) before.push_back(scriptsInPage(page));
    std::vector<std::thread> emitters;
    for (int t = 0; t < 2; ++t) {
      emitters.emplace_back([app, t] {
        for (int i = 0; i < kEach; ++i) app->Event.Emit("pair", base::JSON::array({t, i}));
      });
    }
    for (auto& t : emitters) t.join();

    for (size_t p = 0; p < pages.size(); ++p) {
      const auto& page = pages[p];
      ASSERT_TRUE(Driver::WaitFor([&] { return scriptsInPage(page) >= before[p] + 2 * kEach; }, kDeadline));
      ASSERT_TRUE(Driver::WaitFor([&] { return countInPage(page, "pair") == 2 * kEach; }, kDeadline));
      int next[2] = {0, 0};
      for (const base::JSON& data : ranInPage(page, "pair")) {
        const int t = data[0].get<int>();
        ASSERT_EQ(data[1].get<int>(), next[t]) << "emitter " << t << " in window " << page.number;
        ++next[t];
      }
    }
  });
}

}  // namespace
}  // namespace tolvy::application

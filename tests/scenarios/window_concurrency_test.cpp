// Windows used from many threads at once. Run under the thread sanitizer as well (ctest -R ConcurrencyTest).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <set>
#include <thread>

#include "tests/support/recording_window.hpp"
#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/platform_app.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/base/go.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::application {
namespace {

using tests::RecordingPlatform;
using tests::RunAppWith;
using toolkit::Driver;

// Runs fn on n threads that start together.
void together(int n, const std::function<void(int)>& fn) {
  // The latch is counted to n, so no thread calls fn until all n threads exist and have arrived,
  // which gives the calls the most overlap.
  std::latch start(n);
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i) {
    // i is captured by value so each thread keeps its own index. fn and the latch are captured by
    // reference, which is sound only because every thread is joined before together returns.
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      fn(i);
    });
  }
  for (auto& t : threads) t.join();
}

// Tasks started by deliveries (listeners, handlers) have all finished: only the long-lived loops remain.
bool tasksSettle(size_t loops) {
  // loops is the task count taken before the deliveries. This is true once RunningTasks falls back
  // to that count within WaitFor's default time, and false if it never does.
  return Driver::WaitFor([loops] { return base::RunningTasks() <= loops; });
}

TEST(WindowConcurrencyTest, ShowRacingThePendingStartMakesOnePlatformWindow) {
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  std::vector<std::shared_ptr<WebviewWindow>> windows;
  // The 24 windows are made before App::Run, so they are pending and App::Run starts each of them
  // on a task of its own.
  for (int i = 0; i < 24; ++i) windows.push_back(app->Window.New());

  // Show from several threads as soon as the platform application exists, while App::Run starts the
  // pending windows on tasks of their own.
  std::thread racer([&] {
    // ASSERT_TRUE inside this lambda only returns from the lambda. After 10 seconds without a
    // platform application, the Show calls are simply skipped.
    ASSERT_TRUE(Driver::WaitFor([&] { return app->platform() != nullptr; }, std::chrono::seconds(10)));
    together(4, [&](int t) {
      // Stride 2 over four threads means thread 0 and thread 2 both show even indices from 2 on,
      // and threads 1 and 3 both show odd indices from 3 on. For example, window 4 gets two racing
      // Show calls besides its pending start.
      for (size_t i = t; i < windows.size(); i += 2) windows[i]->Show();
    });
  });
  RunAppWith(app, [&] {
    // The racer is joined inside the running app, so every Show has returned before the counts are
    // waited for.
    racer.join();
    for (const auto& w : windows) {
      // Waits until each window has a recorder that has been run once, before the exact counts are
      // checked.
      ASSERT_TRUE(Driver::WaitFor([&] { return platform->For(w->ID()) && platform->For(w->ID())->Count("run") == 1; }));
    }
    for (const auto& w : windows) {
      // MadeFor counts platform windows made for this ID: the pending start and up to two Show
      // calls must share one.
      EXPECT_EQ(platform->MadeFor(w->ID()), 1) << w->Name();
      EXPECT_EQ(platform->For(w->ID())->Count("run"), 1u) << w->Name();
    }
  });
}

TEST(WindowConcurrencyTest, ShowWhileThePendingStartMakesThePlatformWindowMakesNoSecondOne) {
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  auto window = app->Window.New();
  std::atomic<int> makes{0};
  std::atomic<bool> entered{false};
  std::atomic<bool> go{false};
  // The pending start is held while it makes the platform window, so Show lands in the middle of it.
  platform->SetMakeHook([&](uint32_t) {
    // Only the first make is held. A second make returns at once but still raises makes to 2,
    // which the check below catches.
    if (makes++ > 0) return;
    entered = true;
    // Holds the pending start inside the make until go is set; the result of WaitFor is ignored.
    Driver::WaitFor([&] { return go.load(); });
  });
  RunAppWith(app, [&] {
    ASSERT_TRUE(Driver::WaitFor([&] { return entered.load(); }));
    // Show is called only after the start has entered the make, and go is set only after Show
    // returns, so the make stays in progress for the whole Show call.
    window->Show();
    go = true;
    ASSERT_TRUE(Driver::WaitFor([&] { return platform->For(window->ID()) != nullptr; }));
    ASSERT_TRUE(Driver::WaitFor([&] { return platform->For(window->ID())->Count("run") == 1; }));
    EXPECT_EQ(makes, 1);
    EXPECT_EQ(platform->MadeFor(window->ID()), 1);
  });
}

TEST(WindowConcurrencyTest, CloseRequestsAndButtonPressesCloseOnce) {
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    // Tasks already running (the long-lived loops) are taken as the baseline for tasksSettle.
    const size_t loops = base::RunningTasks();
    for (int round = 0; round < 8; ++round) {
      auto window = app->Window.New();
      // The recorder is fetched before closing, so it can still be read once the window has left
      // the table.
      auto recorder = platform->For(window->ID());
      together(4, [&](int t) {
        if (t % 2 == 0) {
          // Even threads call Close and odd threads press the platform close button, so two of
          // each race in every one of the 8 rounds.
          window->Close();
        } else {
          recorder->PressCloseButton();
        }
      });
      ASSERT_TRUE(Driver::WaitFor([&] { return app->Window.GetByID(window->ID()) == nullptr; }));
      // Deliveries must settle before counting, so a late second close would already show up in
      // the recorder.
      ASSERT_TRUE(tasksSettle(loops));
      EXPECT_EQ(recorder->Count("close"), 1u);
      EXPECT_TRUE(window->isDestroyed());
    }
  });
}

TEST(WindowConcurrencyTest, ScriptsFromManyThreadsRunOnceEachAcrossTheReadyMessage) {
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    const size_t loops = base::RunningTasks();
    auto window = app->Window.New();
    auto recorder = platform->For(window->ID());
    constexpr int kThreads = 4;
    constexpr int kScripts = 40;
    // One extra thread, index kThreads, sends the ready message while the other four are sending
    // scripts, so some scripts are queued and others run at once.
    together(kThreads + 1, [&](int t) {
      if (t == kThreads) {
        recorder->PageReady();
        return;
      }
      // Every script text is distinct, for example "s(2,17);", so a script run twice would show up
      // as a duplicate in the set.
      for (int i = 0; i < kScripts; ++i) window->ExecJS(base::Sprintf("s(%d,%d);", t, i));
    });
    const size_t total = kThreads * kScripts + 1;  // and the page's WindowRuntimeReady event
    // The wait uses >= so that extra runs also end it; the exact size checks below then catch
    // them.
    ASSERT_TRUE(Driver::WaitFor([&] { return recorder->Count("execJS") >= total; }));
    ASSERT_TRUE(tasksSettle(loops));
    auto scripts = recorder->Scripts();
    EXPECT_EQ(scripts.size(), total);
    std::set<std::string> unique(scripts.begin(), scripts.end());
    // Equal sizes mean no script ran twice. Together with the size check above, they also mean
    // none was lost: 4 × 40 + 1 = 161 distinct texts.
    EXPECT_EQ(unique.size(), total);
  });
}

TEST(WindowConcurrencyTest, TheTableAndItsCallbacksUnderConcurrentUse) {
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    std::atomic<int> announced{0};
    // Six threads run 20 rounds each. Thread 0 registers callbacks, threads 1 and 2 make 40
    // windows between them, thread 3 looks windows up by name, thread 4 hides and shows IDs 1 to
    // 20, and thread 5 removes IDs 40 down to 21.
    together(6, [&](int t) {
      for (int i = 0; i < 20; ++i) {
        switch (t) {
          case 0:
            app->Window.OnCreate([&](std::shared_ptr<Window> w) {
              // A callback may use the manager: no table lock is held while it runs.
              (void)app->Window.GetByID(w->ID());
              ++announced;
            });
            break;
          case 1:
          case 2:
            // Even rounds make hidden windows and odd rounds make shown ones.
            app->Window.NewWithOptions({.Hidden = i % 2 == 0});
            break;
          case 3:
            for (const auto& w : app->Window.GetAll()) (void)app->Window.GetByName(w->Name());
            break;
          case 4:
            // GetByID returns null for IDs not yet made or already removed, so only present
            // windows are hidden and shown.
            if (auto w = app->Window.GetByID(static_cast<uint32_t>(i + 1))) {
              w->Hide();
              w->Show();
            }
            break;
          default:
            Driver::OnMain([&] {
              // Reads the hidden state of IDs 1 to 40 on the main thread, whether or not those
              // windows exist yet.
              for (uint32_t id = 1; id <= 40; ++id) (void)windowIsHidden(id);
            });
            app->Window.Remove(static_cast<uint32_t>(40 - i));
            break;
        }
      }
    });
    // Every registered callback sees the next window once.
    const int before = announced;
    auto last = app->Window.New();
    EXPECT_EQ(announced - before, 20);
    EXPECT_EQ(app->Window.GetByID(last->ID()), last);
    // No ID got a second platform window, despite concurrent Hide, Show and Remove.
    for (uint32_t id = 1; id <= last->ID(); ++id) EXPECT_LE(platform->MadeFor(id), 1);
  });
}

TEST(WindowConcurrencyTest, HooksAndListenersChangeWhileEventsAreDelivered) {
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    const size_t loops = base::RunningTasks();
    auto window = app->Window.New();
    std::atomic<int> hookCalls{0};
    std::atomic<int> listenerCalls{0};
    // A hook that registers and removes hooks and listeners of the same window: no window lock is held
    // while it runs.
    window->RegisterHook(events::Common::WindowFocus, [&](auto) {
      ++hookCalls;
      window->OnWindowEvent(events::Common::WindowDidMove, [](auto) {})();
      window->RegisterHook(events::Common::WindowDidMove, [](auto) {})();
    });
    together(4, [&](int t) {
      for (int i = 0; i < 50; ++i) {
        if (t < 2) {
          // Two threads deliver 50 focus events each, which gives the 100 hook calls expected
          // below.
          window->HandleWindowEvent(static_cast<unsigned>(events::Common::WindowFocus));
        } else {
          // These listeners and hooks are removed straight after they are added, so listenerCalls
          // may end at any count and is not checked.
          auto remove = window->OnWindowEvent(events::Common::WindowFocus, [&](auto) { ++listenerCalls; });
          auto unhook = window->RegisterHook(events::Common::WindowFocus, [](auto) {});
          remove();
          unhook();
        }
      }
    });
    // Only the first hook counts; the hooks added and removed by threads 2 and 3 are empty.
    EXPECT_EQ(hookCalls, 100);
    // Listener tasks use this frame's counter.
    ASSERT_TRUE(tasksSettle(loops));
  });
}

}  // namespace
}  // namespace tolvy::application

// Windows as an application sees them: creation and defaults, the window table, starting with the
// application, showing and hiding, and the closing protocol.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "tests/support/recording_window.hpp"
#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/base/go.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace {

// A service that notes when the application has started it.
std::atomic<bool> serviceStarted{false};

class StartNoted {
 public:
  tolvy::base::Error ServiceStartup(const tolvy::base::Context&, const tolvy::application::ServiceOptions&) {
    serviceStarted = true;
    return nullptr;
  }
};
TOLVY_SERVICE(StartNoted);

}  // namespace

namespace tolvy::application {
namespace {

using tests::RecordingPlatform;
using tests::RunAppWith;
using toolkit::Driver;

TEST(WindowScenario, NewWindowsTakeIDsFromOneAndDefaultsAndAreFoundByIDAndName) {
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  std::vector<std::string> seen;
  app->Window.OnCreate([&](std::shared_ptr<Window> w) {
    // Registered before the callbacks see it, and no table lock is held while they run.
    seen.push_back(app->Window.GetByID(w->ID()) == w ? w->Name() : "unregistered");
  });

  auto first = app->Window.New();
  auto second = app->Window.NewWithOptions({.Name = "main", .Height = 300});
  auto third = app->Window.NewWithOptions({.Title = "Notes", .Width = -5, .URL = "/notes.html"});

  EXPECT_EQ(first->ID(), 1u);
  EXPECT_EQ(first->Name(), "window-1");
  WebviewWindowOptions o = first->options();
  EXPECT_EQ(o.Width, 800);
  EXPECT_EQ(o.Height, 600);
  EXPECT_EQ(o.URL, "/");
  EXPECT_EQ(second->ID(), 2u);
  EXPECT_EQ(second->options().Width, 800);
  EXPECT_EQ(second->options().Height, 300);
  EXPECT_EQ(third->Name(), "window-3");
  EXPECT_EQ(third->options().Width, -5);  // only 0 means "default"
  EXPECT_EQ(third->options().URL, "/notes.html");
  EXPECT_EQ(seen, (std::vector<std::string>{"window-1", "main", "window-3"}));

  EXPECT_EQ(app->Window.GetByName("main"), second);
  EXPECT_EQ(app->Window.Get("window-1"), first);
  EXPECT_EQ(app->Window.GetByID(3), third);
  EXPECT_EQ(app->Window.GetByName("absent"), nullptr);
  EXPECT_EQ(app->Window.GetByID(99), nullptr);
  EXPECT_FALSE(app->Window.RemoveByName("absent"));
  EXPECT_EQ(app->Window.GetAll().size(), 3u);
  EXPECT_EQ(app->Window.Current(), nullptr);

  // Before the run the windows are registered, but no native window exists and Show does nothing.
  first->Show();
  EXPECT_EQ(platform->MadeFor(1), 0);
  first->ExecJS("lost();");  // before Run: dropped, never replayed

  EXPECT_TRUE(app->Window.RemoveByName("main"));
  EXPECT_EQ(app->Window.GetByID(2), nullptr);

  RunAppWith(app, [&] {
    ASSERT_TRUE(Driver::WaitFor([&] { return platform->For(1) && platform->For(1)->Count("run") == 1; }));
    // Leaving the table neither closes a window nor stops its start.
    ASSERT_TRUE(Driver::WaitFor([&] { return platform->MadeFor(2) == 1; }));
    auto recorder = platform->For(1);
    recorder->PageReady();
    ASSERT_TRUE(Driver::WaitFor([&] { return recorder->Count("setResizable") == 1; }));

    // IDs keep counting after a close.
    first->Close();
    ASSERT_TRUE(Driver::WaitFor([&] { return app->Window.GetByID(1) == nullptr; }));
    EXPECT_EQ(app->Window.New()->ID(), 4u);
  });
  for (const auto& script : platform->For(1)->Scripts()) EXPECT_EQ(script.find("lost();"), std::string::npos);
}

TEST(WindowScenario, AWindowMadeBeforeRunStartsWithTheApplicationAndOneMadeAfterStartsAtOnce) {
  App* app = New({.Services = {NewService(std::make_shared<StartNoted>())}});
  auto platform = RecordingPlatform::Install(*app);
  std::atomic<int> madeBeforeServices{0};
  platform->SetMakeHook([&](uint32_t) {
    if (!serviceStarted) ++madeBeforeServices;
  });
  auto early = app->Window.New();
  RunAppWith(app, [&] {
    ASSERT_TRUE(Driver::WaitFor([&] { return platform->For(early->ID()) != nullptr; }));
    EXPECT_EQ(madeBeforeServices, 0);
    ASSERT_TRUE(Driver::WaitFor([&] { return platform->For(early->ID())->Count("run") == 1; }));
    auto run = platform->For(early->ID())->CallsOf("run");
    EXPECT_TRUE(run[0].onMainThread);
    EXPECT_TRUE(platform->For(early->ID())->State().visible);

    auto late = app->Window.NewWithOptions({.Hidden = true});
    // Started before NewWithOptions returned.
    ASSERT_NE(platform->For(late->ID()), nullptr);
    EXPECT_EQ(platform->For(late->ID())->Count("run"), 1u);
    EXPECT_FALSE(platform->For(late->ID())->State().visible);
    EXPECT_TRUE(late->options().Hidden);

    late->Show();
    EXPECT_TRUE(platform->For(late->ID())->State().visible);
    EXPECT_FALSE(late->options().Hidden);
    late->Hide();
    EXPECT_FALSE(platform->For(late->ID())->State().visible);
    EXPECT_TRUE(late->options().Hidden);
    EXPECT_EQ(platform->MadeFor(late->ID()), 1);
    for (const auto& call : platform->For(late->ID())->Calls()) {
      EXPECT_TRUE(call.onMainThread) << call.op;
    }
  });
}

TEST(WindowScenario, OnTheMainThreadTheLifeCycleRunsInline) {
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    auto window = Driver::OnMain([&] {
      auto w = app->Window.NewWithOptions({.Hidden = true});
      w->Show();
      w->Hide();
      w->ExecJS("queued();");
      return w;
    });
    auto recorder = platform->For(window->ID());
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(recorder->Count("run"), 1u);
    EXPECT_EQ(recorder->Count("show"), 1u);
    EXPECT_EQ(recorder->Count("hide"), 1u);
    recorder->PageReady();
    ASSERT_TRUE(Driver::WaitFor([&] { return recorder->Count("execJS") == 2; }));
    auto has = [&](const std::string& script) {
      auto scripts = recorder->Scripts();
      return std::count(scripts.begin(), scripts.end(), script) == 1;
    };
    EXPECT_TRUE(has("queued();"));
    Driver::OnMain([&] {
      window->ExecJS("now();");
      window->Close();
    });
    EXPECT_TRUE(has("now();"));
    ASSERT_TRUE(Driver::WaitFor([&] { return app->Window.GetByID(window->ID()) == nullptr; }));
    EXPECT_EQ(recorder->Count("close"), 1u);
  });
}

TEST(WindowScenario, WithoutAPlatformWindowTheRunFailsOpenlyAndTheWindowStaysConstructed) {
  auto* errors = tests::TextLog::Make();
  App* app = New({.ErrorHandler = errors->ErrorHandler()});
  // A maker of platform windows that cannot make one reports why and makes nothing.
  app->Window.setPlatformWindowFactory([](WebviewWindow& w) -> std::shared_ptr<webviewWindowImpl> {
    w.Error("unable to create the native window: no display");
    return nullptr;
  });
  RunAppWith(app, [&] {
    auto window = app->Window.New();
    EXPECT_EQ(window->platformWindow(), nullptr);
    EXPECT_TRUE(errors->Has("in window 'window-1': unable to create the native window: no display"));
    window->Close();  // not live: nothing to close
    EXPECT_EQ(app->Window.GetByID(window->ID()), window);
  });
}

// A hook that cancels WindowClosing keeps the window open; without it the window is marked destroyed,
// closed once on the main thread and removed from the table.
TEST(WindowScenario, TheClosingProtocol) {
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    auto window = app->Window.New();
    auto recorder = platform->For(window->ID());
    ASSERT_NE(recorder, nullptr);
    recorder->PageReady();
    // The page hears of its own readiness as the event "common:WindowRuntimeReady".
    ASSERT_TRUE(Driver::WaitFor([&] { return recorder->Count("execJS") == 1; }));

    std::atomic<int> hookCalls{0};
    auto removeHook = window->RegisterHook(events::Common::WindowClosing, [&](std::shared_ptr<WindowEvent> e) {
      ++hookCalls;
      e->Cancel();
    });

    // Delivered here, on this thread: the cancel ends the delivery before listeners and the page.
    window->HandleWindowEvent(static_cast<unsigned>(events::Common::WindowClosing));
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(recorder->Count("execJS"), 1u);

    // Through the close request and the close button, the hook decides each time.
    window->Close();
    recorder->PressCloseButton();
    ASSERT_TRUE(Driver::WaitFor([&] { return hookCalls == 3; }));
    EXPECT_FALSE(window->isDestroyed());
    EXPECT_EQ(app->Window.GetByID(window->ID()), window);

    removeHook();
    window->SetTitle("still open");
    window->Close();
    ASSERT_TRUE(Driver::WaitFor([&] { return app->Window.GetByID(window->ID()) == nullptr; }));
    EXPECT_EQ(hookCalls, 3);
    EXPECT_TRUE(window->isDestroyed());
    EXPECT_TRUE(window->shouldUnconditionallyClose());
    ASSERT_EQ(recorder->Count("close"), 1u);
    EXPECT_TRUE(recorder->CallsOf("close")[0].onMainThread);
    // The window was still open when its title was set, after the cancelled requests.
    auto calls = recorder->Calls();
    auto title = std::find_if(calls.begin(), calls.end(), [](auto& c) { return c.op == "setTitle"; });
    auto close = std::find_if(calls.begin(), calls.end(), [](auto& c) { return c.op == "close"; });
    EXPECT_LT(title, close);

    // A closed window stays closed: Close, Show and Run do nothing.
    window->Close();
    window->Show();
    window->Run();
    EXPECT_TRUE(recorder->State().closed);
    EXPECT_EQ(recorder->Count("close"), 1u);
    EXPECT_EQ(recorder->Count("run"), 1u);
    EXPECT_EQ(platform->MadeFor(window->ID()), 1);
  });
}

TEST(WindowScenario, AHiddenWindowIgnoresItsCloseButtonButNotClose) {
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    auto window = app->Window.NewWithOptions({.Hidden = true});
    auto recorder = platform->For(window->ID());
    std::atomic<int> shouldClose{0};
    window->OnWindowEvent(events::Mac::WindowShouldClose, [&](auto) { ++shouldClose; });

    EXPECT_FALSE(windowIsHidden(99));
    EXPECT_FALSE(windowShouldUnconditionallyClose(99));
    EXPECT_TRUE(windowIsHidden(window->ID()));
    recorder->PressCloseButton();

    window->Show();
    EXPECT_FALSE(windowIsHidden(window->ID()));
    recorder->PressCloseButton();
    ASSERT_TRUE(Driver::WaitFor([&] { return app->Window.GetByID(window->ID()) == nullptr; }));
    ASSERT_TRUE(Driver::WaitFor([&] { return shouldClose >= 1; }));
    EXPECT_EQ(shouldClose, 1);  // only the press while shown was raised

    auto hidden = app->Window.NewWithOptions({.Hidden = true});
    hidden->Close();
    ASSERT_TRUE(Driver::WaitFor([&] { return app->Window.GetByID(hidden->ID()) == nullptr; }));
    EXPECT_EQ(platform->For(hidden->ID())->Count("close"), 1u);
  });
}

TEST(WindowScenario, HideOnFocusLostHidesTheWindow) {
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  RunAppWith(app, [&] {
    auto window = app->Window.NewWithOptions({.HideOnFocusLost = true});
    auto recorder = platform->For(window->ID());
    ASSERT_TRUE(recorder->State().visible);
    // The platform event is mapped onto WindowLostFocus, whose listener hides the window.
    recorder->RaiseWindowEvent(events::Mac::WindowDidResignKey);
    ASSERT_TRUE(Driver::WaitFor([&] { return !recorder->State().visible; }));
    EXPECT_TRUE(window->options().Hidden);
  });
}

}  // namespace
}  // namespace tolvy::application

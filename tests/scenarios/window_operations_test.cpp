// Window operations before the run, on a live window from the main thread and from a worker, and after
// the window closed; size limits, states and the screen a window is on.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/recording_window.hpp"
#include "tests/support/run_app.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/screens/screen.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::application {
namespace {

using tests::RecordingPlatform;
using tests::RecordingWindow;
using tests::RunAppWith;
using toolkit::Driver;

// A store-then-forward setter: applied with a value chosen by k, it writes an option and calls one
// platform operation with that value.
struct Setter {
  // Name of the platform operation the recorder logs for this setter; the test counts and fetches
  // recorded calls by this name.
  std::string op;
  // Applies the setter with the value derived from k. The test uses k = 1 before the run, 2 on the
  // main thread, 3 from a worker and 4 after close, so each step carries a different value.
  std::function<void(Window&, int k)> set;
  // Checks that the window's options hold the value for k, so the test sees the option written
  // whether or not a platform call follows.
  std::function<bool(const WebviewWindowOptions&, int k)> stored;
  // The argument text the recorder should log for k; for setZoom, k = 3 gives 1 + 3/4.0 = 1.75.
  std::function<std::string(int k)> args;
};

// Cycles through the three button states by k % 3. For k = 1..4 this gives 1, 2, 0, 1, so
// consecutive steps in the test never repeat a state.
ButtonState buttonState(int k) { return static_cast<ButtonState>(k % 3); }

// Builds a fresh table on each call. In every entry, the three lambdas must map k to a value in
// the same way, or the live checks and the stored checks disagree.
std::vector<Setter> setters() {
  using base::Sprintf;
  return {
      {"setTitle", [](Window& w, int k) { w.SetTitle(Sprintf("title %d", k)); },
       [](const WebviewWindowOptions& o, int k) { return o.Title == Sprintf("title %d", k); },
       [](int k) { return Sprintf("title %d", k); }},
      {"setAlwaysOnTop", [](Window& w, int k) { w.SetAlwaysOnTop(k % 2 == 1); },
       [](const WebviewWindowOptions& o, int k) { return o.AlwaysOnTop == (k % 2 == 1); },
       [](int k) { return Sprintf("%t", k % 2 == 1); }},
      {"setURL", [](Window& w, int k) { w.SetURL(Sprintf("/page%d.html", k)); },
       [](const WebviewWindowOptions& o, int k) { return o.URL == Sprintf("tolvy://localhost/page%d.html", k); },
       [](int k) { return Sprintf("tolvy://localhost/page%d.html", k); }},
      {"setZoom", [](Window& w, int k) { w.SetZoom(1 + k / 4.0); },
       [](const WebviewWindowOptions& o, int k) { return o.Zoom == 1 + k / 4.0; },
       [](int k) { return Sprintf("%v", 1 + k / 4.0); }},
      {"setResizable", [](Window& w, int k) { w.SetResizable(k % 2 == 0); },
       [](const WebviewWindowOptions& o, int k) { return o.DisableResize == (k % 2 == 1); },
       [](int k) { return Sprintf("%t", k % 2 == 0); }},
      {"setBackgroundColour", [](Window& w, int k) { w.SetBackgroundColour({uint8_t(k), 2, 3, 4}); },
       [](const WebviewWindowOptions& o, int k) { return o.BackgroundColour.Red == k && o.BackgroundColour.Alpha == 4; },
       [](int k) { return Sprintf("%d,2,3,4", k); }},
      {"setMinimiseButtonState", [](Window& w, int k) { w.SetMinimiseButtonState(buttonState(k)); },
       [](const WebviewWindowOptions& o, int k) { return o.MinimiseButtonState == buttonState(k); },
       [](int k) { return Sprintf("%d", k % 3); }},
      {"setMaximiseButtonState", [](Window& w, int k) { w.SetMaximiseButtonState(buttonState(k)); },
       [](const WebviewWindowOptions& o, int k) { return o.MaximiseButtonState == buttonState(k); },
       [](int k) { return Sprintf("%d", k % 3); }},
      {"setCloseButtonState", [](Window& w, int k) { w.SetCloseButtonState(buttonState(k)); },
       [](const WebviewWindowOptions& o, int k) { return o.CloseButtonState == buttonState(k); },
       [](int k) { return Sprintf("%d", k % 3); }},
      {"setFullscreenButtonState", [](Window& w, int k) { w.SetFullscreenButtonState(buttonState(k)); },
       [](const WebviewWindowOptions& o, int k) { return o.FullscreenButtonState == buttonState(k); },
       [](int k) { return Sprintf("%d", k % 3); }},
      {"setRelativePosition", [](Window& w, int k) { w.SetRelativePosition(k, -k); },
       [](const WebviewWindowOptions& o, int k) { return o.X == k && o.Y == -k; },
       [](int k) { return Sprintf("%d,%d", k, -k); }},
      {"setHTML", [](Window& w, int k) { w.SetHTML(Sprintf("<p>%d</p>", k)); },
       [](const WebviewWindowOptions& o, int k) { return o.HTML == Sprintf("<p>%d</p>", k); },
       [](int k) { return Sprintf("<p>%d</p>", k); }},
      {"setFrameless", [](Window& w, int k) { w.SetFrameless(k % 2 == 1); },
       [](const WebviewWindowOptions& o, int k) { return o.Frameless == (k % 2 == 1); },
       [](int k) { return Sprintf("%t", k % 2 == 1); }},
  };
}

TEST(WindowOperationsScenario, StoreThenForwardSettersBeforeTheRunLiveFromBothThreadsAndClosed) {
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  auto window = app->Window.NewWithOptions({.Hidden = true});
  const std::vector<Setter> table = setters();
  // Before the run: only the option changes; the platform window made later sees no call.
  for (const auto& s : table) {
    // k = 1 before the run: there is no platform window yet, so only the option can take the
    // value.
    s.set(*window, 1);
    EXPECT_TRUE(s.stored(window->options(), 1)) << s.op;
  }
  RunAppWith(app, [&] {
    // For returns null until the platform window for this ID exists, so it is checked before
    // Count; the wait ends once that window has been run exactly once.
    ASSERT_TRUE(Driver::WaitFor([&] { return platform->For(window->ID()) && platform->For(window->ID())->Count("run") == 1; }));
    std::shared_ptr<RecordingWindow> recorder = platform->For(window->ID());
    // Zero counts show that values set before the run reach the platform window through its
    // options at creation, not as replayed calls.
    for (const auto& s : table) EXPECT_EQ(recorder->Count(s.op), 0u) << s.op;

    // Live: one platform call with the value, on the main thread, whichever thread called.
    for (const auto& s : table) {
      // Driver::OnMain runs the setter on the main thread. The worker below calls from another
      // thread, and joining it before reading the calls keeps the two calls in order.
      Driver::OnMain([&] { s.set(*window, 2); });
      std::thread worker([&] { s.set(*window, 3); });
      worker.join();
      // Calls come back in recorded order: the first is the main-thread call with k = 2, the
      // second the worker's with k = 3.
      std::vector<tests::PlatformCall> calls = recorder->CallsOf(s.op);
      // The ASSERT returns from the lambda on a wrong count, so the indexing below never reads
      // past two entries.
      ASSERT_EQ(calls.size(), 2u) << s.op;
      EXPECT_EQ(calls[0].args, s.args(2)) << s.op;
      EXPECT_EQ(calls[1].args, s.args(3)) << s.op;
      // The worker's call is also recorded on the main thread and is already logged when join
      // returns. So the setter hands the call to the main thread and it completes before the
      // setter returns.
      EXPECT_TRUE(calls[0].onMainThread && calls[1].onMainThread) << s.op;
      // The option ends with the later value, 3.
      EXPECT_TRUE(s.stored(window->options(), 3)) << s.op;
    }

    // Closed: the call still comes, and the closed platform window takes it without harm.
    window->Close();
    // Closing completes asynchronously, so the loop below waits until the recorder has seen the
    // window closed.
    ASSERT_TRUE(Driver::WaitFor([&] { return recorder->State().closed; }));
    for (const auto& s : table) {
      s.set(*window, 4);
      // Three is the two live calls plus this one: a closed window still forwards every
      // store-then-forward setter.
      EXPECT_EQ(recorder->Count(s.op), 3u) << s.op;
      EXPECT_TRUE(s.stored(window->options(), 4)) << s.op;
    }
    // Each call returns the window, so they chain. Only setSize, zoomReset and
    // setContentProtection are counted below.
    window->SetSize(640, 480)->SetMinSize(10, 10)->SetMaxSize(2000, 2000)->ZoomReset()->SetContentProtection(true);
    EXPECT_EQ(recorder->Count("setSize"), 1u);
    EXPECT_EQ(recorder->Count("zoomReset"), 1u);
    EXPECT_EQ(recorder->Count("setContentProtection"), 1u);
    // Operations that act only on a live window do nothing.
    window->Focus();
    window->SetIgnoreMouseEvents(true);
    window->Maximise();
    EXPECT_EQ(recorder->Count("focus"), 0u);
    EXPECT_EQ(recorder->Count("setIgnoreMouseEvents"), 0u);
    EXPECT_EQ(recorder->Count("maximise"), 0u);
    // After close the getters fall back to the same zero answers as before the run.
    EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ(window->Width(), 0);
  });
}

TEST(WindowOperationsScenario, BeforeTheRunGettersAnswerZeroValuesAndStatesBecomeTheStartState) {
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  auto window = app->Window.NewWithOptions({.Width = 400, .Height = 300});
  // Before the run the getters answer without a platform window: zoom 1, and a zero size although
  // 400x300 was configured.
  EXPECT_EQ(window->GetZoom(), 1.0);
  EXPECT_EQ(window->Width(), 0);
  EXPECT_EQ(window->Height(), 0);
  EXPECT_EQ(window->Size(), (std::pair<int, int>{0, 0}));
  EXPECT_EQ(window->Bounds(), Rect{});
  EXPECT_EQ(window->GetBorderSizes(), LRTB{});
  EXPECT_FALSE(window->IsMaximised());
  EXPECT_FALSE(window->IsVisible());
  EXPECT_EQ(window->NativeWindow(), nullptr);
  // Print returns an error value; false here means no error is reported before the run.
  EXPECT_FALSE(window->Print());
  // With no platform window to ask, GetScreen succeeds with a null screen rather than failing.
  base::Result<std::shared_ptr<Screen>> screen = window->GetScreen();
  ASSERT_TRUE(screen.Ok());
  EXPECT_EQ(screen.Value(), nullptr);

  // Each state call before the run overwrites StartState, so the last one, Maximise, decides the
  // start state.
  window->Minimise();
  EXPECT_EQ(window->options().StartState, WindowStateMinimised);
  window->Fullscreen();
  EXPECT_EQ(window->options().StartState, WindowStateFullscreen);
  window->Maximise();
  EXPECT_EQ(window->options().StartState, WindowStateMaximised);
  // Center only records the initial position; no centerOnScreen call follows once the window runs.
  window->Center();
  EXPECT_EQ(window->options().InitialPosition, WindowCentered);
  window->SetContentProtection(true);
  EXPECT_TRUE(window->options().ContentProtectionEnabled);
  // With no screen stored yet, a null screen leaves the option null.
  window->SetScreen(nullptr);
  EXPECT_EQ(window->options().Screen, nullptr);
  auto laptop = std::make_shared<Screen>(Screen{.ID = "69733382"});
  window->SetScreen(laptop);
  EXPECT_EQ(window->options().Screen, laptop);
  window->SetScreen(nullptr);  // none leaves the screen as it was
  EXPECT_EQ(window->options().Screen, laptop);

  RunAppWith(app, [&] {
    ASSERT_TRUE(Driver::WaitFor([&] { return platform->For(window->ID()) && platform->For(window->ID())->Count("run") == 1; }));
    auto recorder = platform->For(window->ID());
    // The platform window starts in the recorded state and with the recorded protection; no call was made.
    EXPECT_TRUE(recorder->State().maximised);
    EXPECT_TRUE(recorder->State().contentProtection);
    EXPECT_EQ(recorder->Count("maximise"), 0u);
    EXPECT_EQ(recorder->Count("setContentProtection"), 0u);
    EXPECT_EQ(recorder->Count("centerOnScreen"), 0u);
    // IsMaximised now asks the live window and agrees with the start state.
    EXPECT_TRUE(window->IsMaximised());
  });
}

TEST(WindowOperationsScenario, SizeAndSizeLimits) {
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  // Size 600x500 lies inside minimum 400x300 and maximum 1000x800, so each change below crosses
  // exactly one limit.
  auto limited = app->Window.NewWithOptions(
      {.Width = 600, .Height = 500, .MinWidth = 400, .MinHeight = 300, .MaxWidth = 1000, .MaxHeight = 800});
  auto small = app->Window.NewWithOptions({.Width = 400, .Height = 300});
  auto full = app->Window.NewWithOptions({.Width = 400, .Height = 300});
  RunAppWith(app, [&] {
    ASSERT_TRUE(Driver::WaitFor([&] {
      // All three windows must exist and have run before any size changes, since For is null until
      // a window is made.
      for (auto w : {limited, small, full}) {
        if (!platform->For(w->ID()) || platform->For(w->ID())->Count("run") != 1) return false;
      }
      return true;
    }));
    // A size below the minimum carries the minimum down with it and keeps the maximum.
    auto r = platform->For(limited->ID());
    // 300x200 is below both minimums, so MinWidth 400→300 and MinHeight 300→200 while the maximum
    // stays 1000x800. The options and the platform state must agree.
    limited->SetSize(300, 200);
    WebviewWindowOptions o = limited->options();
    EXPECT_EQ((std::vector<int>{o.Width, o.Height, o.MinWidth, o.MinHeight, o.MaxWidth, o.MaxHeight}),
              (std::vector<int>{300, 200, 300, 200, 1000, 800}));
    tests::RecordedWindowState st = r->State();
    EXPECT_EQ((std::vector<int>{st.width, st.height, st.minWidth, st.minHeight, st.maxWidth, st.maxHeight}),
              (std::vector<int>{300, 200, 300, 200, 1000, 800}));
    // A size above the maximum carries the maximum up.
    limited->SetSize(1200, 900);
    st = r->State();
    // 1200x900 exceeds 1000x800, so the maximum rises to exactly the new size.
    EXPECT_EQ((std::vector<int>{st.width, st.height, st.maxWidth, st.maxHeight}), (std::vector<int>{1200, 900, 1200, 900}));

    // A minimum above the window's size grows it; a zero component leaves that side alone.
    auto s = platform->For(small->ID());
    // A minimum width of 500 exceeds the width of 400, so the width grows to 500. The zero height
    // keeps minHeight 0 and the height 300.
    small->SetMinSize(500, 0);
    st = s->State();
    EXPECT_EQ((std::vector<int>{st.width, st.height, st.minWidth, st.minHeight}), (std::vector<int>{500, 300, 500, 0}));
    EXPECT_EQ(small->options().Width, 500);
    EXPECT_EQ(small->options().Height, 300);
    // A maximum below it shrinks it.
    small->SetMaxSize(450, 250);
    st = s->State();
    // A maximum of 450x250 is below 500x300, so both sides shrink to the maximum.
    EXPECT_EQ((std::vector<int>{st.width, st.height, st.maxWidth, st.maxHeight}), (std::vector<int>{450, 250, 450, 250}));

    // Full screen keeps its size; the new one is where it returns.
    auto f = platform->For(full->ID());
    full->Fullscreen();
    EXPECT_TRUE(f->State().fullscreen);
    full->SetSize(100, 100);
    // No setSize reaches the platform while full screen; only the options take 100x100.
    EXPECT_EQ(f->Count("setSize"), 0u);
    EXPECT_EQ(full->options().Width, 100);
    EXPECT_EQ(full->options().Height, 100);
  });
}

TEST(WindowOperationsScenario, LimitsBeforeTheRunActOnTheConfiguredSize) {
  App* app = New({});
  auto window = app->Window.NewWithOptions({.Width = 800, .Height = 600});
  // 500 is within the configured 800 width, so only MinWidth changes.
  window->SetMinSize(500, 0);
  WebviewWindowOptions o = window->options();
  EXPECT_EQ((std::vector<int>{o.Width, o.Height, o.MinWidth, o.MinHeight}), (std::vector<int>{800, 600, 500, 0}));
  // 900 exceeds the stored width of 800, so the stored width grows to 900 even with no live
  // window.
  window->SetMinSize(900, 0);
  o = window->options();
  EXPECT_EQ((std::vector<int>{o.Width, o.Height}), (std::vector<int>{900, 600}));
  // 300 is below 900, so the width shrinks to 300; the zero height leaves the height at 600 and
  // MaxHeight at 0.
  window->SetMaxSize(300, 0);
  o = window->options();
  EXPECT_EQ((std::vector<int>{o.Width, o.Height, o.MaxWidth, o.MaxHeight}), (std::vector<int>{300, 600, 300, 0}));
}

TEST(WindowOperationsScenario, MaximiseLiftsTheLimitsAndUnMaximiseRestoresThemWithoutResizing) {
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  // Only a minimum width is configured, so maximising has just one limit to lift.
  auto window = app->Window.NewWithOptions({.Width = 600, .Height = 500, .MinWidth = 400});
  RunAppWith(app, [&] {
    ASSERT_TRUE(Driver::WaitFor([&] { return platform->For(window->ID()) && platform->For(window->ID())->Count("run") == 1; }));
    auto r = platform->For(window->ID());
    EXPECT_EQ(r->State().minWidth, 400);

    // Maximise runs from a worker, and the state is read right after join, so the main-thread work
    // has finished when Maximise returns.
    std::thread worker([&] { window->Maximise(); });
    worker.join();
    tests::RecordedWindowState st = r->State();
    EXPECT_TRUE(st.maximised);
    EXPECT_EQ(st.minWidth, 0);  // lifted on the platform window only
    EXPECT_EQ(st.width, 1920);
    // The option keeps 400, the value UnMaximise puts back on the platform window.
    EXPECT_EQ(window->options().MinWidth, 400);
    EXPECT_EQ(r->Count("setMaxSize"), 0u);  // there was no maximum to lift

    // A second Maximise changes nothing.
    window->Maximise();
    EXPECT_EQ(r->State().width, 1920);
    EXPECT_EQ(r->State().minWidth, 0);
    EXPECT_EQ(window->options().MinWidth, 400);

    // Leaving the maximised state restores the saved minimum and the earlier 600x500 on the
    // platform window without a setSize call.
    window->UnMaximise();
    st = r->State();
    EXPECT_FALSE(st.maximised);
    EXPECT_EQ(st.minWidth, 400);
    EXPECT_EQ((std::pair<int, int>{st.width, st.height}), (std::pair<int, int>{600, 500}));
    EXPECT_EQ(r->Count("setSize"), 0u);
    EXPECT_EQ(window->options().Width, 600);
    EXPECT_EQ(window->options().Height, 500);
    // UnMaximise on a window that is not maximised does nothing more.
    window->UnMaximise();
    EXPECT_EQ((std::pair<int, int>{r->State().width, r->State().height}), (std::pair<int, int>{600, 500}));
    EXPECT_EQ(r->State().minWidth, 400);

    // A second lift keeps the limits saved by the first, with the one the application set meanwhile.
    window->Maximise();
    // Set while the limits are lifted: it becomes the saved minimum instead of being applied.
    window->SetMinSize(450, 0);
    // A disable while already lifted must not overwrite the saved limits with the lifted zeros;
    // otherwise the enable would apply 0 instead of 450.
    window->DisableSizeConstraints();
    window->EnableSizeConstraints();
    EXPECT_EQ(window->options().MinWidth, 450);
    EXPECT_EQ(r->State().minWidth, 450);
  });
}

// While maximised or full screen the limits are lifted: a size or a limit the application sets then leaves
// the window as it is and is what it returns to, limits and size, when it leaves the state.
TEST(WindowOperationsScenario, SizesAndLimitsSetWhileLiftedAreWhatTheWindowReturnsTo) {
  // One row per state and setter; each row expects its own values once the window leaves the
  // state.
  struct Case {
    const char* name;
    bool fullscreen;
    std::function<void(Window&)> set;
    // Options and platform state after leaving: width, height, min width, max width.
    std::vector<int> after;
  };
  // Every window starts at 600x500 with min width 400 and max width 1000. A size of 1100 set in
  // full screen passes the maximum, so on leaving the maximum rises to 1100, as a live SetSize
  // would do.
  const std::vector<Case> cases = {
      {"maximum while maximised", false, [](Window& w) { w.SetMaxSize(900, 0); }, {600, 500, 400, 900}},
      {"minimum while maximised", false, [](Window& w) { w.SetMinSize(450, 0); }, {600, 500, 450, 1000}},
      {"size while maximised", false, [](Window& w) { w.SetSize(700, 600); }, {700, 600, 400, 1000}},
      {"size past the maximum while full screen", true, [](Window& w) { w.SetSize(1100, 600); },
       {1100, 600, 400, 1100}},
  };
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  std::vector<std::shared_ptr<Window>> windows;
  // One window per case, so each case starts from the same size and limits.
  for (size_t i = 0; i < cases.size(); ++i) {
    windows.push_back(app->Window.NewWithOptions({.Width = 600, .Height = 500, .MinWidth = 400, .MaxWidth = 1000}));
  }
  RunAppWith(app, [&] {
    for (size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(c.name);
      auto window = std::static_pointer_cast<WebviewWindow>(windows[i]);
      ASSERT_TRUE(Driver::WaitFor([&] { return platform->For(window->ID()) && platform->For(window->ID())->Count("run") == 1; }));
      auto r = platform->For(window->ID());
      // The case's flag picks the state; both states lift the limits.
      c.fullscreen ? window->Fullscreen() : window->Maximise();
      // Snapshot taken after lifting; below it shows the setter changed neither the size nor the
      // limits.
      const tests::RecordedWindowState lifted = r->State();
      c.set(*window);
      // The window in its state is left alone: same size, limits still lifted.
      tests::RecordedWindowState st = r->State();
      EXPECT_EQ((std::vector<int>{st.width, st.height, st.minWidth, st.maxWidth}),
                (std::vector<int>{lifted.width, lifted.height, 0, 0}));
      c.fullscreen ? window->UnFullscreen() : window->UnMaximise();
      st = r->State();
      // The platform state and the options must both end with the case's values.
      EXPECT_EQ((std::vector<int>{st.width, st.height, st.minWidth, st.maxWidth}), c.after);
      WebviewWindowOptions o = window->options();
      EXPECT_EQ((std::vector<int>{o.Width, o.Height, o.MinWidth, o.MaxWidth}), c.after);
    }
  });
}

TEST(WindowOperationsScenario, RestoreLeavesOneStateAndTheTogglesDecideOnTheMainThread) {
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  // Only maximums are configured, so entering full screen visibly lifts maxWidth.
  auto window = app->Window.NewWithOptions({.MaxWidth = 1000, .MaxHeight = 900});
  RunAppWith(app, [&] {
    ASSERT_TRUE(Driver::WaitFor([&] { return platform->For(window->ID()) && platform->For(window->ID())->Count("run") == 1; }));
    auto r = platform->For(window->ID());
    // Full screen lifts the maximum. Minimising on top of it leaves the maximum lifted, so
    // maxWidth reads 0.
    window->Fullscreen()->Minimise();
    EXPECT_EQ(r->State().maxWidth, 0);
    // Restore leaves only the latest state: minimised goes, full screen stays, and no unfullscreen
    // call is made.
    window->Restore();
    EXPECT_FALSE(r->State().minimised);
    EXPECT_TRUE(r->State().fullscreen);
    EXPECT_EQ(r->Count("unfullscreen"), 0u);
    // The second Restore, from a worker, leaves full screen; as elsewhere, the state is read right
    // after join.
    std::thread worker([&] { window->Restore(); });
    worker.join();
    EXPECT_FALSE(r->State().fullscreen);
    EXPECT_EQ(r->State().maxWidth, 1000);  // leaving full screen put the limit back
    window->Restore();  // nothing left to leave
    // The third Restore adds no call, so the sum stays at the two calls that left a state.
    EXPECT_EQ(r->Count("unminimise") + r->Count("unfullscreen") + r->Count("unmaximise"), 2u);

    // Restore decides by asking isMinimised, and every such query ran on the main thread,
    // including the one for the worker's Restore.
    for (const auto& call : r->CallsOf("isMinimised")) EXPECT_TRUE(call.onMainThread);

    // Each toggle reads the current state and flips it, so two toggles return to the starting
    // state.
    window->ToggleMaximise();
    EXPECT_TRUE(r->State().maximised);
    window->ToggleMaximise();
    EXPECT_FALSE(r->State().maximised);
    window->ToggleFullscreen();
    EXPECT_TRUE(r->State().fullscreen);
    window->ToggleFullscreen();
    EXPECT_FALSE(r->State().fullscreen);

    // The starting value is read rather than assumed. Each toggle must flip the option and forward
    // the new value.
    const bool frameless = window->options().Frameless;
    window->ToggleFrameless();
    EXPECT_EQ(window->options().Frameless, !frameless);
    window->ToggleFrameless();
    EXPECT_EQ(window->options().Frameless, frameless);
    std::vector<tests::PlatformCall> calls = r->CallsOf("setFrameless");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args, base::Sprintf("%t", !frameless));
    EXPECT_EQ(calls[1].args, base::Sprintf("%t", frameless));
  });
}

TEST(WindowOperationsScenario, URLsResolveAsTheStartURLAndOneThatCannotIsReported) {
  tests::TextLog* errors = tests::TextLog::Make();
  App* app = New({.ErrorHandler = errors->ErrorHandler()});
  auto platform = RecordingPlatform::Install(*app);
  // The name appears in the error text checked below.
  auto window = app->Window.NewWithOptions({.Name = "main"});
  window->SetURL("/x");
  EXPECT_EQ(window->options().URL, "tolvy://localhost/x");
  RunAppWith(app, [&] {
    ASSERT_TRUE(Driver::WaitFor([&] { return platform->For(window->ID()) && platform->For(window->ID())->Count("run") == 1; }));
    auto r = platform->For(window->ID());
    EXPECT_EQ(r->State().url, "tolvy://localhost/x");
    // The webview's URL is read on the main thread and matches the resolved start URL.
    EXPECT_EQ(Driver::OnMain([&] { return r->WebView()->URL(); }), "tolvy://localhost/x");

    // A path without a leading slash resolves the same way.
    window->SetURL("settings.html");
    EXPECT_EQ(window->options().URL, "tolvy://localhost/settings.html");
    EXPECT_EQ(r->State().url, "tolvy://localhost/settings.html");

    // A URL that cannot be parsed leaves the option and the platform window unchanged and reports
    // one error naming the window. The parser's own message is checked only as a prefix.
    window->SetURL("%zz");
    EXPECT_EQ(window->options().URL, "tolvy://localhost/settings.html");
    EXPECT_EQ(r->Count("setURL"), 1u);
    ASSERT_EQ(errors->Size(), 1u);
    EXPECT_TRUE(errors->Texts()[0].starts_with("in window 'main': cannot set URL \"%zz\": error parsing URL: "))
        << errors->Texts()[0];
  });
}

TEST(WindowOperationsScenario, ContentProtectionScreensZoomAndWhatThePlatformAnswers) {
  App* app = New({});
  auto platform = RecordingPlatform::Install(*app);
  auto window = app->Window.NewWithOptions({});
  RunAppWith(app, [&] {
    ASSERT_TRUE(Driver::WaitFor([&] { return platform->For(window->ID()) && platform->For(window->ID())->Count("run") == 1; }));
    auto r = platform->For(window->ID());
    // With a platform window the protection is the platform's: the option is not written.
    window->SetContentProtection(true);
    EXPECT_TRUE(r->State().contentProtection);
    EXPECT_FALSE(window->options().ContentProtectionEnabled);

    auto screen = std::make_shared<Screen>(Screen{.ID = "2", .Name = "External"});
    // A live SetScreen centres the window on the screen with that ID and also stores the screen in
    // the options.
    window->SetScreen(screen);
    EXPECT_EQ(r->State().centredOn, "2");
    EXPECT_EQ(window->options().Screen, screen);

    // The recorder's answer decides what GetScreen returns, both the screen and the error.
    r->SetScreenAnswer(screen);
    base::Result<std::shared_ptr<Screen>> got = window->GetScreen();
    ASSERT_TRUE(got.Ok());
    EXPECT_EQ(got.Value()->Name, "External");
    r->SetScreenAnswer(nullptr, base::NewError("window is on no screen"));
    got = window->GetScreen();
    ASSERT_FALSE(got.Ok());
    EXPECT_EQ(got.Err().Message(), "window is on no screen");
    // Print hands back the platform's error, which tests true when set.
    r->SetPrintError(base::NewError("no printer"));
    ASSERT_TRUE(window->Print());
    EXPECT_EQ(window->Print().Message(), "no printer");

    // Two zoom-ins from 1.0 reach 1.2, a step of 0.1 each. EXPECT_NEAR is used because the steps
    // are added in floating point.
    window->ZoomIn();
    window->ZoomIn();
    EXPECT_NEAR(window->GetZoom(), 1.2, 1e-9);
    // Reset then set gives exactly 1.5, so this comparison can be exact.
    window->ZoomReset()->SetZoom(1.5);
    EXPECT_EQ(window->GetZoom(), 1.5);
  });
}

}  // namespace
}  // namespace tolvy::application

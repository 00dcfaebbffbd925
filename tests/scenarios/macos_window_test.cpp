// The product's own macOS window, driven only as the system and the user would: its native window and web
// view are made from the options, every finished navigation gets the bootstrap and the page options, key
// presses reach bindings, the close button asks the back end, files dragged over it drive the page's
// feedback, and a crashed page reloads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_app.hpp"
#include "tolvy/application/windows/zoom.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/app/platform_app.hpp"
#include "tolvy/application/menus/context_menu.hpp"
#include "tolvy/application/menus/menu.hpp"
#include "tolvy/application/menus/role.hpp"
#include "tolvy/toolkit/menu.hpp"
#include "tolvy/application/windows/webview_drag_darwin_native.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/base/go.hpp"
#include "tolvy/base/json.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::application {
namespace {

using namespace std::chrono_literals;
using tests::RunAppWith;
using tests::TextLog;
using toolkit::Driver;

constexpr auto kQuiet = 300ms;

struct Native {
  int number = 0;
  std::shared_ptr<toolkit::WebView> view;
};

Native nativeOf(const std::shared_ptr<WebviewWindow>& w) {
  Native n;
  n.number = Driver::WindowNumberOf(w->NativeWindow());
  n.view = Driver::WebViewOf(n.number);
  return n;
}

std::shared_ptr<WebviewWindow> open(App* app, WebviewWindowOptions o) {
  return std::static_pointer_cast<WebviewWindow>(app->Window.NewWithOptions(std::move(o)));
}

std::vector<std::string> scripts(const Native& n) { return Driver::EvaluatedScripts(*n.view); }

// How often the page ran exactly this script.
size_t ran(const Native& n, const std::string& script) {
  auto s = scripts(n);
  return static_cast<size_t>(std::count(s.begin(), s.end(), script));
}

// The page of n says its runtime is ready; waits until scripts for it run at once.
void pageReady(const std::shared_ptr<WebviewWindow>& w, const Native& n) {
  ASSERT_TRUE(Driver::PostScriptMessage(*n.view, "external", "tolvy:runtime:ready",
                                        {.MainFrame = true, .RequestURL = "tolvy://localhost/"}));
  const size_t before = scripts(n).size();
  ASSERT_TRUE(Driver::WaitFor([&] {
    w->ExecJS("probe();");
    return scripts(n).size() > before;
  }));
}

// Window events of one window by ID, counted. The listeners share the counts, so an event that arrives
// after a test ended finds them alive.
class EventCount {
 public:
  void Listen(const std::shared_ptr<WebviewWindow>& w, events::WindowEventType id) {
    w->OnWindowEvent(id, [state = state_, id](const std::shared_ptr<WindowEvent>&) {
      std::lock_guard lock(state->mu);
      ++state->seen[static_cast<unsigned>(id)];
    });
  }
  int Of(events::WindowEventType id) const {
    std::lock_guard lock(state_->mu);
    auto it = state_->seen.find(static_cast<unsigned>(id));
    return it == state_->seen.end() ? 0 : it->second;
  }

 private:
  struct State {
    std::mutex mu;
    std::map<unsigned, int> seen;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

TEST(MacosWindowScenario, TheNativeWindowIsMadeFromTheOptions) {
  App* app = New({});
  RunAppWith(app, [&] {
    auto w = open(app, {.Title = "Notes",
                        .Mac = {.WindowLevel = "popUpMenu", .TabbingMode = MacWindowTabbingModeAutomatic},
                        .FullscreenButtonState = ButtonHidden});
    Native n = nativeOf(w);
    ASSERT_NE(n.number, 0);
    ASSERT_NE(n.view, nullptr);
    struct Seen {
      toolkit::NSRect content, web;
      std::string title;
      int64_t level, tabbing;
      uint64_t collection;
      bool zoomHidden;
    };
    const auto read = [&] {
      return Driver::ReadWindow(n.number, [&](toolkit::Window* win) {
        return Seen{win->ContentView()->Frame(), n.view->Frame(), win->Title(), win->Level(), win->TabbingMode(),
                    win->CollectionBehavior(), win->StandardWindowButton(toolkit::WindowButton::Zoom)->Hidden};
      });
    };
    Seen s = read();
    EXPECT_EQ(s.content.Width, 799);
    EXPECT_EQ(s.content.Height, 599);
    EXPECT_EQ(s.web.Width, 800);
    EXPECT_EQ(s.web.Height, 600);
    EXPECT_EQ(s.title, "Notes");
    EXPECT_EQ(s.level, 101);
    EXPECT_EQ(s.tabbing, 0);
    EXPECT_EQ(s.collection, 128u);  // 0 means full-screen primary
    EXPECT_TRUE(s.zoomHidden);      // one button for maximise and full screen: the stricter state wins
    w->SetMaximiseButtonState(ButtonEnabled);
    EXPECT_TRUE(read().zoomHidden);
    w->SetFullscreenButtonState(ButtonEnabled);
    EXPECT_FALSE(read().zoomHidden);
    // State 0 puts back a hidden or disabled button.
    const auto button = [&](toolkit::WindowButton b) {
      return Driver::ReadWindow(n.number, [b](toolkit::Window* win) { return *win->StandardWindowButton(b); });
    };
    w->SetCloseButtonState(ButtonHidden);
    w->SetMinimiseButtonState(ButtonDisabled);
    EXPECT_TRUE(button(toolkit::WindowButton::Close).Hidden);
    EXPECT_FALSE(button(toolkit::WindowButton::Miniaturize).Enabled);
    EXPECT_FALSE(Driver::ClickWindowButton(n.number, toolkit::WindowButton::Close));
    w->SetCloseButtonState(ButtonEnabled);
    w->SetMinimiseButtonState(ButtonEnabled);
    EXPECT_FALSE(button(toolkit::WindowButton::Close).Hidden);
    EXPECT_TRUE(button(toolkit::WindowButton::Miniaturize).Enabled);

    // Levels and tabbing modes by name and number; an unknown name (in another case) keeps level 0.
    struct LevelCase {
      std::string level;
      MacWindowTabbingMode tabbing;
      int64_t wantLevel, wantTabbing;
    };
    for (const LevelCase& c : std::vector<LevelCase>{{"", MacWindowTabbingModeDefault, 0, 2},
                                                     {"Floating", MacWindowTabbingModeDisallowed, 0, 2},
                                                     {"floating", MacWindowTabbingModePreferred, 3, 1},
                                                     {"screenSaver", MacWindowTabbingModeAutomatic, 1000, 0}}) {
      auto other = open(app, {.Mac = {.WindowLevel = c.level, .TabbingMode = c.tabbing}});
      Native on = nativeOf(other);
      auto got = Driver::ReadWindow(on.number, [](toolkit::Window* win) {
        return std::pair<int64_t, int64_t>{win->Level(), win->TabbingMode()};
      });
      EXPECT_EQ(got, (std::pair<int64_t, int64_t>{c.wantLevel, c.wantTabbing})) << c.level;
    }
  });
}

TEST(MacosWindowScenario, AFramelessWindowKeepsItsTitleSkipsTheTitleBarAndDragsByItsStrip) {
  App* app = New({});
  RunAppWith(app, [&] {
    auto w = open(app, {.Title = "Kept",
                        .Frameless = true,
                        .Mac = {.TitleBar = {.UseToolbar = true}, .InvisibleTitleBarHeight = 30}});
    Native n = nativeOf(w);
    w->SetTitle("Changed");
    const auto frame = Driver::ReadWindow(n.number, [](toolkit::Window* win) { return win->Frame(); });
    EXPECT_EQ(Driver::ReadWindow(n.number, [](toolkit::Window* win) { return win->Title(); }), "");
    EXPECT_FALSE(Driver::ReadWindow(n.number, [](toolkit::Window* win) { return win->GetToolbar().has_value(); }));
    const auto drags = [&] { return Driver::ReadWindow(n.number, [](toolkit::Window* win) { return win->WindowDragsStarted(); }); };
    Driver::MouseDownInWindow(n.number, {3, frame.Height - 2});
    Driver::MouseUpInWindow(n.number, {3, frame.Height - 2});
    EXPECT_EQ(drags(), 0);
    Driver::MouseDownInWindow(n.number, {10, frame.Height - 2});
    EXPECT_EQ(drags(), 1);
    Driver::MouseDownInWindow(n.number, {10, frame.Height - 40});  // below the strip
    EXPECT_EQ(drags(), 1);
  });
}

TEST(MacosWindowScenario, EveryFinishedNavigationGetsTheBootstrapThenTheJSThenTheCSSIntact) {
  App* app = New({});
  RunAppWith(app, [&] {
    const std::string css = "p::after { content: \"it's \\\\\"; } </style><script>bad()</script>\n";
    auto w = open(app, {.AlwaysOnTop = true, .JS = "page();", .CSS = css, .Mac = {.DisableShadow = true}});
    Native n = nativeOf(w);
    EXPECT_FALSE(w->IsVisible());
    for (int round = 1; round <= 2; ++round) {
      const size_t before = scripts(n).size();
      Driver::FinishNavigation(n.view);
      ASSERT_TRUE(Driver::WaitFor([&] { return scripts(n).size() >= before + 3; })) << round;
      std::vector<std::string> s = scripts(n);
      s.erase(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(before));
      ASSERT_EQ(s.size(), 3u);
      EXPECT_TRUE(s[0].ends_with("window._tolvy.flags.enableFileDrop=false;")) << s[0];
      EXPECT_EQ(s[1], "page();");
      // The CSS arrives as one script string that decodes to the text given.
      const size_t open = s[2].find("createTextNode(") + 15;
      const size_t close = s[2].find("));", open);
      ASSERT_NE(close, std::string::npos) << s[2];
      EXPECT_EQ(base::JSON::parse(s[2].substr(open, close - open)).get<std::string>(), css);
      EXPECT_EQ(s[2].find("</"), std::string::npos);
      ASSERT_TRUE(Driver::WaitFor([&] { return w->IsVisible(); }));
      auto shown = Driver::ReadWindow(n.number, [](toolkit::Window* win) {
        return std::pair<bool, int64_t>{win->HasShadow(), win->Level()};
      });
      EXPECT_EQ(shown, (std::pair<bool, int64_t>{false, 3})) << round;
      // A level changed later is replaced at the next finished navigation.
      w->SetAlwaysOnTop(false);
    }
  });
}

TEST(MacosWindowScenario, AHiddenWindowShowsTheFirstTimeItBecomesKey) {
  App* app = New({});
  RunAppWith(app, [&] {
    auto w = open(app, {.JS = "hidden();", .Hidden = true, .Mac = {.DisableShadow = true}});
    Native n = nativeOf(w);
    EventCount events;
    events.Listen(w, events::Mac::WindowDidBecomeKey);
    Driver::FinishNavigation(n.view);
    // The JS option runs in the same main-thread step that starts waiting for the window to become key.
    ASSERT_TRUE(Driver::WaitFor([&] {
      auto s = scripts(n);
      return !s.empty() && s.back() == "hidden();";
    }));
    EXPECT_FALSE(w->IsVisible());
    EXPECT_TRUE(w->hidden());
    // In front but covered: not visible, so the window shows itself, and gets its shadow setting.
    Driver::Occlude(n.number, true);
    Driver::MakeKeyWindow(n.number);
    ASSERT_TRUE(Driver::WaitFor([&] { return !w->hidden(); }));
    EXPECT_TRUE(Driver::WaitFor(
        [&] { return !Driver::ReadWindow(n.number, [](toolkit::Window* win) { return win->HasShadow(); }); }));
  });
}

TEST(MacosWindowScenario, ZoomArithmeticAndFullScreenAreAsynchronous) {
  App* app = New({});
  RunAppWith(app, [&] {
    auto w = open(app, {.Mac = {.DisableEscapeExitsFullscreen = true}});
    Native n = nativeOf(w);
    const auto magnification = [&] { return Driver::OnMain([&] { return n.view->Magnification(); }); };
    w->SetZoom(0.5);
    EXPECT_EQ(magnification(), 1.0);
    w->SetZoom(1.5);
    EXPECT_EQ(magnification(), 1.5);
    // A factor beyond what the view holds in single precision is held as the largest it can.
    w->SetZoom(3.5e38);
    EXPECT_EQ(w->GetZoom(), kMaxZoom);
    w->SetZoom(1.5);
    for (const auto& c : std::vector<std::pair<double, double>>{{1.04, 1.0}, {2.0, 1.95}, {1.05, 1.0}}) {
      const double from = c.first, want = c.second;
      Driver::OnMain([&] { n.view->SetMagnification(from); });
      w->ZoomOut();
      EXPECT_DOUBLE_EQ(magnification(), want) << from;
    }
    Driver::OnMain([&] { n.view->SetMagnification(3.0); });
    w->ZoomIn();
    EXPECT_DOUBLE_EQ(magnification(), 3.05);

    const auto full = [&] { return Driver::ReadWindow(n.number, [](toolkit::Window* win) { return win->IsFullScreen(); }); };
    // The transition comes after the call, also on the main thread.
    EXPECT_FALSE(Driver::OnMain([&] {
      w->Fullscreen();
      return w->IsFullscreen();
    }));
    ASSERT_TRUE(Driver::WaitFor(full));
    Driver::PressKey(n.number, {.KeyCode = toolkit::kKeyCodeEscape, .Characters = "\x1b"});
    // A transition would have been queued behind these.
    Driver::OnMain([] {});
    Driver::OnMain([] {});
    EXPECT_TRUE(full());  // kept: Escape does not leave full screen for this window
    w->UnFullscreen();
    EXPECT_TRUE(Driver::WaitFor([&] { return !full(); }));
  });
}

TEST(MacosWindowScenario, EscapeLeavesFullScreenWithoutTheFlag) {
  App* app = New({});
  RunAppWith(app, [&] {
    auto w = open(app, {});
    Native n = nativeOf(w);
    const auto full = [&] { return Driver::ReadWindow(n.number, [](toolkit::Window* win) { return win->IsFullScreen(); }); };
    w->Fullscreen();
    ASSERT_TRUE(Driver::WaitFor(full));
    Driver::PressKey(n.number, {.KeyCode = toolkit::kKeyCodeEscape, .Characters = "\x1b"});
    EXPECT_TRUE(Driver::WaitFor([&] { return !full(); }));
  });
}

TEST(MacosWindowScenario, KeyPressesReachBindingsByTheirAcceleratorText) {
  TextLog* errors = TextLog::Make();
  App* app = New({.ErrorHandler = errors->ErrorHandler()});
  RunAppWith(app, [&] {
    std::atomic<int> shifted{0}, entered{0};
    auto w = open(app, {.KeyBindings = {{"shift+cmd+1", [&](const std::shared_ptr<Window>&) { shifted++; }},
                                        {"enter", [&](const std::shared_ptr<Window>&) { entered++; }}}});
    Native n = nativeOf(w);
    Driver::PressKey(n.number, {.KeyCode = 18,
                                .Characters = "!",
                                .ModifierFlags = toolkit::kEventModifierFlagShift | toolkit::kEventModifierFlagCommand});
    Driver::PressKey(n.number, {.KeyCode = 36, .Characters = "\r"});
    ASSERT_TRUE(Driver::WaitFor([&] { return shifted.load() == 1 && entered.load() == 1; }));
    // Forward delete has a native name the accelerators do not know.
    Driver::PressKey(n.number, {.KeyCode = 117, .Characters = "\xef\x9c\xa8"});
    ASSERT_TRUE(Driver::WaitFor([&] { return errors->Size() == 1; }));
    EXPECT_TRUE(errors->Texts()[0].starts_with("unable to parse accelerator: ")) << errors->Texts()[0];
    EXPECT_FALSE(Driver::WaitFor([&] { return shifted.load() + entered.load() != 2; }, kQuiet));
  });
}

TEST(MacosWindowScenario, TheCloseButtonRaisesTheClosingProtocolExceptForAHiddenWindow) {
  App* app = New({});
  RunAppWith(app, [&] {
    auto shown = open(app, {});
    auto hidden = open(app, {.Hidden = true});
    Native ns = nativeOf(shown), nh = nativeOf(hidden);
    EventCount events;
    events.Listen(hidden, events::Mac::WindowShouldClose);
    EXPECT_TRUE(Driver::ClickWindowButton(nh.number, toolkit::WindowButton::Close));
    EXPECT_TRUE(Driver::ClickWindowButton(ns.number, toolkit::WindowButton::Close));
    ASSERT_TRUE(Driver::WaitFor([&] { return app->Window.GetByID(shown->ID()) == nullptr; }));
    EXPECT_TRUE(Driver::ReadWindow(ns.number, [](toolkit::Window* win) { return win == nullptr; }));
    EXPECT_FALSE(Driver::WaitFor([&] { return events.Of(events::Mac::WindowShouldClose) != 0; }, kQuiet));
    EXPECT_NE(app->Window.GetByID(hidden->ID()), nullptr);
    EXPECT_FALSE(Driver::ReadWindow(nh.number, [](toolkit::Window* win) { return win == nullptr; }));

    // The closed window's operations are harmless.
    shown->SetTitle("gone");
    shown->SetSize(10, 10);
    shown->ExecJS("x();");
    shown->Reload();
    shown->ZoomIn();
    (void)shown->Size();
    EXPECT_EQ(shown->GetZoom(), 1.0);
    EXPECT_FALSE(Driver::MainThreadBlocked());
  });
}

// A timer source whose timers fire when the test says so, on a task as the real ones do.
class ManualTimers {
 public:
  class timer final : public base::Timer {
   public:
    explicit timer(base::Task fn) : fn(std::move(fn)) {}
    bool Stop() override {
      std::lock_guard lock(mu);
      const bool was = !stopped && !fired;
      stopped = true;
      return was;
    }
    std::mutex mu;
    base::Task fn;
    bool stopped = false, fired = false;
  };

  native::dragTimerSource Source() {
    return [this](std::chrono::milliseconds d, base::Task fn) {
      EXPECT_EQ(d, 50ms);
      auto t = std::make_shared<timer>(std::move(fn));
      std::lock_guard lock(mu_);
      timers_.push_back(t);
      return t;
    };
  }
  size_t Started() {
    std::lock_guard lock(mu_);
    return timers_.size();
  }
  // Fires the oldest unfired timer on the calling task, as a timer task would, and returns once its work
  // is done; false when there is none or it was stopped.
  bool FireNext() {
    std::shared_ptr<timer> t;
    {
      std::lock_guard lock(mu_);
      if (next_ >= timers_.size()) return false;
      t = timers_[next_++];
    }
    {
      std::lock_guard lock(t->mu);
      if (t->stopped) return false;
      t->fired = true;
    }
    t->fn();
    return true;
  }

 private:
  std::mutex mu_;
  std::vector<std::shared_ptr<timer>> timers_;
  size_t next_ = 0;
};

std::vector<std::string> dragOvers(const Native& n) {
  std::vector<std::string> found;
  for (const auto& s : scripts(n)) {
    if (s.starts_with("window._tolvy.handleDragOver(")) found.push_back(s);
  }
  return found;
}

TEST(MacosWindowScenario, FilesDraggedOverTheWindowDriveThePageThroughTheThrottle) {
  App* app = New({});
  ManualTimers timers;
  native::setDragTimerSource(timers.Source());
  RunAppWith(app, [&] {
    auto w = open(app, {.EnableFileDrop = true});
    Native n = nativeOf(w);
    pageReady(w, n);
    EventCount events;
    for (auto id : {events::Mac::WindowFileDraggingEntered, events::Mac::WindowFileDraggingPerformed,
                    events::Mac::WindowFileDraggingExited}) {
      events.Listen(w, id);
    }
    const double h = Driver::ReadWindow(n.number, [](toolkit::Window* win) { return win->ContentView()->Frame().Height; });
    // Points of the page: y from the top.
    const auto at = [h](double x, double y) { return toolkit::NSPoint{x, h - y}; };

    EXPECT_EQ(Driver::DragEnter(n.number, {"public.utf8-plain-text"}, {}, at(10, 10)), 0u);
    EXPECT_EQ(Driver::DragUpdate(n.number, at(20, 10)), 0u);
    EXPECT_FALSE(Driver::WaitFor([&] { return events.Of(events::Mac::WindowFileDraggingEntered) != 0; }, kQuiet));

    EXPECT_EQ(Driver::DragEnter(n.number, {toolkit::kFilenamesPboardType}, {"/a"}, at(100, 100)), 1u);
    ASSERT_TRUE(Driver::WaitFor([&] { return ran(n, "window._tolvy.handleDragEnter();") == 1; }));
    // The first point waits for the timer.
    Driver::DragUpdate(n.number, at(100, 100));
    EXPECT_TRUE(dragOvers(n).empty());
    ASSERT_TRUE(timers.FireNext());
    EXPECT_EQ(dragOvers(n), std::vector<std::string>{"window._tolvy.handleDragOver(100,100)"});
    // Small moves are held for the timer, which sends the last one only.
    Driver::DragUpdate(n.number, at(103, 104));
    Driver::DragUpdate(n.number, at(102, 101));
    Driver::DragUpdate(n.number, at(101, 103));
    EXPECT_EQ(dragOvers(n).size(), 1u);
    ASSERT_TRUE(timers.FireNext());
    EXPECT_EQ(dragOvers(n).back(), "window._tolvy.handleDragOver(101,103)");
    // A move of 5 goes at once, and a timer still starts.
    const size_t started = timers.Started();
    Driver::DragUpdate(n.number, at(106, 103));
    EXPECT_EQ(dragOvers(n).back(), "window._tolvy.handleDragOver(106,103)");
    EXPECT_EQ(timers.Started(), started + 1);
    ASSERT_TRUE(timers.FireNext());  // nothing pending: sends nothing
    EXPECT_EQ(dragOvers(n).size(), 3u);
    // Entering from the left.
    Driver::DragUpdate(n.number, at(-3, 40));
    EXPECT_EQ(dragOvers(n).back(), "window._tolvy.handleDragOver(-3,40)");

    // An empty drop raises its event only; a drop of files reaches the page with the page's point.
    Driver::DragEnter(n.number, {toolkit::kFilenamesPboardType}, {}, at(5, 5));
    EXPECT_FALSE(Driver::Drop(n.number, at(5, 5)));
    Driver::DragEnter(n.number, {toolkit::kFilenamesPboardType}, {"/tmp/a b.txt", "/tmp/c"}, at(20, 30));
    EXPECT_TRUE(Driver::Drop(n.number, at(20, 30)));
    ASSERT_TRUE(Driver::WaitFor([&] {
      return ran(n, "window._tolvy.handlePlatformFileDrop([\"/tmp/a b.txt\",\"/tmp/c\"], 20, 30);") == 1;
    }));
    const auto all = scripts(n);
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const std::string& s) { return s.starts_with("window._tolvy.handlePlatformFileDrop("); }),
              1);
    ASSERT_TRUE(Driver::WaitFor([&] { return events.Of(events::Mac::WindowFileDraggingPerformed) == 2; }));
    EXPECT_TRUE(Driver::WaitFor([&] { return events.Of(events::Mac::WindowFileDraggingEntered) == 3; }));

    // A drag leaving runs the leave script.
    Driver::DragEnter(n.number, {toolkit::kFilenamesPboardType}, {"/a"}, at(1, 1));
    Driver::DragExit(n.number);
    ASSERT_TRUE(Driver::WaitFor([&] { return events.Of(events::Mac::WindowFileDraggingExited) == 1; }));
    EXPECT_TRUE(Driver::WaitFor([&] { return ran(n, "window._tolvy.handleDragLeave();") == 1; }));

    // Closing stops a pending timer.
    Driver::DragUpdate(n.number, at(2, 2));
    w->Close();
    ASSERT_TRUE(Driver::WaitFor([&] { return app->Window.GetByID(w->ID()) == nullptr; }));
    EXPECT_FALSE(timers.FireNext());
  });
}

TEST(MacosWindowScenario, EachThreadColumnRunsFromTheMainThreadAndFromAWorker) {
  App* app = New({});
  RunAppWith(app, [&] {
    auto w = open(app, {});
    Native n = nativeOf(w);
    struct Seen {
      std::pair<int, int> size;
      Rect bounds;
      int width, height;
      double zoom;
      bool fullscreen, maximised, minimised;
    };
    const auto exercise = [&](int width) {
      w->SetSize(width, width / 2);  // direct
      w->SetPosition(10, 40);
      w->SetZoom(1.5);
      w->Reload();  // queued
      w->ForceReload();
      return Seen{w->Size(),  w->Bounds(),       w->Width(),       w->Height(),
                  w->GetZoom(), w->IsFullscreen(), w->IsMaximised(), w->IsMinimised()};
    };
    for (const auto& c : std::vector<std::pair<int, bool>>{{500, false}, {600, true}}) {
      const int width = c.first;
      const bool onMain = c.second;
      Seen s = onMain ? Driver::OnMain([&] { return exercise(width); }) : exercise(width);
      EXPECT_EQ(s.size, (std::pair<int, int>{width, width / 2})) << onMain;
      EXPECT_EQ(s.bounds.X, 10);
      EXPECT_EQ(s.bounds.Y, 40);
      EXPECT_EQ(s.bounds.Width, width);
      EXPECT_EQ(s.width, width);
      EXPECT_EQ(s.height, width / 2);
      EXPECT_EQ(s.zoom, 1.5);
      EXPECT_FALSE(s.fullscreen || s.maximised || s.minimised);
    }
    EXPECT_TRUE(Driver::WaitFor([&] {
      return Driver::Reloads(*n.view) == 2 && Driver::ReloadsFromOrigin(*n.view) == 2;
    }));
  });
}

TEST(MacosWindowScenario, PositionsOnTwoScreens) {
  App* app = New({});
  RunAppWith(app, [&] {
    Driver::SetScreens({{.DisplayNumber = 1, .Frame = {0, 0, 1440, 900}, .VisibleFrame = {0, 0, 1440, 875}},
                        {.DisplayNumber = 2,
                         .Frame = {1440, 0, 1920, 1080},
                         .VisibleFrame = {1440, 0, 1920, 1055},
                         .BackingScaleFactor = 2}});
    const auto frameOf = [](const Native& n) {
      return Driver::ReadWindow(n.number, [](toolkit::Window* win) { return win->Frame(); });
    };
    // Top-left positions against the first screen's height survive a round trip.
    auto w = open(app, {.InitialPosition = WindowXY, .X = 100, .Y = 50});
    EXPECT_EQ(w->Position(), (std::pair<int, int>{100, 50}));
    w->SetPosition(300, 37);
    EXPECT_EQ(w->Position(), (std::pair<int, int>{300, 37}));
    EXPECT_EQ(frameOf(nativeOf(w)).Y, 900 - 37 - w->Height());

    // An unknown screen centres on the main screen's visible frame.
    auto unknown = std::make_shared<Screen>();
    unknown->ID = "99";
    auto centred = open(app, {.Width = 400, .Height = 300, .Screen = unknown});
    toolkit::NSRect f = frameOf(nativeOf(centred));
    EXPECT_EQ(f.X, (1440 - f.Width) / 2);
    EXPECT_EQ(f.Y, (875 - f.Height) / 2);

    // Pixels from the top-left of a scale-2 screen's visible frame.
    auto second = std::make_shared<Screen>();
    second->ID = "2";
    auto placed = open(app, {.Width = 400, .Height = 300, .InitialPosition = WindowXY, .X = 200, .Y = 100, .Screen = second});
    f = frameOf(nativeOf(placed));
    EXPECT_EQ(f.X, 1440 + 100);
    EXPECT_EQ(f.Y, 1055 - f.Height - 50);
  });
}

TEST(MacosWindowScenario, ACrashedPageRaisesItsEventAndReloadsOnce) {
  App* app = New({});
  RunAppWith(app, [&] {
    auto w = open(app, {});
    Native n = nativeOf(w);
    EventCount events;
    events.Listen(w, events::Mac::WebViewWebContentProcessDidTerminate);
    Driver::CrashWebContent(n.view);
    ASSERT_TRUE(Driver::WaitFor([&] { return events.Of(events::Mac::WebViewWebContentProcessDidTerminate) == 1; }));
    EXPECT_EQ(Driver::Reloads(*n.view), 1);
  });
}

TEST(MacosWindowScenario, ARegisteredContextMenuOpensInTheWindowAndAChoiceComesBackByID) {
  App* app = New({});
  auto ctx = NewContextMenu("files");
  std::atomic<uint64_t> clicked{0};
  std::string seenData;
  std::mutex mu;
  auto open1 = ctx->Add("Open");
  open1->OnClick([&](const Context& c) {
    std::lock_guard lock(mu);
    seenData = c.ContextMenuData();
    clicked = c.ClickedMenuItem()->id();
  });
  ctx->Add("Delete");
  ctx->Update();
  RunAppWith(app, [&] {
    auto w = open(app, {});
    Native n = nativeOf(w);
    std::atomic<bool> returned{false};
    base::Go([&] {
      w->OpenContextMenu(ContextMenuData{"files", 12, 34, "row-7"});
      returned = true;
    });
    ASSERT_TRUE(Driver::WaitForOpenMenu());
    auto menus = Driver::OpenMenus();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].windowNumber, n.number);
    EXPECT_EQ(menus[0].location.X, 12);
    EXPECT_EQ(menus[0].location.Y, 34);
    EXPECT_FALSE(returned) << "the opening waits while the menu shows";
    EXPECT_TRUE(Driver::ChooseFromOpenMenu({"Open"}));
    ASSERT_TRUE(Driver::WaitFor([&] { return clicked == open1->id() && returned; }));
    std::lock_guard lock(mu);
    EXPECT_EQ(seenData, "row-7");
  });
}

TEST(MacosWindowScenario, EditingCommandsWithoutATargetReachTheKeyWindowsWebView) {
  App* app = New({});
  auto menu = app->NewMenu();
  menu->AddRole(Role::EditMenu);
  app->Menu.Set(menu);
  RunAppWith(app, [&] {
    auto w = open(app, {});
    Native n = nativeOf(w);
    w->Focus();
    ASSERT_TRUE(Driver::WaitFor(
        [&] { return Driver::ReadWindow(n.number, [](toolkit::Window* win) { return win->IsKeyWindow(); }); }));
    const auto commands = [&] { return Driver::EditingCommands(*n.view); };
    EXPECT_TRUE(Driver::ChooseMenuItem({"Edit", "Copy"}));
    EXPECT_TRUE(Driver::PressKey(U"v", toolkit::kModifierCommand | toolkit::kModifierOption | toolkit::kModifierShift));
    EXPECT_EQ(commands(), (std::vector<std::string>{"copy:", "pasteAsPlainText:"}));

    // Closed, the window's web view takes nothing more.
    w->Close();
    ASSERT_TRUE(Driver::WaitFor([&] {
      return Driver::ReadWindow(n.number, [](toolkit::Window* win) { return win == nullptr || win->IsClosed(); });
    }));
    Driver::ChooseMenuItem({"Edit", "Copy"});
    EXPECT_EQ(commands().size(), 2u);
  });
}

// Reads of the native window of n on the main thread.
bool nativeVisible(const Native& n) {
  return Driver::ReadWindow(n.number, [](toolkit::Window* win) { return win != nullptr && win->IsVisible(); });
}
std::pair<double, double> nativeMinMaxWidth(const Native& n) {
  return Driver::ReadWindow(n.number, [](toolkit::Window* win) {
    return std::pair<double, double>{win->MinSize().Width, win->MaxSize().Width};
  });
}

// The user leaving full screen (Escape) or maximised (the zoom button) gets the window its limits back, as
// the application's own calls do.
TEST(MacosWindowScenario, LeavingFullScreenOrMaximisedAnyWayPutsTheLimitsBack) {
  App* app = New({});
  RunAppWith(app, [&] {
    auto w = open(app, {.Width = 600, .Height = 500, .MinWidth = 400, .MaxWidth = 1000});
    Native n = nativeOf(w);
    Driver::FinishNavigation(n.view);
    ASSERT_TRUE(Driver::WaitFor([&] { return nativeVisible(n); }));
    Driver::MakeKeyWindow(n.number);
    const auto limits = nativeMinMaxWidth(n);
    ASSERT_GT(limits.first, 0);

    const auto full = [&] { return Driver::ReadWindow(n.number, [](toolkit::Window* win) { return win->IsFullScreen(); }); };
    w->Fullscreen();
    ASSERT_TRUE(Driver::WaitFor(full));
    EXPECT_EQ(nativeMinMaxWidth(n).first, 0);
    Driver::PressKey(n.number, {.KeyCode = toolkit::kKeyCodeEscape, .Characters = "\x1b"});
    ASSERT_TRUE(Driver::WaitFor([&] { return !full(); }));
    EXPECT_TRUE(Driver::WaitFor([&] { return nativeMinMaxWidth(n) == limits; }));

    w->Maximise();
    EXPECT_TRUE(w->IsMaximised());
    EXPECT_EQ(nativeMinMaxWidth(n).first, 0);
    EXPECT_TRUE(Driver::ClickWindowButton(n.number, toolkit::WindowButton::Zoom));
    EXPECT_FALSE(w->IsMaximised());
    EXPECT_TRUE(Driver::WaitFor([&] { return nativeMinMaxWidth(n) == limits; }));
    // A limit set after leaving acts at once again.
    w->SetMinSize(450, 0);
    EXPECT_GT(nativeMinMaxWidth(n).first, limits.first);
  });
}

// Whether the limits are lifted is the window's state, whoever brought it there: a maximum set while
// maximised by the user, or while still maximised under a full screen left, leaves the window as it is;
// once restored the window is back at its frame, brought within a maximum set meanwhile.
TEST(MacosWindowScenario, LimitsSetWhileMaximisedAnyWayWaitForTheWindowToLeave) {
  struct Case {
    const char* name;
    std::function<void(WebviewWindow&, const Native&)> maximise;
    int maxWidth;
    // The width the window comes back at; 0 for the one it had.
    int widthAfter;
  };
  const auto zoomButton = [](WebviewWindow&, const Native& n) {
    EXPECT_TRUE(Driver::ClickWindowButton(n.number, toolkit::WindowButton::Zoom));
  };
  const auto underFullScreen = [](WebviewWindow& w, const Native& n) {
    const auto full = [&] { return Driver::ReadWindow(n.number, [](toolkit::Window* win) { return win->IsFullScreen(); }); };
    w.Maximise();
    w.Fullscreen();
    ASSERT_TRUE(Driver::WaitFor(full));
    w.UnFullscreen();
    ASSERT_TRUE(Driver::WaitFor([&] { return !full(); }));
    EXPECT_TRUE(w.IsMaximised());
  };
  const std::vector<Case> cases = {
      {"the user maximised", zoomButton, 900, 0},
      {"still maximised after full screen", underFullScreen, 900, 0},
      {"a maximum below the frame returned to", [](WebviewWindow& w, const Native&) { w.Maximise(); }, 500, 500},
  };
  App* app = New({});
  RunAppWith(app, [&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      auto w = open(app, {.Width = 599, .Height = 527, .MaxWidth = 1000});
      Native n = nativeOf(w);
      Driver::FinishNavigation(n.view);
      ASSERT_TRUE(Driver::WaitFor([&] { return nativeVisible(n); }));
      const std::pair<int, int> before = w->Size();
      const std::pair<int, int> after{c.widthAfter != 0 ? c.widthAfter : before.first, before.second};
      c.maximise(*w, n);
      ASSERT_TRUE(w->IsMaximised());
      const std::pair<int, int> maximised = w->Size();
      w->SetMaxSize(c.maxWidth, 0);
      EXPECT_EQ(w->Size(), maximised);
      EXPECT_EQ(nativeMinMaxWidth(n).second, toolkit::kNoSizeLimit);
      w->UnMaximise();
      EXPECT_FALSE(w->IsMaximised());
      EXPECT_TRUE(Driver::WaitFor([&] { return w->Size() == after; })) << w->Size().first << "x" << w->Size().second;
      EXPECT_EQ(nativeMinMaxWidth(n).second, c.maxWidth);
      w->Close();
    }
  });
}

// A new size keeps the frame's bottom-left corner, but never puts the title bar above the screen's work
// area (the headless screen's menu bar takes its top 25 points).
TEST(MacosWindowScenario, ASizeOrPositionKeepsTheTitleBarOnTheScreen) {
  App* app = New({});
  RunAppWith(app, [&] {
    auto w = open(app, {});
    w->SetSize(800, 500);
    w->SetPosition(100, 300);
    w->SetSize(300, 200);
    EXPECT_EQ(w->Position(), (std::pair<int, int>{100, 600}));
    w->SetSize(1200, 900);
    EXPECT_EQ(w->Position(), (std::pair<int, int>{100, 25}));
    EXPECT_EQ(w->Size(), (std::pair<int, int>{1200, 900}));
    w->SetPosition(40, -100);
    EXPECT_EQ(w->Position(), (std::pair<int, int>{40, 25}));
    // A window without a title bar goes where it is put.
    auto frameless = open(app, {.Width = 400, .Height = 300, .Frameless = true});
    frameless->SetPosition(40, -100);
    EXPECT_EQ(frameless->Position(), (std::pair<int, int>{40, -100}));
  });
}

// Two requests in a row end in the state the second asks for.
TEST(MacosWindowScenario, OfTwoStateRequestsInARowTheSecondWins) {
  App* app = New({});
  RunAppWith(app, [&] {
    auto w = open(app, {});
    Native n = nativeOf(w);
    Driver::FinishNavigation(n.view);
    ASSERT_TRUE(Driver::WaitFor([&] { return nativeVisible(n); }));
    const auto full = [&] { return Driver::ReadWindow(n.number, [](toolkit::Window* win) { return win->IsFullScreen(); }); };
    // The display may pass through the first state on its way; once the reports have come, the window is in
    // the second and stays there.
    const auto settled = [&] {
      std::this_thread::sleep_for(kQuiet);
      return full();
    };
    w->Fullscreen();
    w->UnFullscreen();
    EXPECT_FALSE(settled());
    EXPECT_FALSE(settled());
    w->Fullscreen();
    ASSERT_TRUE(Driver::WaitFor(full));
    w->UnFullscreen();
    w->Fullscreen();
    EXPECT_TRUE(settled());
    EXPECT_TRUE(settled());
    w->Maximise();
    w->UnMaximise();
    EXPECT_FALSE(w->IsMaximised());
    w->Minimise();
    w->UnMinimise();
    EXPECT_FALSE(w->IsMinimised());
    EXPECT_TRUE(nativeVisible(n));
  });
}

// A window the application hid stays hidden through later navigations (a reload of a tray window's page).
TEST(MacosWindowScenario, AWindowTheApplicationHidStaysHiddenWhenItsPageNavigates) {
  App* app = New({});
  RunAppWith(app, [&] {
    auto w = open(app, {});
    Native n = nativeOf(w);
    Driver::FinishNavigation(n.view);
    ASSERT_TRUE(Driver::WaitFor([&] { return nativeVisible(n); }));
    w->Hide();
    EXPECT_FALSE(nativeVisible(n));
    w->Reload();
    Driver::FinishNavigation(n.view);
    EXPECT_FALSE(Driver::WaitFor([&] { return nativeVisible(n); }, kQuiet));
    EXPECT_TRUE(w->hidden());
    // Shown again by the application, it shows on its next navigation too.
    w->Show();
    Driver::FinishNavigation(n.view);
    EXPECT_TRUE(Driver::WaitFor([&] { return nativeVisible(n); }));
    EXPECT_FALSE(w->hidden());
  });
}

// Hidden before its first page came, a window made always on top and without a shadow is so once shown.
TEST(MacosWindowScenario, AWindowHiddenBeforeItsPageKeepsItsLevelAndShadow) {
  App* app = New({});
  RunAppWith(app, [&] {
    auto w = open(app, {.AlwaysOnTop = true, .Mac = {.DisableShadow = true}});
    Native n = nativeOf(w);
    w->Hide();
    Driver::FinishNavigation(n.view);
    EXPECT_FALSE(Driver::WaitFor([&] { return nativeVisible(n); }, kQuiet));
    w->Show();
    ASSERT_TRUE(Driver::WaitFor([&] { return nativeVisible(n); }));
    const auto shown = Driver::ReadWindow(n.number, [](toolkit::Window* win) {
      return std::pair<bool, int64_t>{win->HasShadow(), win->Level()};
    });
    EXPECT_EQ(shown, (std::pair<bool, int64_t>{false, 3}));
  });
}

// The menu bar's window items reach the key window: Close through the closing protocol (a hook may refuse
// it), Minimize, Zoom and Toggle Full Screen by their items or their keys.
TEST(MacosWindowScenario, TheWindowItemsOfTheMenuBarActOnTheKeyWindow) {
  App* app = New({});
  auto menu = app->NewMenu();
  menu->AddRole(Role::FileMenu);
  menu->AddRole(Role::ViewMenu);
  menu->AddRole(Role::WindowMenu);
  app->Menu.Set(menu);
  RunAppWith(app, [&] {
    auto w = open(app, {});
    Native n = nativeOf(w);
    Driver::FinishNavigation(n.view);
    ASSERT_TRUE(Driver::WaitFor([&] { return nativeVisible(n); }));
    Driver::MakeKeyWindow(n.number);
    EventCount events;
    events.Listen(w, events::Mac::WindowShouldClose);
    std::atomic<bool> refuse{true};
    std::atomic<int> closing{0};
    w->RegisterHook(events::Common::WindowClosing, [&](const std::shared_ptr<WindowEvent>& e) {
      ++closing;
      if (refuse) e->Cancel();
    });

    EXPECT_TRUE(Driver::ChooseMenuItem({"Window", "Minimize"}));
    EXPECT_TRUE(w->IsMinimised());
    EXPECT_FALSE(nativeVisible(n));
    w->UnMinimise();
    ASSERT_TRUE(Driver::WaitFor([&] { return nativeVisible(n); }));
    EXPECT_TRUE(Driver::ChooseMenuItem({"Window", "Zoom"}));
    EXPECT_TRUE(w->IsMaximised());
    EXPECT_TRUE(Driver::ChooseMenuItem({"Window", "Zoom"}));
    EXPECT_FALSE(w->IsMaximised());
    EXPECT_TRUE(Driver::PressKey(U"f", toolkit::kModifierCommand | toolkit::kModifierControl));
    EXPECT_TRUE(Driver::WaitFor([&] { return w->IsFullscreen(); }));
    w->UnFullscreen();
    ASSERT_TRUE(Driver::WaitFor([&] { return !w->IsFullscreen(); }));

    EXPECT_TRUE(Driver::ChooseMenuItem({"File", "Close"}));
    ASSERT_TRUE(Driver::WaitFor([&] { return closing == 1; }));
    // The application event is delivered on its own task, after the hook has answered.
    EXPECT_TRUE(Driver::WaitFor([&] { return events.Of(events::Mac::WindowShouldClose) == 1; }));
    EXPECT_EQ(app->Window.GetByID(w->ID()), w);
    EXPECT_TRUE(nativeVisible(n));
    refuse = false;
    EXPECT_TRUE(Driver::PressKey(U"w", toolkit::kModifierCommand));
    ASSERT_TRUE(Driver::WaitFor([&] { return app->Window.GetByID(w->ID()) == nullptr; }));
    EXPECT_EQ(closing, 2);
  });
}

// A minimised window is not a visible one: the Dock click reports none and shows it, and hiding the
// application hides the windows on screen.
TEST(MacosWindowScenario, AMinimisedWindowIsNotVisibleAndHidingTheApplicationHidesItsWindows) {
  App* app = New({});
  auto reopens = std::make_shared<std::pair<std::mutex, std::vector<base::JSON>>>();
  app->Event.OnApplicationEvent(events::Mac::ApplicationShouldHandleReopen,
                                [reopens](const std::shared_ptr<const ApplicationEvent>& e) {
                                  std::lock_guard lock(reopens->first);
                                  reopens->second.push_back(e->Context().Data());
                                });
  const auto reopened = [reopens] {
    std::lock_guard lock(reopens->first);
    return reopens->second;
  };
  RunAppWith(app, [&] {
    auto w = open(app, {});
    Native n = nativeOf(w);
    Driver::FinishNavigation(n.view);
    ASSERT_TRUE(Driver::WaitFor([&] { return nativeVisible(n); }));
    w->Minimise();
    EXPECT_FALSE(w->IsVisible());
    EXPECT_FALSE(Driver::AppState().hasVisibleWindows);
    EXPECT_TRUE(Driver::ClickDockIcon());
    ASSERT_TRUE(Driver::WaitFor([&] { return reopened().size() == 1; }));
    EXPECT_EQ(reopened()[0], (base::JSON{{"hasVisibleWindows", false}}));
    ASSERT_TRUE(Driver::WaitFor([&] { return w->IsVisible(); }));
    EXPECT_FALSE(w->IsMinimised());

    app->Hide();
    EXPECT_TRUE(Driver::WaitFor([&] { return !w->IsVisible(); }));
    EXPECT_FALSE(Driver::AppState().hasVisibleWindows);
    app->Show();
    EXPECT_TRUE(Driver::WaitFor([&] { return w->IsVisible(); }));
  });
}

// A dialog shown as a sheet is attached to its window: the window raises its sheet events, and while an
// open panel is up as a sheet no window of ours is current.
TEST(MacosWindowScenario, SheetsAttachToTheirWindowAndTakeTheKeyboard) {
  App* app = New({});
  RunAppWith(app, [&] {
    auto w = open(app, {});
    Native n = nativeOf(w);
    Driver::FinishNavigation(n.view);
    ASSERT_TRUE(Driver::WaitFor([&] { return nativeVisible(n); }));
    Driver::MakeKeyWindow(n.number);
    EventCount events;
    for (auto id : {events::Mac::WindowWillBeginSheet, events::Mac::WindowDidBeginSheet, events::Mac::WindowDidEndSheet}) {
      events.Listen(w, id);
    }
    platformApp* impl = app->platform();
    ASSERT_EQ(impl->getCurrentWindowID(), w->ID());

    auto dialog = app->Dialog.Warning()->AttachToWindow(w);
    dialog->AddButton("OK");
    dialog->Show();
    ASSERT_TRUE(Driver::WaitForAlert());
    EXPECT_EQ(impl->getCurrentWindowID(), 0u);
    EXPECT_TRUE(Driver::PressAlertButton(0));
    for (auto id : {events::Mac::WindowWillBeginSheet, events::Mac::WindowDidBeginSheet, events::Mac::WindowDidEndSheet}) {
      EXPECT_TRUE(Driver::WaitFor([&] { return events.Of(id) == 1; })) << static_cast<unsigned>(id);
    }
    EXPECT_EQ(impl->getCurrentWindowID(), w->ID());

    auto prompt = std::async(std::launch::async, [&] { return app->Dialog.OpenFile()->AttachToWindow(w)->PromptForSingleSelection(); });
    ASSERT_TRUE(Driver::WaitForPanel());
    EXPECT_EQ(Driver::Panels().at(0).sheetParent, n.number);
    EXPECT_EQ(impl->getCurrentWindowID(), 0u);
    EXPECT_TRUE(Driver::CancelPanel());
    prompt.wait();
    EXPECT_EQ(impl->getCurrentWindowID(), w->ID());
    EXPECT_TRUE(Driver::WaitFor([&] { return events.Of(events::Mac::WindowDidEndSheet) == 2; }));
  });
}

// A drag the window refuses (text, where only files are taken) does not drop.
TEST(MacosWindowScenario, ARefusedDragDoesNotDrop) {
  App* app = New({});
  RunAppWith(app, [&] {
    auto w = open(app, {});
    Native n = nativeOf(w);
    EventCount events;
    for (auto id : {events::Mac::WindowFileDraggingPerformed, events::Mac::WindowFileDraggingExited}) events.Listen(w, id);
    EXPECT_EQ(Driver::DragEnter(n.number, {"public.utf8-plain-text"}, {}, {10, 10}), 0u);
    EXPECT_FALSE(Driver::Drop(n.number, {10, 10}));
    ASSERT_TRUE(Driver::WaitFor([&] { return events.Of(events::Mac::WindowFileDraggingExited) == 1; }));
    EXPECT_FALSE(Driver::WaitFor([&] { return events.Of(events::Mac::WindowFileDraggingPerformed) != 0; }, kQuiet));
  });
}

}  // namespace
}  // namespace tolvy::application

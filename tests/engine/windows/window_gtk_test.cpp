// The toolkit's windows on a real display (Xvfb with a window manager): what the model asks reaches the
// GtkWindow, and the delegate hears of it only once the display has reported it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/windows/picture.hpp"
#include "tests/engine/windows/private_display.hpp"
#include "tolvy/toolkit/application.hpp"
#include "tolvy/toolkit/face.hpp"
#include "tolvy/toolkit/screen.hpp"
#include "tolvy/toolkit/gtk/screen.hpp"
#include "tolvy/toolkit/view.hpp"
#include "tolvy/toolkit/webview.hpp"
#include "tolvy/toolkit/window.hpp"
#include "tolvy/toolkit/gtk/window.hpp"

namespace {

using namespace tolvy::toolkit;
using tolvy::tests::PumpUntil;

class recorder : public WindowDelegate {
 public:
  std::vector<std::string> names;
  bool allowClose = true;
  int closeAsked = 0;
  int closed = 0;

  void WindowNotification(Window&, std::string_view name) override { names.emplace_back(name); }
  bool WindowShouldClose(Window&) override {
    ++closeAsked;
    return allowClose;
  }
  void WindowWillClose(Window&) override { ++closed; }
  int Count(const std::string& name) const { return static_cast<int>(std::count(names.begin(), names.end(), name)); }
};

GdkWindow* gdkOf(const Window& w) {
  GtkWindow* native = NativeWindow(w);
  return native != nullptr ? gtk_widget_get_window(GTK_WIDGET(native)) : nullptr;
}

// The content's rectangle as the X server has it, in root coordinates.
GdkRectangle onServer(const Window& w) {
  GdkWindow* g = gdkOf(w);
  GdkRectangle r{0, 0, 0, 0};
  if (g == nullptr) return r;
  gdk_window_get_origin(g, &r.x, &r.y);
  r.width = gdk_window_get_width(g);
  r.height = gdk_window_get_height(g);
  return r;
}

bool stateHas(const Window& w, GdkWindowState bit) {
  GdkWindow* g = gdkOf(w);
  return g != nullptr && (gdk_window_get_state(g) & bit) != 0;
}

class GtkWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tolvy::tests::StartPrivateDisplay(true); }

  void SetUp() override {
    ASSERT_EQ(CurrentFace(), Face::Gtk);
    delegate_ = std::make_shared<recorder>();
    window_ = Window::Make({100, 200, 400, 300});
    window_->SetDelegate(delegate_);
    window_->SetTitle("Engine window");
    window_->MakeKeyAndOrderFront();
    ASSERT_TRUE(PumpUntil([this] { return gdkOf(*window_) != nullptr && gdk_window_is_viewable(gdkOf(*window_)); }));
    // The window manager may settle the first placement in several steps.
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    delegate_->names.clear();
  }

  void TearDown() override {
    if (window_ && !window_->IsClosed()) window_->Close();
  }

  std::shared_ptr<recorder> delegate_;
  std::shared_ptr<Window> window_;
};

TEST_F(GtkWindowTest, ShowsTheModelOnTheDisplay) {
  GtkWindow* native = NativeWindow(*window_);
  ASSERT_NE(native, nullptr);
  EXPECT_STREQ(gtk_window_get_title(native), "Engine window");
  const GdkRectangle want = ToDisplay(window_->ContentRectForFrameRect(window_->Frame()));
  const GdkRectangle got = onServer(*window_);
  EXPECT_EQ(got.width, want.width);
  EXPECT_EQ(got.height, want.height);
  EXPECT_EQ(got.width, 400);
  EXPECT_EQ(got.height, 300 - static_cast<int>(kTitleBarHeight));
  EXPECT_TRUE(PumpUntil([&] { return window_->IsKeyWindow(); }));
  window_->SetTitle("Renamed");
  EXPECT_STREQ(gtk_window_get_title(native), "Renamed");
  window_->OrderOut();
  EXPECT_TRUE(PumpUntil([&] { return !gdk_window_is_visible(gdkOf(*window_)); }));
}

TEST_F(GtkWindowTest, AFrameIsToldOnlyOnceTheDisplayHasIt) {
  struct step {
    const char* what;
    NSRect frame;
    int moves;
    int resizes;
  };
  const NSRect start = window_->Frame();
  const step steps[] = {
      {"resize", {start.X, start.Y, 500, 350}, 0, 1},
      {"move", {start.X + 40, start.Y + 30, 500, 350}, 1, 0},
      {"both", {start.X + 10, start.Y + 10, 420, 330}, 1, 1},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    delegate_->names.clear();
    window_->SetFrame(s.frame);
    EXPECT_TRUE(delegate_->names.empty()) << "told before the display reported";
    ASSERT_TRUE(PumpUntil([&] {
      const GdkRectangle got = onServer(*window_);
      const GdkRectangle want = ToDisplay(window_->ContentRectForFrameRect(s.frame));
      return got.x == want.x && got.y == want.y && got.width == want.width && got.height == want.height;
    }));
    ASSERT_TRUE(PumpUntil([&] {
      return delegate_->Count("windowDidMove:") >= s.moves && delegate_->Count("windowDidResize:") >= s.resizes;
    }));
    if (s.moves == 0) {
      EXPECT_EQ(delegate_->Count("windowDidMove:"), 0);
    }
    if (s.resizes == 0) {
      EXPECT_EQ(delegate_->Count("windowDidResize:"), 0);
    }
    EXPECT_EQ(window_->Frame().Width, s.frame.Width);
    EXPECT_EQ(window_->Frame().Height, s.frame.Height);
  }
}

// The product's window holds a web view one point larger than its content, as on the system, where the
// content clips it. The display must not take the view's size for the window's: the window stays as asked.
TEST_F(GtkWindowTest, AWindowLeftAloneKeepsItsSizeWithAViewLargerThanItsContent) {
  auto content = std::make_shared<View>(NSRect{0, 0, 399, 299});
  content->SetAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  auto page = MakeWebView({0, 0, 400, 300}, {});
  page->SetAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  content->AddSubview(page);
  auto window = Window::Make({150, 150, 399, 299});
  auto watcher = std::make_shared<recorder>();
  window->SetDelegate(watcher);
  window->SetContentView(content);
  const NSRect asked = window->Frame();
  window->MakeKeyAndOrderFront();
  ASSERT_TRUE(PumpUntil([&] { return gdkOf(*window) != nullptr && gdk_window_is_viewable(gdkOf(*window)); }));
  // Longer than the time the backend gives the display to settle a frame, several times over.
  PumpUntil([] { return false; }, std::chrono::milliseconds(1500));
  EXPECT_EQ(window->Frame().Width, asked.Width);
  EXPECT_EQ(window->Frame().Height, asked.Height);
  EXPECT_EQ(onServer(*window).width, 399);
  EXPECT_LE(watcher->Count("windowDidResize:"), 1) << "the window kept changing size";
  window->Close();
}

class loadWatcher : public NavigationDelegate {
 public:
  bool finished = false;
  void DidFinishNavigation(WebView&) override { finished = true; }
};

// A window shows its background until its page first draws (the window's colour, else the theme's when
// the colour is clear, never black), and the page's first picture covers the whole content, top row
// included, as the product's window holds it: a view one point larger than the content.
TEST_F(GtkWindowTest, TheBackgroundShowsUntilThePageDrawsAndThePageThenFillsTheContent) {
  constexpr uint32_t kPage = 0x00c040;
  const std::string body = "<body style='margin:0;background:#00c040'></body>";
  // A page that keeps its first picture back for a while.
  const std::string slow =
      "<html><head><script>const t = Date.now(); while (Date.now() - t < 1500) {}</script></head>" + body + "</html>";
  struct Case {
    const char* name;
    Color colour;
    // The page loads before the window shows: its first picture was drawn offscreen.
    bool loadedFirst;
  };
  for (const Case& c : {Case{"its colour", {0.2, 0.4, 0.6, 1}, false}, Case{"clear", {0, 0, 0, 0}, false},
                        Case{"page loaded first", {0.2, 0.4, 0.6, 1}, true}}) {
    SCOPED_TRACE(c.name);
    auto window = Window::Make({150, 150, 399, 299});
    const std::shared_ptr<View>& content = window->ContentView();
    auto page = MakeWebView({0, 0, content->Frame().Width + 1, content->Frame().Height + 1}, {});
    page->SetAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
    content->AddSubview(page);
    auto loads = std::make_shared<loadWatcher>();
    page->SetNavigationDelegate(loads);
    page->LoadHTMLString(c.loadedFirst ? "<html>" + body + "</html>" : slow, "http://localhost/");
    if (c.loadedFirst) {
      ASSERT_TRUE(PumpUntil([&] { return loads->finished; }, std::chrono::seconds(30)));
    }
    window->SetBackgroundColor(c.colour);
    // Pictures count from the window's first drawing on (X shows a window mapped but not yet drawn black),
    // once nothing covers it: the window manager may map a window under the focused one (the fixture's
    // window overlaps this one) and raise it only when it takes the focus, and the X server reads a
    // covered part of a window as black.
    struct shown {
      bool drawn = false;
      bool uncovered = false;
    };
    auto* seen = new shown;
    GtkWidget* native = GTK_WIDGET(NativeWindow(*window));
    gtk_widget_add_events(native, GDK_VISIBILITY_NOTIFY_MASK);
    g_signal_connect_data(native, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer data) -> gboolean {
      static_cast<shown*>(data)->drawn = true;
      return FALSE;
    }), seen, [](gpointer data, GClosure*) { delete static_cast<shown*>(data); }, G_CONNECT_AFTER);
    g_signal_connect(native, "visibility-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEventVisibility* e, gpointer data) -> gboolean {
      static_cast<shown*>(data)->uncovered = e->state == GDK_VISIBILITY_UNOBSCURED;
      return FALSE;
    }), seen);
    window->MakeKeyAndOrderFront();
    ASSERT_TRUE(PumpUntil([&] {
      return seen->drawn && seen->uncovered && gdkOf(*window) != nullptr && gdk_window_is_viewable(gdkOf(*window));
    }));

    // Every picture until the page's colour first appears, and that one.
    std::vector<std::vector<uint32_t>> before;
    std::vector<uint32_t> first;
    ASSERT_TRUE(PumpUntil([&] {
      // A picture of the window while something covers it tells nothing of what the window shows.
      if (!seen->uncovered) return false;
      tolvy::tests::Picture now(gdkOf(*window));
      if (!now.Taken()) return false;
      std::vector<uint32_t> colours = now.Colours();
      if (std::find(colours.begin(), colours.end(), kPage) == colours.end()) {
        before.push_back(std::move(colours));
        return false;
      }
      first = std::move(colours);
      return true;
    }, std::chrono::seconds(30)));
    EXPECT_EQ(first, std::vector<uint32_t>{kPage}) << "the page's first picture leaves part of the content";
    if (c.loadedFirst) {
      window->Close();
      continue;
    }
    ASSERT_FALSE(before.empty()) << "the page drew before the window showed";
    // The window's first picture is its background alone; black shows in none until the page's.
    ASSERT_EQ(before.front().size(), 1u) << ::testing::PrintToString(before.front());
    if (c.colour.Alpha > 0) {
      EXPECT_EQ(before.front()[0], 0x336699u);
    }
    const auto black = std::find_if(before.begin(), before.end(), [](const std::vector<uint32_t>& colours) {
      return std::find(colours.begin(), colours.end(), 0x000000u) != colours.end();
    });
    EXPECT_TRUE(black == before.end()) << "picture " << (black - before.begin()) << " of " << before.size()
                                       << " shows black";
    window->Close();
  }
}

TEST_F(GtkWindowTest, AUserResizeStaysWithinTheLimits) {
  window_->SetMinSize({300, 200});
  window_->SetMaxSize({600, 450});
  // Another client (the user through the window manager) asks for a size beyond the limits.
  tolvy::tests::RequestSize(gdkOf(*window_), 1000, 900);
  ASSERT_TRUE(PumpUntil([&] { return delegate_->Count("windowDidResize:") > 0; }));
  PumpUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_LE(window_->Frame().Width, 600);
  EXPECT_LE(window_->Frame().Height, 450);
  EXPECT_LE(onServer(*window_).width, 600);
  EXPECT_LE(onServer(*window_).height, 450 - static_cast<int>(kTitleBarHeight));
}

TEST_F(GtkWindowTest, MinimiseAndRestoreComeBackFromTheDisplay) {
  window_->Miniaturize();
  EXPECT_FALSE(window_->IsMiniaturized()) << "miniaturised before the window manager did it";
  ASSERT_TRUE(PumpUntil([&] { return window_->IsMiniaturized(); }));
  EXPECT_TRUE(stateHas(*window_, GDK_WINDOW_STATE_ICONIFIED));
  ASSERT_FALSE(delegate_->names.empty());
  EXPECT_EQ(delegate_->names.front(), "windowWillMiniaturize:");
  EXPECT_EQ(delegate_->names.back(), "windowDidMiniaturize:");
  EXPECT_EQ(delegate_->Count("windowDidResignKey:"), 1);
  EXPECT_FALSE(window_->IsVisible());
  delegate_->names.clear();
  window_->Deminiaturize();
  ASSERT_TRUE(PumpUntil([&] { return !window_->IsMiniaturized(); }));
  EXPECT_FALSE(stateHas(*window_, GDK_WINDOW_STATE_ICONIFIED));
  EXPECT_EQ(delegate_->Count("windowWillDeminiaturize:"), 1);
  EXPECT_EQ(delegate_->Count("windowDidDeminiaturize:"), 1);
  EXPECT_TRUE(window_->IsVisible());
}

// Ordered out while minimised, the window leaves the display's task list (withdrawn), not only the model.
TEST_F(GtkWindowTest, AMinimisedWindowOrderedOutIsWithdrawn) {
  window_->Miniaturize();
  ASSERT_TRUE(PumpUntil([&] { return window_->IsMiniaturized() && stateHas(*window_, GDK_WINDOW_STATE_ICONIFIED); }));
  window_->OrderOut();
  EXPECT_FALSE(window_->IsMiniaturized());
  EXPECT_FALSE(window_->IsVisible());
  EXPECT_TRUE(PumpUntil([&] { return stateHas(*window_, GDK_WINDOW_STATE_WITHDRAWN); }));
  PumpUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_FALSE(window_->IsVisible());
  window_->MakeKeyAndOrderFront();
  EXPECT_TRUE(PumpUntil([&] {
    return gdk_window_is_viewable(gdkOf(*window_)) && !stateHas(*window_, GDK_WINDOW_STATE_ICONIFIED);
  }));
  EXPECT_TRUE(window_->IsVisible());
}

TEST_F(GtkWindowTest, ZoomFillsTheScreenAndUnzoomGivesTheFrameBack) {
  const NSRect before = window_->Frame();
  window_->Zoom();
  ASSERT_TRUE(PumpUntil([&] { return window_->IsZoomed() && window_->Frame().Width > before.Width; }));
  EXPECT_TRUE(stateHas(*window_, GDK_WINDOW_STATE_MAXIMIZED));
  EXPECT_GE(delegate_->Count("windowDidResize:"), 1);
  const NSRect screen = Screen::Screens().front()->VisibleFrame();
  EXPECT_EQ(window_->Frame().Width, screen.Width);
  window_->Zoom();
  ASSERT_TRUE(PumpUntil([&] { return !window_->IsZoomed() && window_->Frame().Width == before.Width; }));
  EXPECT_FALSE(stateHas(*window_, GDK_WINDOW_STATE_MAXIMIZED));
  EXPECT_EQ(window_->Frame().Height, before.Height);
}

TEST_F(GtkWindowTest, FullScreenAndBackComeBackFromTheDisplay) {
  window_->ToggleFullScreen();
  ASSERT_TRUE(PumpUntil([&] { return window_->IsFullScreen(); }));
  EXPECT_TRUE(stateHas(*window_, GDK_WINDOW_STATE_FULLSCREEN));
  EXPECT_EQ(delegate_->Count("windowWillEnterFullScreen:"), 1);
  EXPECT_EQ(delegate_->Count("windowDidEnterFullScreen:"), 1);
  EXPECT_TRUE(PumpUntil([&] { return onServer(*window_).width == 1280 && onServer(*window_).height == 800; }));
  // Escape in full screen leaves it, as the system's windows do.
  window_->SendKeyEvent({.KeyCode = kKeyCodeEscape});
  ASSERT_TRUE(PumpUntil([&] { return !window_->IsFullScreen(); }));
  EXPECT_FALSE(stateHas(*window_, GDK_WINDOW_STATE_FULLSCREEN));
  EXPECT_EQ(delegate_->Count("windowDidExitFullScreen:"), 1);
}

TEST_F(GtkWindowTest, TheCloseButtonAsksTheDelegate) {
  auto clickClose = [this] { tolvy::tests::ClickCloseButton(gdkOf(*window_)); };
  delegate_->allowClose = false;
  clickClose();
  ASSERT_TRUE(PumpUntil([&] { return delegate_->closeAsked == 1; }));
  PumpUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_FALSE(window_->IsClosed());
  EXPECT_TRUE(gdk_window_is_viewable(gdkOf(*window_)));

  delegate_->allowClose = true;
  clickClose();
  ASSERT_TRUE(PumpUntil([&] { return window_->IsClosed(); }));
  EXPECT_EQ(delegate_->closeAsked, 2);
  EXPECT_EQ(delegate_->closed, 1);
  EXPECT_EQ(NativeWindow(*window_), nullptr);
}

TEST_F(GtkWindowTest, KeyStatusFollowsTheFocus) {
  auto other = Window::Make({700, 200, 300, 200});
  auto otherDelegate = std::make_shared<recorder>();
  other->SetDelegate(otherDelegate);
  other->MakeKeyAndOrderFront();
  ASSERT_TRUE(PumpUntil([&] { return gdkOf(*other) != nullptr && gtk_window_is_active(NativeWindow(*other)); }));
  EXPECT_TRUE(other->IsKeyWindow());
  // The user clicks the first window: the window manager focuses it and the model follows.
  gtk_window_present_with_time(NativeWindow(*window_), GDK_CURRENT_TIME);
  ASSERT_TRUE(PumpUntil([&] { return window_->IsKeyWindow(); }));
  EXPECT_GE(otherDelegate->Count("windowDidResignKey:"), 1);
  EXPECT_GE(delegate_->Count("windowDidBecomeKey:"), 1);
  other->Close();
}

class countingApp : public ApplicationDelegate {
 public:
  int screenChanges = 0;
  void DidChangeScreenParameters() override { ++screenChanges; }
};

class GtkScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tolvy::tests::StartPrivateDisplay(false); }
};

TEST_F(GtkScreenTest, AChangeOfTheMonitorsIsANewScreenLayout) {
  ASSERT_EQ(CurrentFace(), Face::Gtk);
  auto screens = Screen::Screens();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0]->Frame().Width, 1280);
  EXPECT_EQ(screens[0]->Frame().Height, 800);
  EXPECT_EQ(screens[0]->BackingScaleFactor(), 1);

  countingApp app;
  Application::Shared().SetDelegate(&app);
  tolvy::tests::ResizeScreen(1024, 600);
  ASSERT_TRUE(PumpUntil([&] { return app.screenChanges > 0; }));
  screens = Screen::Screens();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0]->Frame().Width, 1024);
  EXPECT_EQ(screens[0]->Frame().Height, 600);
  EXPECT_EQ(screens[0]->VisibleFrame().Width, 1024);
  // The display goes back as it was for the tests that share this process.
  tolvy::tests::ResizeScreen(1280, 800);
  EXPECT_TRUE(PumpUntil([] { return Screen::Screens().front()->Frame().Height == 800; }));
  Application::Shared().SetDelegate(nullptr);
}

// Frames count from the primary monitor's bottom edge: when it moves, a window that stayed where it was on
// the display keeps its top-left position.
TEST_F(GtkScreenTest, AWindowKeepsItsPlaceWhenTheScreenChanges) {
  auto window = Window::Make({100, 800 - 150 - 300, 400, 300});
  window->MakeKeyAndOrderFront();
  const auto topLeft = [&] {
    const GdkRectangle r = ToDisplay(window->Frame());
    return std::pair<int, int>{r.x, r.y};
  };
  ASSERT_TRUE(PumpUntil([&] { return gdkOf(*window) != nullptr && gdk_window_is_viewable(gdkOf(*window)); }));
  PumpUntil([] { return false; }, std::chrono::milliseconds(300));
  const std::pair<int, int> placed = topLeft();
  const GdkRectangle onDisplay = onServer(*window);
  EXPECT_EQ(placed, (std::pair<int, int>{100, 150}));
  for (const auto& [width, height] : {std::pair<int, int>{1024, 600}, std::pair<int, int>{1280, 800}}) {
    tolvy::tests::ResizeScreen(width, height);
    ASSERT_TRUE(PumpUntil([&] { return Screen::Screens().front()->Frame().Height == height; }));
    EXPECT_TRUE(PumpUntil([&] { return topLeft() == placed; })) << height << ": " << topLeft().second;
    EXPECT_EQ(onServer(*window).y, onDisplay.y);
  }
  window->Close();
}

}  // namespace

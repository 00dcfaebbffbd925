/*
 * Tests for four parts of the toolkit: dictionary-to-JSON conversion, image detection from leading
 * bytes, system version comparison, and the shared application's window and mouse-event handling.
 * The application tests drive a single process-wide Application through the Driver and record
 * delegate callbacks in a Recorder. Each application test installs a stack-allocated delegate and
 * clears it again before returning, so that later tests never reach a destroyed one.
 */
#include "tolvy/toolkit/application.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tolvy/toolkit/dictionary.hpp"
#include "tolvy/toolkit/driver/driver.hpp"
#include "tolvy/toolkit/image.hpp"
#include "tolvy/toolkit/system_info.hpp"

namespace tolvy::toolkit {
namespace {

// The test body runs on the process's main thread, which owns the toolkit.

TEST(DictionaryTest, OnlyJSONValuesSerialise) {
  Dictionary ok{{"a", 1}, {"b", "x"}, {"c", DictionaryArray{true, nullptr, 1.5}}, {"d", Dictionary{{"e", 2}}}};
  ASSERT_TRUE(IsValidJSONObject(ok));
  // Numbers are stored as doubles, yet whole ones come out as integers ("1", "2"); keys appear in
  // the map's sorted order.
  EXPECT_EQ(*JSONData(ok), R"({"a":1,"b":"x","c":[true,null,1.5],"d":{"e":2}})");

  // Each entry fails for a different reason: raw data, a number that is not finite, and raw data
  // nested two levels down, which shows that validation recurses.
  const std::vector<Dictionary> invalid{
      {{"data", DataValue{{1, 2}}}},
      {{"nan", std::nan("")}},
      {{"deep", Dictionary{{"list", DictionaryArray{DataValue{}}}}}},
  };
  for (const auto& d : invalid) {
    EXPECT_FALSE(IsValidJSONObject(d));
    // An invalid dictionary yields no text at all, not partial JSON.
    EXPECT_FALSE(JSONData(d).has_value());
  }
}

TEST(ImageTest, KnownSignaturesMakeImages) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* format;  // nullptr: no image
  };
  // The truncated and empty inputs must yield no image rather than a guessed format.
  const std::vector<Case> cases{
      {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0}, "png"},
      {{0xff, 0xd8, 0xff, 0xe0}, "jpeg"},
      {{'G', 'I', 'F', '8', '9', 'a'}, "gif"},
      {{'I', 'I', '*', 0}, "tiff"},
      {{'M', 'M', 0, '*'}, "tiff"},
      {{'i', 'c', 'n', 's', 0, 0}, "icns"},
      {{0x89, 'P', 'N', 'G'}, nullptr},  // a cut-off signature
      {{1, 2, 3}, nullptr},
      {{}, nullptr},
  };
  for (const auto& c : cases) {
    auto image = Image::FromData(c.bytes);
    if (c.format == nullptr) {
      EXPECT_FALSE(image.has_value());
    } else {
      ASSERT_TRUE(image.has_value()) << c.format;
      EXPECT_EQ(image->Format(), c.format);
      // The image keeps the exact bytes it was made from.
      EXPECT_EQ(image->Data(), c.bytes);
    }
  }
}

TEST(SystemVersionTest, AtLeastComparesMajorThenMinor) {
  struct Case {
    const char* version;
    int major, minor;
    bool want;
  };
  // Major decides first: "11.0" meets 10.15 although 0 < 15, and "9.99" misses 10.0 although 99 >
  // 0; only equal majors compare minors, so "10.14.6" misses 10.15.
  for (const Case& c : std::vector<Case>{{"10.14.6", 10, 15, false},
                                         {"10.15", 10, 15, true},
                                         {"10.9", 10, 14, false},
                                         {"11.0", 10, 15, true},
                                         {"14.2", 10, 14, true},
                                         {"9.99", 10, 0, false}}) {
    // The extra parentheses keep the braced initialiser's commas from splitting the macro's
    // arguments.
    EXPECT_EQ((SystemVersion{"macOS", c.version, ""}.AtLeast(c.major, c.minor)), c.want) << c.version;
  }
}

// Records each delegate callback in the order it arrives, so a test can compare the whole
// sequence; the last-window question returns lastWindowAnswer, which is false unless a test sets
// it.
class Recorder final : public ApplicationDelegate {
 public:
  std::vector<std::string> calls;
  bool lastWindowAnswer = false;
  void WillUpdate() override { calls.push_back("willUpdate"); }
  void DidUpdate() override { calls.push_back("didUpdate"); }
  void WillBecomeActive() override { calls.push_back("willBecomeActive"); }
  void DidBecomeActive() override { calls.push_back("didBecomeActive"); }
  bool ShouldTerminateAfterLastWindowClosed() override {
    calls.push_back("lastWindow?");
    return lastWindowAnswer;
  }
};

TEST(ApplicationTest, KeyMainScreenAndClosingOfWindows) {
  Recorder delegate;
  auto& app = Application::Shared();
  app.SetDelegate(&delegate);
  // Two 1000-by-800 screens side by side, the second starting where the first ends at x = 1000.
  Screen::SetScreens({{.DisplayNumber = 1, .Frame = {0, 0, 1000, 800}},
                      {.DisplayNumber = 2, .Frame = {1000, 0, 1000, 800}}});

  auto ours = Window::Make({900, 100, 400, 300});  // 100 points on the first screen, 300 on the second
  EXPECT_FALSE(app.HasVisibleWindows());
  ours->MakeKeyAndOrderFront();
  EXPECT_TRUE(app.HasVisibleWindows());
  EXPECT_EQ(app.KeyWindow(), ours);
  EXPECT_EQ(app.MainWindow(), ours);
  ASSERT_NE(ours->Screen(), nullptr);
  // The window spans x 900..1300, so 300 points lie on display 2 and 100 on display 1; the screen
  // holding more of it wins.
  EXPECT_EQ(ours->Screen()->DisplayNumber(), 2u);
  ours->SetFrame({-5000, -5000, 10, 10});
  // A frame entirely off both screens yields no screen.
  EXPECT_EQ(ours->Screen(), nullptr);

  // A panel takes the keyboard but never becomes main.
  auto panel = Window::Make({0, 0, 10, 10}, Window::Kind::Panel);
  panel->MakeKeyAndOrderFront();
  EXPECT_EQ(app.KeyWindow(), panel);
  EXPECT_EQ(app.MainWindow(), ours);
  // Windows() lists the frontmost first, and the panel was ordered front most recently.
  EXPECT_EQ(app.Windows().front(), panel);

  panel->Close();
  // Closing the key panel leaves no key window, even though ours is still open.
  EXPECT_EQ(app.KeyWindow(), nullptr);
  EXPECT_TRUE(delegate.calls.empty());  // a window is left
  ours->OrderOut();
  EXPECT_FALSE(app.HasVisibleWindows());
  ours->Close();
  EXPECT_EQ(delegate.calls, std::vector<std::string>{"lastWindow?"});  // answered no: the process goes on
  EXPECT_TRUE(app.Windows().empty());
  // An alert or a panel closing with no window left is not the last window closing.
  Window::Make({0, 0, 10, 10}, Window::Kind::Panel)->Close();
  EXPECT_EQ(delegate.calls, std::vector<std::string>{"lastWindow?"});
  app.SetDelegate(nullptr);
}

// The monitor reads the window's event count from inside its callback to prove that it runs before
// delivery.
TEST(ApplicationTest, MonitorsSeeMouseEventsBeforeTheWindowAndMaySwallowThem) {
  Recorder delegate;
  auto& app = Application::Shared();
  app.SetDelegate(&delegate);
  auto w = Window::Make({0, 0, 100, 100});
  w->OrderFront();
  int seenDown = 0, windowCountSeen = -1;
  std::shared_ptr<Window> seenWindow;
  NSPoint seenAt;
  app.AddLocalMonitor(EventType::LeftMouseDown, [&](const Event& e) -> std::optional<Event> {
    ++seenDown;
    windowCountSeen = w->MouseEventsReceived();
    seenWindow = e.TargetWindow.lock();
    seenAt = e.LocationInWindow;
    return e;
  });
  // Returning no event swallows it, so the window never sees it; the returned ID is what
  // RemoveMonitor takes.
  const uint64_t swallow = app.AddLocalMonitor(EventType::LeftMouseUp, [](const Event&) { return std::nullopt; });

  // The window is moved so that its origin is not zero, which makes the conversion of the event
  // location observable.
  w->SetFrame({5, 5, 100, 100});
  Driver::MouseDown({10, 20});
  EXPECT_EQ(seenDown, 1);
  EXPECT_EQ(windowCountSeen, 0);
  EXPECT_EQ(seenWindow, w);
  // Screen point (10, 20) minus window origin (5, 5) gives (5, 15) in window coordinates.
  EXPECT_DOUBLE_EQ(seenAt.X, 5);
  EXPECT_DOUBLE_EQ(seenAt.Y, 15);
  EXPECT_EQ(w->MouseEventsReceived(), 1);
  Driver::MouseUp({10, 20});
  EXPECT_EQ(w->MouseEventsReceived(), 1);  // swallowed
  app.RemoveMonitor(swallow);
  Driver::MouseUp({10, 20});
  EXPECT_EQ(w->MouseEventsReceived(), 2);
  // Monitors still run for a click over no window; the event's target is then empty and nothing is
  // delivered.
  Driver::MouseDown({500, 500});  // over no window
  EXPECT_EQ(seenDown, 2);
  EXPECT_EQ(seenWindow, nullptr);
  EXPECT_EQ(w->MouseEventsReceived(), 2);

  // Input comes between will-update and did-update; activation tells the delegate once.
  delegate.calls.clear();
  Driver::Activate();
  Driver::Activate();
  // The second Activate finds the application already active, so it produces only an update pair
  // and no activation callbacks.
  EXPECT_EQ(delegate.calls, (std::vector<std::string>{"willUpdate", "willBecomeActive", "didBecomeActive",
                                                      "didUpdate", "willUpdate", "didUpdate"}));
  // Closing the window before clearing the delegate keeps this test's window out of the tests that
  // follow.
  w->Close();
  app.SetDelegate(nullptr);
}

}  // namespace
}  // namespace tolvy::toolkit

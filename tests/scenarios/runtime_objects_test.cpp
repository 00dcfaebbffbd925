// The runtime objects and the window methods through the whole asset chain of a running application:
// real request bodies, a recording platform window, recording dialogs and the toolkit's opener, clipboard
// and system settings.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/log_recorder.hpp"
#include "tests/support/recording_dialogs.hpp"
#include "tests/support/recording_window.hpp"
#include "tests/support/run_app.hpp"
#include "tolvy/application/windows/zoom.hpp"
#include "tolvy/application/app/app.hpp"
#include "tolvy/application/menus/context_menu.hpp"
#include "tolvy/application/screens/screen.hpp"
#include "tolvy/application/windows/webview_window.hpp"
#include "tolvy/base/http/recorder.hpp"
#include "tolvy/base/sprintf.hpp"
#include "tolvy/internal/assetserver/assetserver.hpp"
#include "tolvy/toolkit/driver/driver.hpp"

namespace tolvy::application {
namespace {

using base::http::ResponseRecorder;
using tests::RecordingDialogs;
using tests::RecordingPlatform;
using tests::RunAppWith;
using toolkit::Driver;

// The status code and body of one runtime response; the defaulted equality lets EXPECT_EQ compare
// whole replies, and the printer below shows both parts when a check fails.
struct reply {
  int code = 0;
  std::string body;
  bool operator==(const reply&) const = default;
};

std::ostream& operator<<(std::ostream& os, const reply& r) { return os << r.code << " " << r.body; }

// A runtime call as a page makes it, from the named window.
reply call(App* app, int object, int method, std::string_view args, std::string_view window = "main") {
  // With empty args the body has no "args" key at all, so a handler gets nothing to decode;
  // otherwise args is spliced in raw, which lets tests send malformed or non-object JSON. For
  // example, call(app, 6, 18, "") posts {"object":6,"method":18}.
  const std::string body = args.empty() ? base::Sprintf(R"({"object":%d,"method":%d})", object, method)
                                        : base::Sprintf(R"({"object":%d,"method":%d,"args":%s})", object,
                                                        method, args);
  // The request goes straight into the app's asset server rather than through a page, so the whole
  // handler chain behind the runtime path runs in-process.
  auto req = base::http::NewRequest(base::Background(), "POST", "tolvy://localhost/tolvy/runtime",
                                    std::make_shared<base::http::StringBody>(body));
  EXPECT_TRUE(req.Ok());
  // An empty window name leaves the header off entirely.
  if (!window.empty()) req->Header.Set("X-Tolvy-Window-Name", std::string(window));
  ResponseRecorder rec;
  app->assetServer()->ServeHTTP(rec, *req);
  // The code and body are copied out of the recorder so the reply outlives it.
  return {rec.Code(), rec.Body()};
}

// Helpers for the two outcomes these tests expect: 200 for a handled call and 422 for each refused
// one.
reply ok(std::string body) { return {200, std::move(body)}; }
reply failed(std::string body) { return {422, std::move(body)}; }

// Logical and physical geometry are the same rectangle at scale 1, so placement checks need no
// scaling; id is the string that screen lookups match against.
std::shared_ptr<Screen> platformScreen(std::string id, Rect physical, bool primary = false) {
  return std::make_shared<Screen>(Screen{.ID = std::move(id), .ScaleFactor = 1, .X = physical.X, .Y = physical.Y,
                                         .Size = physical.Size(), .Bounds = physical, .PhysicalBounds = physical,
                                         .WorkArea = physical, .PhysicalWorkArea = physical, .IsPrimary = primary});
}

// An application with two recording windows, "main" and "other".
struct twoWindows {
  App* app = nullptr;
  std::shared_ptr<RecordingPlatform> platform;
  std::shared_ptr<WebviewWindow> main, other;

  explicit twoWindows(Options options = {}) {
    app = New(std::move(options));
    // The recording platform is installed before either window is made, so that each window's
    // platform calls land in a recorder that For can find by window ID.
    platform = RecordingPlatform::Install(*app);
    main = app->Window.NewWithOptions({.Name = "main", .Width = 800, .Height = 600});
    other = app->Window.NewWithOptions({.Name = "other", .Width = 400, .Height = 300});
  }
  // Blocks until each window's recorder has seen exactly one "run" and the screen list is filled.
  // ASSERT inside a void helper returns only from the helper, so a caller goes on after a timeout.
  void waitRunning() const {
    ASSERT_TRUE(Driver::WaitFor([&] {
      for (const auto& w : {main, other}) {
        // For gives null until a recorder exists for that window ID, so a window not yet created
        // counts as not running.
        if (!platform->For(w->ID()) || platform->For(w->ID())->Count("run") != 1) return false;
      }
      return true;
    }));
    // The launch lays the system's screens out once; a test's own layout must come after it.
    ASSERT_TRUE(Driver::WaitFor([&] { return !app->Screen.GetAll().empty(); }));
  }
  tests::RecordedWindowState state(const std::shared_ptr<WebviewWindow>& w) const {
    return platform->For(w->ID())->State();
  }
};

// The object number that every window call in these tests is sent with, alongside a method number.
constexpr int kWindow = 6;

TEST(RuntimeObjectsScenario, WindowMethodsReadTheirArgumentsAndActOnTheNamedWindow) {
  twoWindows t;
  RunAppWith(t.app, [&] {
    t.waitRunning();
    // The 800.7 width is accepted, and the read that follows reports 800, so a fractional size is
    // cut down rather than rounded (rounding would give 801).
    EXPECT_EQ(call(t.app, kWindow, 33, R"({"width":800.7,"height":600})"), ok("{}"));
    EXPECT_EQ(call(t.app, kWindow, 37, ""), ok(R"({"width":800,"height":600})"));
    // Asked from "main", the name read answers with that calling window's own name.
    EXPECT_EQ(call(t.app, kWindow, 18, ""), ok("main"));
    // Addressed to the other window: only that one changes.
    EXPECT_EQ(call(t.app, kWindow, 33, R"({"width":500,"height":250})", "other"), ok("{}"));
    // Only "other" is 500 wide; "main" keeps its 800.
    EXPECT_EQ(t.state(t.other).width, 500);
    EXPECT_EQ(t.state(t.main).width, 800);
    // A number given as the title is accepted and stored as its text, "42".
    EXPECT_EQ(call(t.app, kWindow, 34, R"({"title":42})"), ok("{}"));
    EXPECT_EQ(t.state(t.main).title, "42");
    EXPECT_EQ(call(t.app, kWindow, 35, R"({"zoom":1.5})"), ok("{}"));
    EXPECT_EQ(call(t.app, kWindow, 9, ""), ok("1.5"));
    // A negative, fractional position is accepted.
    EXPECT_EQ(call(t.app, kWindow, 24, R"({"x":-7.9,"y":3})"), ok("{}"));
    EXPECT_EQ(call(t.app, kWindow, 25, R"({"alwaysOnTop":true})"), ok("{}"));
    EXPECT_TRUE(t.state(t.main).alwaysOnTop);
    // Channel b = 3.9 is stored as 3, the same cutting-down as sizes; 255 is accepted for alpha.
    EXPECT_EQ(call(t.app, kWindow, 26, R"({"r":1,"g":2,"b":3.9,"a":255})"), ok("{}"));
    const RGBA colour = t.state(t.main).backgroundColour;
    EXPECT_EQ(std::vector<int>({colour.Red, colour.Green, colour.Blue, colour.Alpha}),
              std::vector<int>({1, 2, 3, 255}));
    // false maps to ButtonDisabled, and the later true restores ButtonEnabled.
    EXPECT_EQ(call(t.app, kWindow, 28, R"({"enabled":false})"), ok("{}"));
    EXPECT_EQ(t.state(t.main).fullscreenButton, ButtonDisabled);
    EXPECT_EQ(call(t.app, kWindow, 28, R"({"enabled":true})"), ok("{}"));
    EXPECT_EQ(t.state(t.main).fullscreenButton, ButtonEnabled);
    // After resizable is set to false, the read that follows reports "false".
    EXPECT_EQ(call(t.app, kWindow, 32, R"({"resizable":false})"), ok("{}"));
    EXPECT_EQ(call(t.app, kWindow, 22, ""), ok("false"));
    EXPECT_EQ(call(t.app, kWindow, 16, ""), ok("{}"));
    EXPECT_EQ(call(t.app, kWindow, 14, ""), ok("true"));

    // Refusals: the window is not touched, and a two-key setter names its first missing key.
    const std::string prefix = "Invalid window call: missing or invalid argument ";
    // One refused call: the method, its raw args and the quoted key the error text must name.
    struct refusal {
      int method;
      std::string args, key;
    };
    // The cases cover check order ('x' is named before 'y'), wrong JSON types (a number for a
    // boolean, "yes", null, a quoted zoom), values out of range (300 and -1 for a channel, 1e12
    // for a width, 3.5e38 for a zoom) and an array where an object is needed.
    for (const refusal& r : std::vector<refusal>{
             {24, "{}", "'x'"},
             {24, R"({"x":1})", "'y'"},
             {25, R"({"alwaysOnTop":1})", "'alwaysOnTop'"},
             {26, R"({"r":300,"g":0,"b":0,"a":0})", "'r'"},
             {26, R"({"r":0,"g":-1,"b":0,"a":0})", "'g'"},
             {27, R"({"frameless":"yes"})", "'frameless'"},
             {28, R"({"enabled":"yes"})", "'enabled'"},
             {33, R"({"width":1e12,"height":5})", "'width'"},
             {29, R"({"width":5})", "'height'"},
             {34, R"({"title":null})", "'title'"},
             {35, R"({"zoom":"1.5"})", "'zoom'"},
             {35, R"({"zoom":3.5e38})", "'zoom'"},
             {52, "{}", "'screenID'"},
             {33, "[1,2]", "'width'"},
         }) {
      // The method and args are streamed into the failure message so that a failing case can be
      // told apart inside the loop.
      EXPECT_EQ(call(t.app, kWindow, r.method, r.args), failed(prefix + r.key)) << r.method << " " << r.args;
    }
    // The zoom still reads 1.5 after every refused setting, so a refusal leaves the window as it
    // was.
    EXPECT_EQ(call(t.app, kWindow, 9, ""), ok("1.5"));
    // The largest factor a window holds is taken; from the API a larger one is held as that.
    EXPECT_EQ(call(t.app, kWindow, 35, R"({"zoom":3.4028234663852886e38})"), ok("{}"));
    // Set from C++, 1e300 is not refused; the read that follows shows it held as the largest
    // float.
    t.main->SetZoom(1e300);
    EXPECT_EQ(call(t.app, kWindow, 9, ""), ok("3.4028234663852886e+38"));
    // Exactly one setSize and one setBackgroundColour reached main's recorder: the refused calls
    // never got to the platform, and the size call sent to "other" went to that window's recorder.
    EXPECT_EQ(t.platform->For(t.main->ID())->Count("setSize"), 1u);
    EXPECT_EQ(t.platform->For(t.main->ID())->Count("setBackgroundColour"), 1u);
    // Unknown numbers at both ends, 53 and -1, get the window handler's own text, with a capital U
    // and no colon.
    EXPECT_EQ(call(t.app, kWindow, 53, ""), failed("Invalid window call: Unknown method 53"));
    EXPECT_EQ(call(t.app, kWindow, -1, ""), failed("Invalid window call: Unknown method -1"));
    // A screenID that matches no laid-out screen gets a different refusal from a missing key.
    EXPECT_EQ(call(t.app, kWindow, 52, R"({"screenID":"nope"})"), failed("Invalid window call: screen not found: nope"));
    // A window name that matches no window is reported under the runtime prefix, not the window
    // one.
    EXPECT_EQ(call(t.app, kWindow, 0, "", "nobody"), failed("Invalid runtime call: window 'nobody' not found"));

    // The window's own failures are plain wrapped errors.
    auto r = t.platform->For(t.main->ID());
    // The window's screen lookup is made to fail, so the reply wraps the recorder's error as
    // "Window.GetScreen failed: ...".
    r->SetScreenAnswer(nullptr, base::NewError("window is on no screen"));
    EXPECT_EQ(call(t.app, kWindow, 8, ""), failed("Window.GetScreen failed: window is on no screen"));
    r->SetPrintError(base::NewError("no printer"));
    EXPECT_EQ(call(t.app, kWindow, 51, ""), failed("Window.Print failed: no printer"));
    // Once the recorder answers with screen "9", the reply carries that screen's JSON; only its ID
    // is checked.
    r->SetScreenAnswer(platformScreen("9", {0, 0, 100, 50}));
    const reply screen = call(t.app, kWindow, 8, "");
    EXPECT_EQ(screen.code, 200);
    EXPECT_NE(screen.body.find(R"("ID":"9")"), std::string::npos) << screen.body;

    // A falsy result means the layout gave no error: screen "1" is primary at the origin, and
    // screen "2" sits to its right at x = 1920.
    ASSERT_FALSE(t.app->Screen.LayoutScreens({platformScreen("1", {0, 0, 1920, 1080}, true),
                                              platformScreen("2", {1920, 0, 1280, 1024})}));
    // A screenID sent as the number 2 is accepted and matched to screen "2", which the window is
    // then centred on.
    EXPECT_EQ(call(t.app, kWindow, 52, R"({"screenID":2})"), ok("{}"));
    EXPECT_EQ(t.state(t.main).centredOn, "2");
  });
}

TEST(RuntimeObjectsScenario, ScreensBrowserClipboardAndSystem) {
  auto log = std::make_shared<logRecorder>();
  // A debug-level log is recorded, and the flags given here are what the system object returns
  // further down.
  twoWindows t({.Logger = log->Logger(), .LogLevel = static_cast<int>(base::slog::Level::Debug), .Flags = {{"mode", "test"}}});
  // The system version is fixed before the run, so the OSInfo checked below carries exactly these
  // two strings.
  Driver::SetSystemVersion("15.1", "24B83");
  RunAppWith(t.app, [&] {
    t.waitRunning();
    ASSERT_FALSE(t.app->Screen.LayoutScreens({platformScreen("1", {0, 0, 1920, 1080}, true),
                                              platformScreen("2", {1920, 0, 1280, 1024})}));
    // The all-screens call returns a JSON array holding both laid-out screens.
    const reply all = call(t.app, 7, 0, "");
    EXPECT_EQ(all.code, 200);
    EXPECT_EQ(base::JSON::parse(all.body).size(), 2u);
    // Returns the "ID" of the answered screen on success or the raw error body otherwise, so one
    // EXPECT_EQ covers both outcomes.
    auto screenID = [&](std::string_view args, int method = 4) {
      const reply r = call(t.app, 7, method, args);
      return r.code == 200 ? base::JSON::parse(r.body).at("ID").get<std::string>() : r.body;
    };
    EXPECT_EQ(screenID("", 1), "1");
    // An index of 1.9 is cut down to 1 and picks the second screen, "2".
    EXPECT_EQ(screenID(R"({"index":1.9})"), "2");
    EXPECT_EQ(screenID(R"({"id":"2"})", 3), "2");
    const std::string badIndex = "Invalid screens call: missing or invalid argument 'index'";
    // A string index, a negative one, one too large to hold and a missing one all get the same
    // refusal. The in-range index 2 past the two screens gets a not-found text instead.
    for (std::string_view args : {R"({"index":"1"})", R"({"index":-1})", R"({"index":1e12})", "{}"}) {
      EXPECT_EQ(call(t.app, 7, 4, args), failed(badIndex)) << args;
    }
    EXPECT_EQ(call(t.app, 7, 4, R"({"index":2})"), failed("Invalid screens call: screen not found at index: 2"));
    EXPECT_EQ(call(t.app, 7, 3, R"({"id":"x"})"), failed("Invalid screens call: screen not found: x"));
    EXPECT_EQ(call(t.app, 7, 3, "{}"), failed("Invalid screens call: missing or invalid argument 'id'"));
    // As with windows, the screens handler capitalises "Unknown"; unlike windows, it puts a colon
    // before the number.
    EXPECT_EQ(call(t.app, 7, 5, ""), failed("Invalid screens call: Unknown method: 5"));

    // The opener's record is reset so that the invocation list checked below holds only this
    // test's calls.
    Driver::ResetOpen();
    // The first scripted answer ends with status 0, so the first URL counts as opened and the call
    // answers {}.
    Driver::ScriptOpen({.kind = toolkit::OpenAnswer::Kind::Ends, .status = 0});
    EXPECT_EQ(call(t.app, 9, 0, R"({"url":"https://example.com/a?b=1"})"), ok("{}"));
    // A javascript: URL is refused for its scheme and never reaches the opener, as the invocation
    // list below shows.
    EXPECT_EQ(call(t.app, 9, 0, R"x({"url":"javascript:alert(1)"})x"),
              failed("Invalid browser call: invalid URL: scheme not allowed"));
    EXPECT_EQ(call(t.app, 9, 0, "{}"), failed("Invalid browser call: missing argument 'url'"));
    // The opener now fails to start, and its text comes back wrapped under "OpenURL failed".
    Driver::ScriptOpen({.kind = toolkit::OpenAnswer::Kind::FailsToStart, .startError = "no open tool"});
    EXPECT_EQ(call(t.app, 9, 0, R"({"url":"https://example.com/b"})"),
              failed("Invalid browser call: OpenURL failed: no open tool"));
    // Only the two allowed URLs reached the opener, each as "open" followed by the URL.
    EXPECT_EQ(Driver::OpenInvocations(), (std::vector<std::vector<std::string>>{
                                             {"open", "https://example.com/a?b=1"}, {"open", "https://example.com/b"}}));
    // The failed start is also logged.
    EXPECT_TRUE(log->Saw("OpenURL: invalid URL - no open tool"));
    EXPECT_EQ(call(t.app, 9, 1, ""), failed("Invalid browser call: unknown method: 1"));
    Driver::ResetOpen();

    // The text set through the runtime reaches the driver's pasteboard and reads back unchanged.
    EXPECT_EQ(call(t.app, 1, 0, R"({"text":"secret words"})"), ok("{}"));
    EXPECT_EQ(Driver::PasteboardString(), "secret words");
    EXPECT_EQ(call(t.app, 1, 1, ""), ok("secret words"));
    EXPECT_EQ(call(t.app, 1, 0, "{}"), failed("Invalid clipboard call: missing argument 'text'"));
    EXPECT_EQ(call(t.app, 1, 2, ""), failed("Invalid clipboard call: unknown method: 2"));

    EXPECT_EQ(call(t.app, 8, 0, ""), ok("false"));
    const reply env = call(t.app, 8, 1, "");
    ASSERT_EQ(env.code, 200) << env.body;
    const base::JSON info = base::JSON::parse(env.body);
    std::vector<std::string> keys;
    for (const auto& [key, value] : info.items()) keys.push_back(key);
    // The key order is checked as well as the set of keys.
    EXPECT_EQ(keys, (std::vector<std::string>{"OS", "Arch", "Debug", "OSInfo", "PlatformInfo"}));
    EXPECT_EQ(info["OS"], "darwin");
    // OSInfo combines the version and build fixed above with a name and a branding.
    EXPECT_EQ(info["OSInfo"].dump(), R"({"ID":"24B83","Name":"MacOS","Version":"15.1","Branding":"Sequoia"})");
    EXPECT_EQ(info["PlatformInfo"].dump(), "{}");
    // The platform flags answer with a fixed shape: no native drag, a zero GTK version and an
    // empty WebKit version.
    EXPECT_EQ(call(t.app, 8, 2, ""), ok(R"({"HasNativeDrag":false,"GTKVersion":0,"WebKitVersion":""})"));
    EXPECT_EQ(call(t.app, 8, 3, ""), ok(R"({"mode":"test"})"));
    EXPECT_EQ(call(t.app, 8, 4, ""), failed("Invalid system call: unknown method: 4"));
    EXPECT_EQ(call(t.app, 2, 3, ""), failed("Invalid application call: unknown method 3"));
    // This object is refused outright on this platform, whatever the method number.
    EXPECT_EQ(call(t.app, 12, 0, ""), failed("Invalid Android call: Android methods not available on this platform"));
  });
  // The clipboard's text never reaches the log, only its length.
  EXPECT_TRUE(log->Saw("Runtime call: method=Clipboard.SetText textLength=12"));
  // 12 is the character count of "secret words", the text set earlier.
  EXPECT_FALSE(log->Saw("secret words"));
}

TEST(RuntimeObjectsScenario, EventsCarryTheirSenderAndTheCancelledFlag) {
  twoWindows t;
  // Each promise is set at most once; the atomic exchange keeps a second event from calling
  // set_value again, which would throw.
  std::promise<std::string> seen;
  std::atomic<bool> once{false};
  t.app->Event.On("greeting", [&](const std::shared_ptr<const CustomEvent>& e) {
    if (!once.exchange(true)) seen.set_value(e->Sender + " " + e->Data.dump());
  });
  std::promise<std::string> unnamed;
  std::atomic<bool> unnamedOnce{false};
  // A listener on the empty name, used to show that "" is a name of its own.
  t.app->Event.On("", [&](const std::shared_ptr<const CustomEvent>& e) {
    if (!unnamedOnce.exchange(true)) unnamed.set_value(e->Data.dump());
  });
  RunAppWith(t.app, [&] {
    t.waitRunning();
    // Emitting answers "false", the cancelled flag. The listener gets "main", the calling window,
    // as its sender and the data as JSON.
    EXPECT_EQ(call(t.app, 3, 0, R"({"name":"greeting","data":{"a":[1,2]}})"), ok("false"));
    auto future = seen.get_future();
    // The listener may run after the reply has come back, so the test waits on the promise with a
    // 10-second limit.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(future.get(), R"(main {"a":[1,2]})");
    // An event with no listeners and no data still answers "false".
    EXPECT_EQ(call(t.app, 3, 0, R"({"name":"quiet"})"), ok("false"));
    // Neither a missing "name" nor an uppercase "NAME" set to null counts as an event name.
    EXPECT_EQ(call(t.app, 3, 0, R"({"data":1})"), failed("Invalid events call: missing event name"));
    EXPECT_EQ(call(t.app, 3, 0, R"({"NAME":null})"), failed("Invalid events call: missing event name"));
    // An empty name is a name: its listeners hear it.
    EXPECT_EQ(call(t.app, 3, 0, R"({"name":"","data":1})"), ok("false"));
    auto unnamedFuture = unnamed.get_future();
    ASSERT_EQ(unnamedFuture.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(unnamedFuture.get(), "1");
    // With no args the decoder meets the end of its input.
    const reply noArgs = call(t.app, 3, 0, "");
    EXPECT_EQ(noArgs, failed("Invalid events call: error parsing event: unexpected end of JSON input"));
    // A non-string name fails decoding; only the prefix is checked, since the decoder's own text
    // follows it.
    EXPECT_EQ(call(t.app, 3, 0, R"({"name":5})").body.rfind("Invalid events call: error parsing event: ", 0), 0u);
    EXPECT_EQ(call(t.app, 3, 1, "{}"), failed("Invalid events call: unknown method: 1"));
  });
}

TEST(RuntimeObjectsScenario, DialogsAnswerWithTheFirstLabelAndNeverHang) {
  twoWindows t;
  auto dialogs = RecordingDialogs::Install(*t.app);
  RunAppWith(t.app, [&] {
    t.waitRunning();
    // Keys match the record's field names whatever their case.
    auto first = std::async(std::launch::async, [&] {
      return call(t.app, 5, 1, R"({"title":"Careful","MESSAGE":"sure?","Buttons":[{"Label":"Yes"},{"label":"No"}]})");
    });
    ASSERT_TRUE(dialogs->WaitForMessages(1));
    const tests::ShownMessageDialog shown = dialogs->Message(0);
    // The dialog is a warning attached as a sheet to the calling window, "main".
    EXPECT_EQ(shown.type, DialogType::WarningDialogType);
    EXPECT_EQ(shown.title, "Careful");
    EXPECT_EQ(shown.message, "sure?");
    EXPECT_EQ(shown.buttons, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_TRUE(shown.sheet);
    EXPECT_EQ(shown.windowID, t.main->ID());
    // Only the first press answers: the reply is "No", although "Yes" is pressed after it.
    dialogs->Press(0, 1);
    dialogs->Press(0, 0);
    EXPECT_EQ(first.get(), ok("No"));

    // A detached call gives a question dialog that is not a sheet and has a single default "OK"
    // button.
    auto plain = std::async(std::launch::async, [&] { return call(t.app, 5, 3, R"({"Detached":true})"); });
    ASSERT_TRUE(dialogs->WaitForMessages(2));
    EXPECT_EQ(dialogs->Message(1).type, DialogType::QuestionDialogType);
    EXPECT_EQ(dialogs->Message(1).buttons, (std::vector<std::string>{"OK"}));
    EXPECT_FALSE(dialogs->Message(1).sheet);
    dialogs->Press(1, 0);
    EXPECT_EQ(plain.get(), ok("OK"));

    // A dismissed dialog makes the call fail instead of waiting forever.
    auto dismissed = std::async(std::launch::async, [&] { return call(t.app, 5, 2, "{}"); });
    ASSERT_TRUE(dialogs->WaitForMessages(3));
    EXPECT_EQ(dialogs->Message(2).type, DialogType::ErrorDialogType);
    dialogs->Dismiss(2);
    EXPECT_EQ(dismissed.get(), failed("Invalid dialog call: dialog closed without an answer"));

    // Buttons given as a string instead of an array fail option parsing before any dialog is
    // shown.
    EXPECT_EQ(call(t.app, 5, 0, R"({"Buttons":"OK"})").body.rfind("Invalid dialog call: error parsing dialog options: ", 0), 0u);
    EXPECT_EQ(call(t.app, 5, 0, ""), failed("Invalid dialog call: error parsing dialog options: unexpected end of JSON input"));
    EXPECT_EQ(call(t.app, 5, 6, "{}"), failed("Invalid dialog call: unknown method: 6"));

    // With multiple selection allowed, the open panel's choices come back as a JSON array of
    // paths.
    auto many = std::async(std::launch::async, [&] {
      return call(t.app, 5, 4, R"({"AllowsMultipleSelection":true,"Title":"Pick","Filters":[{"DisplayName":"Text","Pattern":"*.txt"}]})");
    });
    ASSERT_TRUE(dialogs->WaitForOpenPanels(1));
    EXPECT_EQ(dialogs->OpenPanel(0).open.Title, "Pick");
    EXPECT_EQ(dialogs->OpenPanel(0).open.Filters, (std::vector<FileFilter>{{"Text", "*.txt"}}));
    dialogs->Choose(0, {"/a.txt", "/b.txt"});
    EXPECT_EQ(many.get(), ok(R"(["/a.txt","/b.txt"])"));

    // The save panel's chosen path comes back as a plain string.
    auto save = std::async(std::launch::async, [&] { return call(t.app, 5, 5, R"({"Filename":"x.txt"})"); });
    ASSERT_TRUE(dialogs->WaitForSavePanels(1));
    EXPECT_EQ(dialogs->SavePanel(0).save.Filename, "x.txt");
    dialogs->ChooseSave(0, "/x.txt");
    EXPECT_EQ(save.get(), ok("/x.txt"));

    // From here on, panels fail with "no panel", so these calls return without the test choosing
    // anything. The single-selection text joins with ", error" where the others use ": error".
    dialogs->FailPanels(base::NewError("no panel"));
    EXPECT_EQ(call(t.app, 5, 4, "{}"), failed("Invalid dialog call: Dialog.OpenFile failed, error getting selection: no panel"));
    EXPECT_EQ(call(t.app, 5, 4, R"({"AllowsMultipleSelection":true})"),
              failed("Invalid dialog call: Dialog.OpenFile failed: error getting selection: no panel"));
    EXPECT_EQ(call(t.app, 5, 5, "{}"), failed("Invalid dialog call: Dialog.SaveFile failed: error getting selection: no panel"));
  });
}

TEST(RuntimeObjectsScenario, AFileDropReportReachesTheWindowsListenersWithItsTarget) {
  auto log = std::make_shared<logRecorder>();
  twoWindows t({.Logger = log->Logger(), .LogLevel = static_cast<int>(base::slog::Level::Debug)});
  std::promise<std::string> seen;
  // Only the drop addressed to "other" succeeds, so set_value runs once; the failing drops below
  // go to "main".
  t.other->OnWindowEvent(events::Common::WindowFilesDropped, [&](const std::shared_ptr<WindowEvent>& e) {
    const auto files = e->Context()->DroppedFiles();
    const auto target = e->Context()->DropTargetDetails();
    std::string text = files ? base::Sprintf("%v", *files) : "no files";
    if (target) {
      text += base::Sprintf(" %d,%d %s %v %d", target->X, target->Y, target->ElementID, target->ClassList,
                            static_cast<int>(target->Attributes.size()));
    }
    seen.set_value(text);
  });
  RunAppWith(t.app, [&] {
    t.waitRunning();
    // y = 20 arrives as 20, x = 10.0 is accepted as 10, and the one attribute is counted as 1.
    EXPECT_EQ(call(t.app, kWindow, 50,
                   R"({"filenames":["/a.txt","/b c.png"],"x":10.0,"y":20,)"
                   R"("elementDetails":{"id":"zone","classList":["drop","big"],"attributes":{"data-k":"v"}}})",
                   "other"),
              ok("{}"));
    auto future = seen.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(future.get(), "[/a.txt /b c.png] 10,20 zone [drop big] 1");
    // Filenames given as a string, a fractional x (1.5) and empty args are all refused with the
    // decoding prefix; a whole x written as 10.0 was accepted above.
    EXPECT_EQ(call(t.app, kWindow, 50, R"({"filenames":"/a.txt"})").body.rfind(
                  "Invalid window call: error decoding file drop payload: ", 0),
              0u);
    EXPECT_EQ(call(t.app, kWindow, 50, R"({"x":1.5})").body.rfind(
                  "Invalid window call: error decoding file drop payload: ", 0),
              0u);
    EXPECT_EQ(call(t.app, kWindow, 50, ""),
              failed("Invalid window call: error decoding file drop payload: unexpected end of JSON input"));
  });
  // The decoded payload is logged at debug level; it is checked after the run has ended.
  EXPECT_TRUE(log->Saw("[DragDropDebug] processWindowMethod: Decoded payload from 'args' payload={Filenames:[/a.txt "
                       "/b c.png] X:10 Y:20 ElementDetails:{ID:zone ClassList:[drop big] Attributes:map[data-k:v]}}"));
}

TEST(RuntimeObjectsScenario, AContextMenuOpensInTheCallingWindowWithThePagesData) {
  twoWindows t;
  // The menu has one item and is registered under "row", the ID the page sends.
  auto menu = t.app->ContextMenu.New();
  menu->Add("Copy");
  t.app->ContextMenu.Add("row", menu);
  RunAppWith(t.app, [&] {
    t.waitRunning();
    // Sent from "other" with mixed-case keys ("ID", "Y") and y = -20.0, it reaches that window's
    // platform as "row,10,-20,row-7", and "main" gets no call.
    EXPECT_EQ(call(t.app, 4, 0, R"({"ID":"row","x":10,"Y":-20.0,"data":"row-7"})", "other"), ok("{}"));
    const auto calls = t.platform->For(t.other->ID())->CallsOf("openContextMenu");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, "row,10,-20,row-7");
    EXPECT_EQ(t.platform->For(t.main->ID())->Count("openContextMenu"), 0u);
    // Empty args, a fractional x, a numeric id and an array are all refused at parameter parsing.
    for (std::string_view args : {"", R"({"x":1.5})", R"({"id":7})", "[]"}) {
      EXPECT_EQ(call(t.app, 4, 0, args).body.rfind("Invalid context menu call: error parsing parameters: ", 0), 0u)
          << args;
    }
    EXPECT_EQ(call(t.app, 4, 1, "{}"), failed("Invalid context menu call: unknown method: 1"));
  });
}

// Every number the page runtime knows, and System.Flags, reaches its handler; one past each table is
// refused with its object's text. Dialogs are answered at once and quitting is refused.
TEST(RuntimeObjectsScenario, EveryNumberReachesItsHandler) {
  // The fixture is read from the path the build defines; it maps each object name to its number
  // under "objects" and to a name-to-number method table under "methods".
  std::ifstream in(TOLVY_RUNTIME_NUMBERS_FIXTURE);
  std::stringstream text;
  text << in.rdbuf();
  const base::JSON numbers = base::JSON::parse(text.str());
  // Quitting is always refused, so the application's quit method answers without ending the
  // process.
  twoWindows t({.ShouldQuit = [] { return false; }});
  auto dialogs = RecordingDialogs::Install(*t.app);
  RunAppWith(t.app, [&] {
    t.waitRunning();
    // For each object, its unknown-method text with %d where the number goes.
    const std::map<std::string, std::string> unknown{
        {"Application", "Invalid application call: unknown method %d"},
        {"Browser", "Invalid browser call: unknown method: %d"},
        {"Clipboard", "Invalid clipboard call: unknown method: %d"},
        {"ContextMenu", "Invalid context menu call: unknown method: %d"},
        {"Dialog", "Invalid dialog call: unknown method: %d"},
        {"Events", "Invalid events call: unknown method: %d"},
        {"Screens", "Invalid screens call: Unknown method: %d"},
        {"System", "Invalid system call: unknown method: %d"},
        {"Window", "Invalid window call: Unknown method %d"},
    };
    for (const auto& [object, text] : unknown) {
      const int objectNumber = numbers.at("objects").at(object).get<int>();
      // count ends as the number of methods listed, and that number is then sent as one past the
      // table.
      int count = 0;
      for (const auto& [method, number] : numbers.at("methods").at(object).items()) {
        const int n = number.get<int>();
        ++count;
        // The window that closes is the spare one.
        const std::string_view window = object == "Window" && n == 2 ? "other" : "main";
        // Each call runs on its own thread, because dialog calls block until answered.
        std::future<reply> r = std::async(std::launch::async, [&, objectNumber, n, window] {
          return call(t.app, objectNumber, n, "{}", window);
        });
        // Message dialogs wait for their answer.
        if (object == "Dialog") {
          // Until the reply is ready, every unanswered message gets its first button, every open
          // panel is given no files and every save panel an empty path; then it waits about 5 ms
          // and checks again.
          while (r.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            for (size_t i = 0; i < dialogs->MessageShows(); ++i) {
              if (!dialogs->Message(i).answered) dialogs->Press(i, 0);
            }
            for (size_t i = 0; i < dialogs->OpenPanels(); ++i) {
              if (!dialogs->OpenPanel(i).done) dialogs->Choose(i, {});
            }
            for (size_t i = 0; i < dialogs->SavePanels(); ++i) {
              if (!dialogs->SavePanel(i).done) dialogs->ChooseSave(i, "");
            }
            r.wait_for(std::chrono::milliseconds(5));
          }
        }
        // Passing here only means the handler did not answer with its unknown-method text; its
        // reply to "{}" may still be some other error.
        EXPECT_NE(r.get().body, base::Sprintf(text, n)) << object << "." << method;
      }
      if (object == "System") ++count;  // Flags: the back end's own
      EXPECT_EQ(call(t.app, objectNumber, count, "{}").body, base::Sprintf(text, count)) << object;
      EXPECT_EQ(call(t.app, objectNumber, -1, "{}").body, base::Sprintf(text, -1)) << object;
    }
    // Method 3 of the system object is checked directly to reach a handler.
    EXPECT_NE(call(t.app, 8, 3, "{}").body, "Invalid system call: unknown method: 3");
  });
}

// EXPECT_EXIT runs the block in a child process and expects exit code 0. The other paths end with
// 3 (Run returned), 4 (the refused quit answered wrongly) or 5 (still alive after 10 seconds).
TEST(RuntimeObjectsScenarioDeathTest, QuitAnswersWhenRefusedAndEndsTheProcessWhenGranted) {
  EXPECT_EXIT(
      {
        static std::atomic<int> asked{0};
        twoWindows t({.ShouldQuit = [] { return ++asked >= 2; }});
        std::thread([&t] {
          t.waitRunning();
          // The first quit is refused and must answer {}; ShouldQuit grants only from the second
          // ask on.
          if (call(t.app, 2, 2, "{}") != ok("{}")) std::_Exit(4);
          // Granted: the clean-up may let this call return as it starts, and ends the process shortly after.
          call(t.app, 2, 2, "{}");
          // If the granted quit has not ended the process within 10 seconds, exit code 5 fails the
          // test.
          std::this_thread::sleep_for(std::chrono::seconds(10));
          std::_Exit(5);
        }).detach();
        t.app->Run();
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tolvy::application
